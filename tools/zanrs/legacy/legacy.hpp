// SPDX-License-Identifier: Apache-2.0 OR MIT
// The old formats, behind one format check. repair() asks isLegacyContainer()
// first; a file it claims is read here, every other one by the current
// reader.
//   version 1 (v1*.cpp): one 32-byte header, then interleaved codewords with
//     no checks of their own; repaired and verified through the engine's
//     sources, sinks and report. Its writer stays only for the tests,
//     which need such files.
//   version 2: the layout of version 3 with unit checks that do not bind
//     an identity and header copies without identity or kinds; read by the
//     current reader, which knows it by the copies' version field (an
//     unbound UnitKey, BLAKE2b data hash).
#pragma once

#include "engine.hpp"

namespace zanrs {

// True when `in` starts with a sound version 1 header.
bool isLegacyContainer(RandomSource& in);
RepairReport legacyRepair(RandomSource& in, Sink* out, const Progress& progress);

}  // namespace zanrs
