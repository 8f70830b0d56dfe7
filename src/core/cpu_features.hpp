// SPDX-License-Identifier: Apache-2.0 OR MIT
// Processor vector features, asked with cpuid (and xgetbv for the AVX state).
#pragma once

#include <cstdint>

namespace zandi {
// Zan* feature bits of zancore.h that the processor and the OS enable.
uint32_t detectCpuFeatures();
}  // namespace zandi
