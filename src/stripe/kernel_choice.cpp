// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "stripe/kernel_choice.hpp"

#include "kernels/generic/stripe_kernels.hpp"
#include "zancore.h"

namespace zandi::stripe {

KernelSet chooseKernelSet(uint32_t cpuFeatures) {
    // The widest stripe set of this build's processor family: the x86 sets
    // lower themselves to Scalar where they are not built, and so does NEON.
    KernelSet highest = stripeBuiltSet(KernelSet::Avx512);
    if (highest == KernelSet::Scalar) highest = stripeBuiltSet(KernelSet::Neon);
    return stripeBuiltSet(zandi::chooseKernelSet(cpuFeatures, highest));
}

KernelSet chooseKernelSet() { return chooseKernelSet(zanGetEnabledCpuFeatures()); }

}  // namespace zandi::stripe
