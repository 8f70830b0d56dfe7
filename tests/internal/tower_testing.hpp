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
#include "test_core.h"
#include "tower/kernels.hpp"
#include "zancore.h"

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

// Scalar always; the vector sets where the processor (not the test core's
// limit) has their instructions.
inline std::vector<zandi::KernelSet> runnableSets() {
    std::vector<zandi::KernelSet> sets{zandi::KernelSet::Scalar};
#if defined(ZANDI_HAVE_SSSE3)
    const uint32_t features = zanTestRealCpuFeatures();
    if (features & ZanCpuSSSE3) sets.push_back(zandi::KernelSet::Ssse3);
    if ((features & ZanCpuSSSE3) && (features & ZanCpuAVX2)) sets.push_back(zandi::KernelSet::Avx2);
    if ((features & ZanCpuSSSE3) && (features & ZanCpuAVX2) && (features & ZanCpuGFNI))
        sets.push_back(zandi::KernelSet::Gfni);
#endif
    return sets;
}

// Test-name suffix of a parameterised kernel-set test.
inline std::string setName(const testing::TestParamInfo<zandi::KernelSet>& info) {
    return testing::PrintToString(info.param);
}

}  // namespace tower_testing
