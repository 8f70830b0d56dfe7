// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernel set a stripe context runs: the kernel layer's one choice (the
// best set the processor and the operating system enable, capped by the
// user's ZANDI_KERNELS), among the stripe kernels this build has.
#pragma once

#include <cstdint>

#include "kernels/kernel_set.hpp"

namespace zandi::stripe {

// For the given feature bits (zancore.h's Zan* bits); reads the cap from
// the environment on each call. The set returned is one this build has.
KernelSet chooseKernelSet(uint32_t cpuFeatures);

// The same for this processor; called at Init only.
KernelSet chooseKernelSet();

}  // namespace zandi::stripe
