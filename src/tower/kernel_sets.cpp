// SPDX-License-Identifier: Apache-2.0 OR MIT
// Choice of a kernel set: a pure function of the set's name (constant
// tables, no dispatch pointer held anywhere), and of the processor features
// that decoder initialisation asks for once.
#include "tower/kernels.hpp"
#include "zancore.h"

namespace zandi {

const TowerKernels& towerKernels(KernelSet set) {
    switch (set) {
#if defined(ZANDI_HAVE_SSSE3)
        case KernelSet::Ssse3:
            return kSsse3Kernels;
        case KernelSet::Avx2:
            return kAvx2Kernels;
        case KernelSet::Gfni:
            return kGfniKernels;
#endif
        default:
            return kScalarKernels;
    }
}

KernelSet bestKernelSet(uint32_t cpuFeatures) {
#if defined(ZANDI_HAVE_SSSE3)
    const bool avx2 = (cpuFeatures & ZanCpuAVX2) && (cpuFeatures & ZanCpuSSSE3);
    if (avx2 && (cpuFeatures & ZanCpuGFNI)) return KernelSet::Gfni;
    if (avx2) return KernelSet::Avx2;
    if (cpuFeatures & ZanCpuSSSE3) return KernelSet::Ssse3;
#endif
    (void)cpuFeatures;
    return KernelSet::Scalar;
}

}  // namespace zandi
