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
    // No copy passed its hash: the manifest was rebuilt from damaged copies
    // (a byte-wise vote, see loadSet) and its bytes hash to their digest.
    bool manifestRebuilt = false;
    std::vector<bool> parityGood;  // per parity block: it checks at parityAt
    // Where each parity block lies: its place, or where its check found it
    // after bytes were inserted into or deleted from the recovery file.
    std::vector<std::uint64_t> parityAt;
    std::uint64_t parityDisplaced = 0;  // good blocks found away from their place
    std::uint64_t parityBad = 0;
    std::uint64_t fileSize = 0;
};

// True when the first bytes hold a copy header, or the last 512 the
// locator: what tells a recovery file from a protected container.
bool looksLikeSet(RandomSource& file);

// Finds the copies (a scan at every byte offset), votes and checks the
// parity blocks of the winner where the manifest puts them; those that
// fail there are looked for by their checks in the bytes no sound block
// accounts for (a rolling CRC of every window of the block size), and one
// found is taken when a neighbouring block lies at the same displacement,
// or when, alone between two damaged blocks, its displacement lies between
// those of the good blocks around (so a chance match of a 32-bit check is
// not taken). When no copy's bytes hash to its digest, the manifest is
// rebuilt from the damaged copies of one digest and length (found by their
// headers, or, where a header was hit, at the places the locator or the
// layout gives when their bytes agree with a copy found): a byte-wise
// majority, the places without one tried value by value up to a small
// bound, accepted only when the result hashes to the digest. Throws FormatError when no
// copy is usable, with the reason the last candidate was refused.
LoadedSet loadSet(RandomSource& file);

}  // namespace zanrs::sets
