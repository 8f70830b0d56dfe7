// SPDX-License-Identifier: Apache-2.0 OR MIT
// Files of format version 1 (one header, no checks of their own) are still
// repaired and verified, through the engine's sources, sinks and report.
#pragma once

#include "engine.hpp"

namespace zanrs {

// True when `in` starts with a sound version 1 header.
bool isLegacyContainer(RandomSource& in);
RepairReport legacyRepair(RandomSource& in, Sink* out, const Progress& progress);

}  // namespace zanrs
