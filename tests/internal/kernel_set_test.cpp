// SPDX-License-Identifier: Apache-2.0 OR MIT
// The one choice of a kernel set: the processor's features, the highest set
// a kernel family has, and the user's cap, which only ever lowers it.
#include <gtest/gtest.h>

#include <cstdint>

#include "kernel_sets.hpp"
#include "kernels/kernel_set.hpp"
#include "zancore.h"

namespace {

using testing_support::KernelCap;
using zandi::KernelSet;

// Checks how a kernel set is picked from feature bits, the highest set a family offers and an
// optional cap given by name. The masks are cumulative, each adding bits to the one before, so a
// test can name a whole processor level or leave a gap in it. The first three tests pass plain
// values to the separate steps: best set, cap and name lookup. The last one runs the combined
// choice under a cap installed through KernelCap, which has to exist before the choice is made.
constexpr uint32_t kX86Ssse3 = ZanCpuSSE2 | ZanCpuSSSE3;
constexpr uint32_t kX86Avx2 = kX86Ssse3 | ZanCpuSSE41 | ZanCpuAVX | ZanCpuAVX2;
constexpr uint32_t kX86Gfni = kX86Avx2 | ZanCpuGFNI;
constexpr uint32_t kX86All = kX86Gfni | ZanCpuAVX512;

TEST(KernelSetChoice, BestSetForFeaturesAndFamily) {
    struct Case {
        uint32_t features;
        KernelSet highest;
        KernelSet expected;
    };
    // The x86 sets form a chain Ssse3, Avx2, Gfni, Avx512, and the climb stops at the first step
    // whose features are absent. With AVX2 and AVX512 bits but no GFNI, the result is therefore
    // Avx2. In the last row the limit 77 is no known set, and even with every feature bit set the
    // result is Scalar.
    const Case cases[] = {
        {0, KernelSet::Gfni, KernelSet::Scalar},
        {kX86Ssse3, KernelSet::Gfni, KernelSet::Ssse3},
        {kX86Avx2, KernelSet::Gfni, KernelSet::Avx2},
        {kX86Gfni, KernelSet::Gfni, KernelSet::Gfni},
        {kX86All, KernelSet::Gfni, KernelSet::Gfni},
        {kX86All, KernelSet::Avx2, KernelSet::Avx2},
        {kX86All, KernelSet::Avx512, KernelSet::Avx512},
        {kX86All, KernelSet::Scalar, KernelSet::Scalar},
        // Each set needs everything below it as well.
        {ZanCpuAVX2, KernelSet::Gfni, KernelSet::Scalar},
        {ZanCpuSSSE3 | ZanCpuGFNI, KernelSet::Gfni, KernelSet::Ssse3},
        {kX86Avx2 | ZanCpuAVX512, KernelSet::Avx512, KernelSet::Avx2},
        {ZanCpuGFNI | ZanCpuAVX512, KernelSet::Avx512, KernelSet::Scalar},
        // Families do not mix.
        {ZanCpuNEON, KernelSet::Neon, KernelSet::Neon},
        {ZanCpuNEON, KernelSet::Gfni, KernelSet::Scalar},
        {kX86All, KernelSet::Neon, KernelSet::Scalar},
        {~0u, static_cast<KernelSet>(77), KernelSet::Scalar},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zandi::bestKernelSet(c.features, c.highest), c.expected)
            << std::hex << c.features << " up to " << zandi::kernelSetName(c.highest);
}

TEST(KernelSetChoice, CapOnlyLowersWithinAFamily) {
    struct Case {
        KernelSet set, cap, expected;
    };
    // A cap above the set changes nothing, and neither does one from the other family or an
    // unknown value such as 9. Scalar belongs to both families, so it lowers Neon as well.
    const Case cases[] = {
        {KernelSet::Gfni, KernelSet::Avx2, KernelSet::Avx2},
        {KernelSet::Gfni, KernelSet::Ssse3, KernelSet::Ssse3},
        {KernelSet::Gfni, KernelSet::Scalar, KernelSet::Scalar},
        {KernelSet::Avx2, KernelSet::Gfni, KernelSet::Avx2},
        {KernelSet::Ssse3, KernelSet::Avx512, KernelSet::Ssse3},
        {KernelSet::Scalar, KernelSet::Avx2, KernelSet::Scalar},
        {KernelSet::Avx2, KernelSet::Neon, KernelSet::Avx2},
        {KernelSet::Neon, KernelSet::Ssse3, KernelSet::Neon},
        {KernelSet::Neon, KernelSet::Scalar, KernelSet::Scalar},
        {KernelSet::Avx2, static_cast<KernelSet>(9), KernelSet::Avx2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zandi::capKernelSet(c.set, c.cap), c.expected)
            << zandi::kernelSetName(c.set) << " capped at " << zandi::kernelSetName(c.cap);
}

TEST(KernelSetChoice, NamesReadInAnyCase) {
    // Relies on the sets being numbered from 0 without gaps, so that each v is a set with a name
    // of its own.
    for (uint32_t v = 0; v < zandi::kKernelSetCount; ++v) {
        const KernelSet set = static_cast<KernelSet>(v);
        KernelSet read = KernelSet::Neon;
        EXPECT_TRUE(zandi::kernelSetFromName(zandi::kernelSetName(set), &read));
        EXPECT_EQ(read, set);
    }
    KernelSet read = KernelSet::Scalar;
    EXPECT_TRUE(zandi::kernelSetFromName("AVX2", &read));
    EXPECT_EQ(read, KernelSet::Avx2);
    EXPECT_TRUE(zandi::kernelSetFromName("gfni", &read));
    EXPECT_EQ(read, KernelSet::Gfni);
    // A name must match as a whole: prefixes, extra characters and blanks are refused, and the
    // output keeps its preset.
    for (const char* bad : {"", "avx", "avx22", "sse3", " avx2", "scalar "}) {
        read = KernelSet::Neon;
        EXPECT_FALSE(zandi::kernelSetFromName(bad, &read)) << '"' << bad << '"';
        EXPECT_EQ(read, KernelSet::Neon);
    }
    EXPECT_FALSE(zandi::kernelSetFromName(nullptr, &read));
}

TEST(KernelSetChoice, ChooseReadsTheCapOnEveryCall) {
    {
        const KernelCap none(nullptr);
        EXPECT_EQ(zandi::chooseKernelSet(kX86Gfni, KernelSet::Gfni), KernelSet::Gfni);
    }
    struct Case {
        const char* cap;
        uint32_t features;
        KernelSet expected;
    };
    // A cap that is too high, from the other family, unknown or empty leaves the choice as the
    // features give it: "avx512" on a GFNI processor still yields Gfni.
    const Case cases[] = {
        {"avx2", kX86Gfni, KernelSet::Avx2},     {"SSSE3", kX86Gfni, KernelSet::Ssse3},
        {"scalar", kX86Gfni, KernelSet::Scalar}, {"avx512", kX86Gfni, KernelSet::Gfni},
        {"gfni", kX86Ssse3, KernelSet::Ssse3},   {"neon", kX86Gfni, KernelSet::Gfni},
        {"fastest", kX86Gfni, KernelSet::Gfni},  {"", kX86Avx2, KernelSet::Avx2},
    };
    for (const Case& c : cases) {
        // Each row installs its own cap, so a choice remembered from an earlier call would fail
        // here.
        const KernelCap cap(c.cap);
        EXPECT_EQ(zandi::chooseKernelSet(c.features, KernelSet::Gfni), c.expected) << '"' << c.cap << '"';
    }
}

}  // namespace
