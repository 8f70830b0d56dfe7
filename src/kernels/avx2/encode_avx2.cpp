// SPDX-License-Identifier: Apache-2.0 OR MIT
// AVX2 parity kernel: the vector kernel on 32-byte registers, and on
// 16-byte ones (with the three-operand encodings) when the register fits
// one, where the 32-byte shifts would only cost more. Built on x86
// only, the whole file for AVX2 (its object library's flags), and chosen
// only when the processor and the operating system enable AVX2.
#include "kernels/encode_kernels.hpp"
#include "kernels/kernel_inline.hpp"

#if defined(ZANDI_HAVE_SSSE3)
#include <immintrin.h>

#include <cstring>
#include <utility>

#define ZANDI_VECTOR_TARGET

namespace zandi {
namespace encode_avx2 {
namespace {

using V = __m256i;
constexpr int kLanes = 32;

ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vzero() { return _mm256_setzero_si256(); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vload(const uint8_t* p) {
    return _mm256_load_si256(reinterpret_cast<const V*>(p));
}
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE void vstore(uint8_t* p, V v) {
    _mm256_store_si256(reinterpret_cast<V*>(p), v);
}
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vxor(V a, V b) { return _mm256_xor_si256(a, b); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vand(V a, V b) { return _mm256_and_si256(a, b); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vadd8(V a, V b) { return _mm256_add_epi8(a, b); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vcmpeq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vset1(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }

// Byte shifts work within 128-bit halves, so the 16 bytes below each half
// (the previous register's upper half, or this one's lower half) are
// gathered first.
template <int S>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V shiftChunk(V cur, V prev) {
    return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(cur, prev, 0x03), 16 - S);
}
template <int S>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V shiftFirst(V cur) {
    return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(cur, cur, 0x08), 16 - S);
}
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE uint64_t topEight(V last) {
    const __m128i upper = _mm256_extracti128_si256(last, 1);
#if defined(__x86_64__)
    return static_cast<uint64_t>(_mm_extract_epi64(upper, 1));
#else
    return (static_cast<uint64_t>(static_cast<uint32_t>(_mm_extract_epi32(upper, 3))) << 32) |
           static_cast<uint32_t>(_mm_extract_epi32(upper, 2));
#endif
}

#include "kernels/generic/encode_vector.inl"

}  // namespace
}  // namespace encode_avx2

namespace encode_avx2_narrow {
namespace {
#include "kernels/generic/encode_vec128_ops.inl"
#include "kernels/generic/encode_vector.inl"
}  // namespace
}  // namespace encode_avx2_narrow

void encodeRemainderAvx2(const EncodeJob& job, uint8_t* remainder) {
    if (job.parity <= 16)
        return encode_avx2_narrow::remainderKernel<1>(job, remainder);
    encode_avx2::dispatchChunks(job, remainder, std::make_integer_sequence<int, 8>());
}

}  // namespace zandi
#endif
