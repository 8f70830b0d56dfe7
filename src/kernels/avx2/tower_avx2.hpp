// SPDX-License-Identifier: Apache-2.0 OR MIT
// The AVX2 set's kernels that the Gfni set uses unchanged: each has the
// contract of the TowerKernels member of the same name.
#pragma once

#include <cstdint>

namespace zandi {
namespace avx2 {
namespace shared {

void convert(uint8_t* dst, const uint8_t* src, int32_t len, const uint8_t* matrix);
void mulC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w);
void polyMul(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen);
void convertReversed(uint8_t* dst, const uint8_t* src, int32_t n, const uint8_t* matrix);
int32_t zeroPowers(uint8_t* powers, const uint8_t* values);
int32_t mulLinears(uint8_t* p, int32_t degree, const uint8_t* w, int32_t count, int32_t cap);

}  // namespace shared
}  // namespace avx2
}  // namespace zandi
