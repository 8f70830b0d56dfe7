// SPDX-License-Identifier: Apache-2.0 OR MIT
// SSSE3 parity kernel: the vector kernel on 16-byte registers. Built on x86
// only, the whole file for SSSE3 (its object library's flags), and chosen
// only when the processor has SSSE3.
#include "kernels/encode_kernels.hpp"
#include "kernels/kernel_inline.hpp"

#if defined(ZANDI_HAVE_SSSE3)
#include <immintrin.h>

#include <cstring>
#include <utility>

#define ZANDI_VECTOR_TARGET

namespace zandi {
namespace encode_ssse3 {
namespace {

#include "kernels/generic/encode_vec128_ops.inl"
#include "kernels/generic/encode_vector.inl"

}  // namespace
}  // namespace encode_ssse3

void encodeRemainderSsse3(const EncodeJob& job, uint8_t* remainder) {
    encode_ssse3::dispatchChunks(job, remainder, std::make_integer_sequence<int, 16>());
}

}  // namespace zandi
#endif
