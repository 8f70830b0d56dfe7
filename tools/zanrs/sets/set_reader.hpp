// SPDX-License-Identifier: Apache-2.0 OR MIT
// Reading a recovery file: its manifest copies found wherever they lie,
// voted on, and its parity blocks checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine.hpp"
#include "set_format.hpp"

namespace zanrs::sets {

struct LoadedSet {
    Manifest manifest;
    int copiesFound = 0;     // copies whose header and manifest pass their checks
    int copiesAgreeing = 0;  // of those, the ones that describe the winner
    int copiesDamaged = 0;   // of the three written: missing, failing or outvoted
    std::vector<bool> parityGood;  // per parity block
    std::uint64_t parityBad = 0;
    std::uint64_t fileSize = 0;
};

// True when the first bytes hold a copy header, or the last 512 the
// locator: what tells a recovery file from a protected container.
bool looksLikeSet(RandomSource& file);

// Finds the copies (a scan at every multiple of 512 bytes), votes and
// checks the parity blocks of the winner. Throws FormatError when no copy
// is usable, with the reason the last candidate was refused.
LoadedSet loadSet(RandomSource& file);

}  // namespace zanrs::sets
