// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernel set a context takes: the best the features allow, lowered by
// the user's cap, never raised, never crossed to another processor family.
#include <gtest/gtest.h>

#include "stripe/kernel_choice.hpp"
#include "zancore.h"

using zandi::KernelSet;
using zandi::stripe::chooseKernelSet;

TEST(StripeKernelChoice, CapLowersWithinTheFamily) {
    const uint32_t sse = ZanCpuSSE2 | ZanCpuSSSE3;
    const uint32_t avx2 = sse | ZanCpuAVX | ZanCpuAVX2;
    const uint32_t gfni = avx2 | ZanCpuGFNI;
    const uint32_t avx512 = gfni | ZanCpuAVX512;
    const struct {
        uint32_t features;
        const char* cap;
        KernelSet want;
    } cases[] = {
        {0, nullptr, KernelSet::Scalar},
        {sse, nullptr, KernelSet::Ssse3},
        {avx2, nullptr, KernelSet::Avx2},
        {avx2 | ZanCpuAVX512, nullptr, KernelSet::Avx2},  // the 512-bit set needs GFNI
        {gfni, nullptr, KernelSet::Gfni},
        {avx512, nullptr, KernelSet::Avx512},
        {ZanCpuNEON, nullptr, KernelSet::Neon},
        {avx512, "scalar", KernelSet::Scalar},
        {avx512, "ssse3", KernelSet::Ssse3},
        {avx512, "avx2", KernelSet::Avx2},
        {avx512, "gfni", KernelSet::Gfni},
        {avx2, "avx512", KernelSet::Avx2},  // never raised
        {avx2, "neon", KernelSet::Avx2},    // another family: no cap
        {ZanCpuNEON, "avx2", KernelSet::Neon},
        {ZanCpuNEON, "scalar", KernelSet::Scalar},
        {avx512, "AVX2", KernelSet::Avx512},  // unknown text: no cap
        {avx512, "", KernelSet::Avx512},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseKernelSet(c.features, c.cap), c.want) << c.features << " " << (c.cap ? c.cap : "(none)");
}
