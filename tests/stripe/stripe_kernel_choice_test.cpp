// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernel set a stripe context takes: the best the features allow among
// the stripe sets this build has, lowered by the user's cap, never raised,
// never crossed to another processor family.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kernels/generic/stripe_kernels.hpp"
#include "stripe/kernel_choice.hpp"
#include "zancore.h"

using zandi::KernelSet;
using zandi::stripeBuiltSet;
using zandi::stripe::chooseKernelSet;

namespace {

void setCap(const char* value) {
#if defined(_WIN32)
    _putenv_s("ZANDI_KERNELS", value == nullptr ? "" : value);
#else
    if (value == nullptr)
        unsetenv("ZANDI_KERNELS");
    else
        setenv("ZANDI_KERNELS", value, 1);
#endif
}

}  // namespace

TEST(StripeKernelChoice, CapLowersWithinTheFamily) {
    const uint32_t sse = ZanCpuSSE2 | ZanCpuSSSE3;
    const uint32_t avx2 = sse | ZanCpuAVX | ZanCpuAVX2;
    const uint32_t gfni = avx2 | ZanCpuGFNI;
    const uint32_t avx512 = gfni | ZanCpuAVX512;
    const struct {
        uint32_t features;
        const char* cap;
        KernelSet want;  // before the build's own lowering
    } cases[] = {
        {0, nullptr, KernelSet::Scalar},
        {sse, nullptr, KernelSet::Ssse3},
        {avx2, nullptr, KernelSet::Avx2},
        {avx2 | ZanCpuAVX512, nullptr, KernelSet::Avx2},  // the 512-bit set needs GFNI
        {gfni, nullptr, KernelSet::Gfni},
        {avx512, nullptr, KernelSet::Avx512},
        {avx512, "scalar", KernelSet::Scalar},
        {avx512, "ssse3", KernelSet::Ssse3},
        {avx512, "AVX2", KernelSet::Avx2},
        {avx512, "gfni", KernelSet::Gfni},
        {avx2, "avx512", KernelSet::Avx2},  // never raised
        {avx2, "neon", KernelSet::Avx2},    // another family: no cap
        {avx512, "avx3", KernelSet::Avx512},  // unknown text: no cap
    };
    for (const auto& c : cases) {
        setCap(c.cap);
        EXPECT_EQ(chooseKernelSet(c.features), stripeBuiltSet(c.want))
            << c.features << " " << (c.cap ? c.cap : "(none)");
    }
    setCap(nullptr);
}
