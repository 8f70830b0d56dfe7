// SPDX-License-Identifier: Apache-2.0 OR MIT
// Shared by the tower tests: a reference tower product built from bit-by-bit
// GF(16) products, and the kernel sets to run (every set this machine's
// processor can execute, printed by name in test names and messages).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fields.hpp"
#include "kernel_sets.hpp"
#include "kernels/tower_kernels.hpp"

namespace zandi {
inline void PrintTo(KernelSet set, std::ostream* os) {
    *os << kernelSetName(set);
}
}  // namespace zandi

namespace tower_testing {

// a * b in GF(16) = GF(2)[z]/(z^4 + z + 1), low nibbles of a and b.
inline uint8_t gf16(uint32_t a, uint32_t b) {
    return static_cast<uint8_t>(testing_support::slowMul(a & 15u, b & 15u, 0x13, 4));
}

// Tower product straight from y^2 = y + 9.
inline uint8_t towerProduct(uint8_t a, uint8_t b) {
    const uint32_t al = a & 15u, ah = a >> 4, bl = b & 15u, bh = b >> 4;
    const uint32_t lo = gf16(al, bl) ^ gf16(9, gf16(ah, bh));
    const uint32_t hi = gf16(al, bh) ^ gf16(ah, bl) ^ gf16(ah, bh);
    return static_cast<uint8_t>((hi << 4) | lo);
}

// Every decoder set this build has and this processor runs.
inline std::vector<zandi::KernelSet> runnableSets() {
    return testing_support::runnableSets(zandi::kTowerHighestSet);
}

// Test-name suffix of a parameterised kernel-set test.
inline std::string setName(const testing::TestParamInfo<zandi::KernelSet>& info) {
    return testing::PrintToString(info.param);
}

}  // namespace tower_testing
