// SPDX-License-Identifier: Apache-2.0 OR MIT
// The NEON kernel set (64-bit ARM's Advanced SIMD), built on aarch64 only:
// the decoder's tower kernels and the encoder's parity kernel, each giving
// the scalar set's bytes.
#pragma once

#include <cstdint>

#include "rs/encode_kernels.hpp"
#include "tower/kernels.hpp"

namespace zandi {

#if defined(__aarch64__)
extern const TowerKernels kNeonKernels;
void encodeRemainderNeon(const EncodeJob& job, uint8_t* remainder);
#endif

}  // namespace zandi
