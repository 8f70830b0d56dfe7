// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernel set a stripe context runs: the best set the processor and the
// operating system enable, capped by the user's ZANDI_KERNELS.
#pragma once

#include "kernels/kernel_set.hpp"

namespace zandi::stripe {

// Asks the processor (through the core library) and the environment once;
// called at Init only.
KernelSet chooseKernelSet();

// The same choice from given feature bits and cap text (null: no cap), so
// the tests can walk every case.
KernelSet chooseKernelSet(uint32_t cpuFeatures, const char* cap);

}  // namespace zandi::stripe
