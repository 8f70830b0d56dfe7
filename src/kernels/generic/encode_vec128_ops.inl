// SPDX-License-Identifier: Apache-2.0 OR MIT
// The 128-bit register operations of the vector kernel (see
// encode_vector.inl), for the set whose file includes them.

using V = __m128i;
constexpr int kLanes = 16;

ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vzero() { return _mm_setzero_si128(); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vload(const uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const V*>(p));
}
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE void vstore(uint8_t* p, V v) { _mm_store_si128(reinterpret_cast<V*>(p), v); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vxor(V a, V b) { return _mm_xor_si128(a, b); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vand(V a, V b) { return _mm_and_si128(a, b); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vadd8(V a, V b) { return _mm_add_epi8(a, b); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vcmpeq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V vset1(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }

template <int S>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V shiftChunk(V cur, V prev) {
    return _mm_alignr_epi8(cur, prev, 16 - S);
}
template <int S>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V shiftFirst(V cur) {
    return _mm_slli_si128(cur, S);
}
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE uint64_t topEight(V last) {
    const V high = _mm_unpackhi_epi64(last, last);
#if defined(__x86_64__)
    return static_cast<uint64_t>(_mm_cvtsi128_si64(high));
#else
    const uint32_t lo = static_cast<uint32_t>(_mm_cvtsi128_si32(high));
    const uint32_t hi = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(high, 32)));
    return (static_cast<uint64_t>(hi) << 32) | lo;
#endif
}
