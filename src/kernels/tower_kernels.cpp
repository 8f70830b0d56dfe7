// SPDX-License-Identifier: Apache-2.0 OR MIT
// The decoder's kernels of a kernel set: a pure function of the set (constant
// tables, no dispatch pointer held anywhere).
#include "kernels/tower_kernels.hpp"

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

}  // namespace zandi
