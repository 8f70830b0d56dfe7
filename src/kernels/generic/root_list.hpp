// SPDX-License-Identifier: Apache-2.0 OR MIT
// The Chien search's root list from zero marks: bit i of the 256-bit mark
// (byte i / 8 of `marks`, bit i % 8) is set where the value at beta^i is
// zero, and every marked i appends the power 255 - i, in increasing i. Each
// mark byte writes its eight candidates at once from a table of bit
// positions (no branch on the data); the count grows by the byte's
// population. Shared by every kernel set, which differ only in how they
// find the marks.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/kernel_inline.hpp"

namespace zandi {

struct RootListTables {
    // Byte k of positions[m]: the k-th lowest set bit of m (0 past them).
    uint64_t positions[256];
    uint8_t count[256];
};

constexpr RootListTables makeRootListTables() {
    RootListTables t{};
    for (uint32_t m = 0; m < 256; ++m) {
        uint32_t k = 0;
        for (uint32_t bit = 0; bit < 8; ++bit)
            if ((m >> bit) & 1u) t.positions[m] |= uint64_t{bit} << (8 * k++);
        t.count[m] = static_cast<uint8_t>(k);
    }
    return t;
}

inline constexpr RootListTables kRootList = makeRootListTables();

// Writes the powers of the marked values to powers[0 .. found) and returns
// found. Bit 0 (beta^0 = 1, not a position) must be clear. While found + 8
// fits in 256 bytes, the eight bytes at powers + found are written whole;
// nothing is ever written past powers[255].
ZANDI_KERNEL_INLINE int32_t powersFromZeroMarks(uint8_t* powers, const uint8_t* marks) {
    int32_t found = 0;
    for (int32_t b = 0; b < 32; ++b) {
        const uint8_t m = marks[b];
        // 255 - 8b - position in every byte: positions are at most 7 and
        // 255 - 8b at least 7, so no byte borrows from the next.
        const uint64_t base = uint64_t{0x0101010101010101} * static_cast<uint64_t>(255 - 8 * b);
        const uint64_t list = base - kRootList.positions[m];
        if (found <= 256 - 8) {
            std::memcpy(powers + found, &list, 8);
        } else {
            for (int32_t k = 0; k < kRootList.count[m]; ++k)
                powers[found + k] = static_cast<uint8_t>(list >> (8 * k));
        }
        found += kRootList.count[m];
    }
    return found;
}

}  // namespace zandi
