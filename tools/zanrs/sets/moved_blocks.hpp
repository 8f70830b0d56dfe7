// SPDX-License-Identifier: Apache-2.0 OR MIT
// Finding a file's lost blocks wherever they lie in its current bytes:
// after bytes were inserted or deleted, or stretches duplicated or
// swapped, the blocks that survived are found again by their checks at
// any byte offset.
#pragma once

#include <cstdint>

#include "set_format.hpp"
#include "tree.hpp"

namespace zanrs::sets {

// Where a block's bytes are not (found nowhere).
constexpr std::uint64_t kNowhere = ~std::uint64_t{0};

// at[i] is where block e.firstBlock + i of the entry lies in the file now
// (sizeNow bytes), or kNowhere. Fills in the blocks that are kNowhere and
// can be found elsewhere: a whole block where its check holds and a
// neighbour's holds at the offset next to it (a 32-bit check alone matches
// by chance somewhere in a few hundred MiB), the file's partial last block
// at the file's end, and then each block right after or before a
// neighbour placed, where its check holds.
void findMovedBlocks(TreeFile& file, std::uint64_t sizeNow, const Entry& e, const Manifest& m, std::uint64_t* at);

}  // namespace zanrs::sets
