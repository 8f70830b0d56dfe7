// SPDX-License-Identifier: Apache-2.0 OR MIT
// The 256-bit register helpers that the AVX2 and Gfni sets share, written
// once: a kernel file includes this inside its own namespace after
// tower_vector_kernels.inl, with ZANDI_VECTOR_TARGET defined as for it.
// Each 128-bit half of a register is a block of 16 bytes; the byte shuffle
// and the byte shifts work within halves.

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i both(__m128i v) {
    return _mm256_broadcastsi128_si256(v);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i halves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i loadWide(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void storeWide(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Src shifted up one byte across the 32 bytes of v, the top byte of
// `below` (the previous 32 bytes) carried into byte 0.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i shiftedUpOneByte(__m256i v, __m256i below) {
    // Low half: the high half of below; high half: the low half of v.
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, below, 0x03), 15);
}

// The first kRounds rounds of the in-lane byte transpose on kRows 256-bit
// rows (round k pairs the rows that differ in bit k and interleaves
// elements of 2^k bytes); all four rounds on 16 rows are transpose16 on
// both 128-bit halves at once.
template <int32_t kRows, int32_t kRounds>
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void transposeRoundsWide(__m256i (&x)[kRows]) {
#define ZANDI_TRANSPOSE_ROUND(bit, lo, hi)                            \
    if constexpr ((bit) < kRounds)                                    \
        for (int32_t a = 0; a < kRows; ++a) {                         \
            if (a & (1 << (bit))) continue;                           \
            const __m256i first = x[a], second = x[a | (1 << (bit))]; \
            x[a] = lo(first, second);                                 \
            x[a | (1 << (bit))] = hi(first, second);                  \
        }
    ZANDI_TRANSPOSE_ROUND(0, _mm256_unpacklo_epi8, _mm256_unpackhi_epi8)
    ZANDI_TRANSPOSE_ROUND(1, _mm256_unpacklo_epi16, _mm256_unpackhi_epi16)
    ZANDI_TRANSPOSE_ROUND(2, _mm256_unpacklo_epi32, _mm256_unpackhi_epi32)
    ZANDI_TRANSPOSE_ROUND(3, _mm256_unpacklo_epi64, _mm256_unpackhi_epi64)
#undef ZANDI_TRANSPOSE_ROUND
}

// The 16-point columns from the eight pair registers x (the block sums of
// points j in the low half and j + 8 in the high, x[j]): three rounds of
// the in-lane transpose leave register bitReversed3(m) with the 64-bit
// pieces (V_2m, V_2m+1 of points 0 .. 7 | V_2m, V_2m+1 of points 8 .. 15),
// and one 64-bit permutation makes columns[m] = (V_2m | V_2m+1) for the 16
// points in order: half the shuffles of a 16-byte transpose of 16 rows.
// x is overwritten.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void columnsOfPairs(__m256i (&columns)[8], __m256i (&x)[8]) {
    transposeRoundsWide<8, 3>(x);
    constexpr int32_t kRegisterOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int32_t m = 0; m < 8; ++m) columns[m] = _mm256_permute4x64_epi64(x[kRegisterOf[m]], 0xD8);
}
