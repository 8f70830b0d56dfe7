// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "stripe/kernel_choice.hpp"

#include <cstdlib>
#include <cstring>

#include "zancore.h"

namespace zandi::stripe {

namespace {

KernelSet bestFor(uint32_t f) {
    const bool avx2 = (f & ZanCpuAVX2) && (f & ZanCpuSSSE3);
    if (avx2 && (f & ZanCpuGFNI) && (f & ZanCpuAVX512)) return KernelSet::Avx512;
    if (avx2 && (f & ZanCpuGFNI)) return KernelSet::Gfni;
    if (avx2) return KernelSet::Avx2;
    if (f & ZanCpuSSSE3) return KernelSet::Ssse3;
    if (f & ZanCpuNEON) return KernelSet::Neon;
    return KernelSet::Scalar;
}

bool x86Set(KernelSet s) { return s != KernelSet::Scalar && s != KernelSet::Neon; }

}  // namespace

KernelSet chooseKernelSet(uint32_t cpuFeatures, const char* cap) {
    const KernelSet best = bestFor(cpuFeatures);
    if (cap == nullptr) return best;
    static constexpr struct {
        const char* name;
        KernelSet set;
    } kNames[] = {{"scalar", KernelSet::Scalar}, {"ssse3", KernelSet::Ssse3}, {"avx2", KernelSet::Avx2},
                  {"gfni", KernelSet::Gfni},     {"avx512", KernelSet::Avx512}, {"neon", KernelSet::Neon}};
    for (const auto& entry : kNames) {
        if (std::strcmp(cap, entry.name) != 0) continue;
        if (entry.set == KernelSet::Scalar) return KernelSet::Scalar;
        // A cap only lowers the choice, and only within the processor's own
        // family; a set of another family leaves the choice as it is.
        if (entry.set == KernelSet::Neon) return best;
        if (!x86Set(best)) return best;
        return static_cast<uint32_t>(entry.set) < static_cast<uint32_t>(best) ? entry.set : best;
    }
    return best;  // an unknown value caps nothing
}

KernelSet chooseKernelSet() { return chooseKernelSet(zanGetEnabledCpuFeatures(), std::getenv("ZANDI_KERNELS")); }

}  // namespace zandi::stripe
