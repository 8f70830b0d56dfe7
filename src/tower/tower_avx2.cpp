// AVX2 kernels: 32 bytes per step where the work is wide enough (basis
// conversion, constant products, the 32-point evaluation, the syndromes),
// the 16-byte kernels with VEX encodings elsewhere. Built on x86 only, with
// the instruction set named per function (the file itself is compiled for
// the baseline), and chosen only when the processor and the operating
// system enable AVX2. Each wide kernel does what its 16-byte twin does on
// two blocks at once; the 256-bit byte shuffle looks up within each
// 128-bit half, so a table is either the same in both halves or, where two
// constants are worked on side by side, one per half.
//
// The Gfni set is this set with the constant products of the syndromes'
// block stage and of the Chien search done by gf2p8affineqb (one 8x8 bit
// matrix per constant), chosen only when the processor also reports GFNI.
#include "tower/kernels.hpp"

#if defined(ZANDI_HAVE_SSSE3)
#include <immintrin.h>

#include <cstring>

#include "tower/tower_arith.hpp"

#define ZANDI_VECTOR_TARGET __attribute__((target("avx2")))

namespace zandi {
namespace avx2 {
namespace {
// Some 16-byte kernels have wide replacements here and stay unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "tower/tower_vector_kernels.inl"
#pragma GCC diagnostic pop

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
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i lowNibblesWide(__m256i v) {
    return _mm256_and_si256(v, _mm256_set1_epi8(15));
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i highNibblesWide(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(15));
}

struct WideTables {
    __m256i lo;
    __m256i hi;
};
// The tables of w in both halves.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET WideTables wideTables(uint8_t w) {
    const ConstantTables t = constantTables(w);
    return {both(t.lo), both(t.hi)};
}
// The tables of w0 in the low half and of w1 in the high half.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET WideTables wideTables(uint8_t w0, uint8_t w1) {
    const ConstantTables a = constantTables(w0), b = constantTables(w1);
    return {halves(a.lo, b.lo), halves(a.hi, b.hi)};
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i mulByWideTables(const WideTables& t, __m256i v) {
    return _mm256_xor_si256(_mm256_shuffle_epi8(t.lo, lowNibblesWide(v)),
                            _mm256_shuffle_epi8(t.hi, highNibblesWide(v)));
}

// dst[i] = lo[src[i] & 15] ^ hi[src[i] >> 4] for the nibble tables of a
// GF(2)-linear map, whole blocks, two at a time while two remain.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void mapWide(uint8_t* dst, const uint8_t* src, int32_t len,
                                                     const ConstantTables& narrow) {
    const WideTables t{both(narrow.lo), both(narrow.hi)};
    const int32_t blocks = kernelBlocks(len);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) storeWide(dst + 16 * b, mulByWideTables(t, loadWide(src + 16 * b)));
    if (b < blocks) storeAny(dst + 16 * b, mulByTables(narrow, loadAny(src + 16 * b)));
}

// Scalar: dst[i] = the matrix applied to src[i].
ZANDI_VECTOR_TARGET void convertWide(uint8_t* dst, const uint8_t* src, int32_t len, const uint8_t* matrix) {
    mapWide(dst, src, len, conversionTables(matrix));
}

// Scalar: dst[i] = w * src[i].
ZANDI_VECTOR_TARGET void mulCWide(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    mapWide(dst, src, len, constantTables(w));
}

// Scalar: dst[i] ^= w * src[i].
ZANDI_VECTOR_TARGET void mulAddCWide(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables narrow = constantTables(w);
    const WideTables t{both(narrow.lo), both(narrow.hi)};
    const int32_t blocks = kernelBlocks(len);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        uint8_t* d = dst + 16 * b;
        storeWide(d, _mm256_xor_si256(loadWide(d), mulByWideTables(t, loadWide(src + 16 * b))));
    }
    if (b < blocks) {
        uint8_t* d = dst + 16 * b;
        storeAny(d, _mm_xor_si128(loadAny(d), mulByTables(narrow, loadAny(src + 16 * b))));
    }
}

// Scalar: x = a[i]; a[i] = x ^ w * c[i]; c[i] = v * x.
ZANDI_VECTOR_TARGET void mulAddCExchangeWide(uint8_t* a, uint8_t* c, int32_t len, uint8_t w, uint8_t v) {
    const WideTables tw = wideTables(w), tv = wideTables(v);
    const int32_t blocks = kernelBlocks(len);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        const __m256i x = loadWide(a + 16 * b), y = loadWide(c + 16 * b);
        storeWide(a + 16 * b, _mm256_xor_si256(x, mulByWideTables(tw, y)));
        storeWide(c + 16 * b, mulByWideTables(tv, x));
    }
    if (b < blocks) {
        const __m128i x = loadAny(a + 16 * b), y = loadAny(c + 16 * b);
        const ConstantTables nw{_mm256_castsi256_si128(tw.lo), _mm256_castsi256_si128(tw.hi)};
        const ConstantTables nv{_mm256_castsi256_si128(tv.lo), _mm256_castsi256_si128(tv.hi)};
        storeAny(a + 16 * b, _mm_xor_si128(x, mulByTables(nw, y)));
        storeAny(c + 16 * b, mulByTables(nv, x));
    }
}

// Scalar: dst = 0; for each nonzero b[j]: dst + j ^= b[j] * a.
ZANDI_VECTOR_TARGET void polyMulWide(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b,
                                     int32_t bLen) {
    const int32_t zeroBlocks = kernelBlocks(aLen + bLen - 1);
    for (int32_t i = 0; i < zeroBlocks; ++i) storeAny(dst + 16 * i, _mm_setzero_si128());
    for (int32_t j = 0; j < bLen; ++j)
        if (b[j] != 0) mulAddCWide(dst + j, a, aLen, b[j]);
}

// Horner on 32 lanes, the points of two expanded blocks side by side (the
// same steps as HornerLanes).
struct WideHorner {
    __m256i plane0, plane2, plane3;
    __m256i lo, hi;
};

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void wideStart(WideHorner& h, const uint8_t* points, __m256i top) {
    h.plane0 = halves(loadAligned(points), loadAligned(points + 64));
    h.plane2 = halves(loadAligned(points + 32), loadAligned(points + 96));
    h.plane3 = halves(loadAligned(points + 48), loadAligned(points + 112));
    h.lo = lowNibblesWide(top);
    h.hi = highNibblesWide(top);
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i wideExpOfLogSum(__m256i expTable, __m256i s) {
    return _mm256_shuffle_epi8(expTable, _mm256_min_epu8(s, _mm256_sub_epi8(s, _mm256_set1_epi8(15))));
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void wideStep(WideHorner& h, __m256i log, __m256i exp, __m256i u) {
    const __m256i laLo = _mm256_shuffle_epi8(log, h.lo), laHi = _mm256_shuffle_epi8(log, h.hi);
    const __m256i laSum = _mm256_shuffle_epi8(log, _mm256_xor_si256(h.lo, h.hi));
    const __m256i p1 = wideExpOfLogSum(exp, _mm256_add_epi8(laLo, h.plane0));
    const __m256i q = wideExpOfLogSum(exp, _mm256_add_epi8(laHi, h.plane2));
    const __m256i p3 = wideExpOfLogSum(exp, _mm256_add_epi8(laSum, h.plane3));
    h.lo = _mm256_xor_si256(_mm256_xor_si256(p1, q), lowNibblesWide(u));
    h.hi = _mm256_xor_si256(_mm256_xor_si256(p1, p3), highNibblesWide(u));
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void wideStore(const WideHorner& h, uint8_t* out) {
    storeWide(out, _mm256_or_si256(_mm256_slli_epi16(h.hi, 4), h.lo));
}

// Scalar: eval16(out, ..., points) and eval16(out + 16, ..., points + 64),
// as one chain of 32 lanes.
ZANDI_VECTOR_TARGET void eval32Wide(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    WideHorner h;
    wideStart(h, points, _mm256_set1_epi8(static_cast<char>(coeffs[count - 1])));
    for (int32_t i = count - 2; i >= 0; --i) wideStep(h, log, exp, _mm256_set1_epi8(static_cast<char>(coeffs[i])));
    wideStore(h, out);
}

// Coefficient i of p in the low half and of q in the high, 0 past a count.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i coefficientPair(const uint8_t* p, int32_t pCount, const uint8_t* q,
                                                                int32_t qCount, int32_t i) {
    const uint8_t u = i < pCount ? p[i] : 0, v = i < qCount ? q[i] : 0;
    return halves(_mm_set1_epi8(static_cast<char>(u)), _mm_set1_epi8(static_cast<char>(v)));
}

// Scalar: eval16(outP, p, pCount, points) and eval16(outQ, q, qCount,
// points) as one chain of 32 lanes, p in the low half and q in the high;
// the shorter polynomial is led by zero coefficients, which leave its
// Horner value as it is.
ZANDI_VECTOR_TARGET void evalPairWide(uint8_t* outP, const uint8_t* p, int32_t pCount, uint8_t* outQ,
                                      const uint8_t* q, int32_t qCount, const uint8_t* points) {
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    WideHorner h;
    h.plane0 = both(loadAligned(points));
    h.plane2 = both(loadAligned(points + 32));
    h.plane3 = both(loadAligned(points + 48));
    const int32_t count = pCount > qCount ? pCount : qCount;
    const __m256i top = coefficientPair(p, pCount, q, qCount, count - 1);
    h.lo = lowNibblesWide(top);
    h.hi = highNibblesWide(top);
    for (int32_t i = count - 2; i >= 0; --i) wideStep(h, log, exp, coefficientPair(p, pCount, q, qCount, i));
    alignas(32) uint8_t out[32];
    wideStore(h, out);
    std::memcpy(outP, out, 16);
    std::memcpy(outQ, out + 16, 16);
}

// transpose16 on 256-bit rows: both 128-bit halves transposed at once.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void transpose16Wide(__m256i (&x)[16]) {
#define ZANDI_TRANSPOSE_ROUND(bit, lo, hi)                        \
    for (int32_t a = 0; a < 16; ++a) {                            \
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

// The 16 blocks of the word, broadcast to both halves, as nibbles.
struct SplitWord {
    __m256i lo[16];
    __m256i hi[16];
};

// For kChains pairs side by side (each chain is latency-bound, so they run
// interleaved): lane l of rows[i] gets the lane sum over b of block b times
// q0[i]^b in the low half and q1[i]^b in the high, by Horner two blocks per
// step: acc <- acc * q^2 ^ (block 2k+1 * q ^ block 2k), s0, s1 holding the
// squares of q0, q1. The word's nibbles are split once for all chains.
template <int32_t kChains>
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void blockHornerWide(__m256i* rows, const uint8_t* received,
                                                              const SplitWord& word, const uint8_t* q0,
                                                              const uint8_t* q1, const uint8_t* s0,
                                                              const uint8_t* s1) {
    WideTables single[kChains], square[kChains];
    __m256i acc[kChains];
    const __m256i block14 = both(loadAligned(received + 16 * 14));
    for (int32_t i = 0; i < kChains; ++i) {
        single[i] = wideTables(q0[i], q1[i]);
        square[i] = wideTables(s0[i], s1[i]);
        acc[i] = _mm256_xor_si256(_mm256_xor_si256(_mm256_shuffle_epi8(single[i].lo, word.lo[15]),
                                                   _mm256_shuffle_epi8(single[i].hi, word.hi[15])),
                                  block14);
    }
#pragma GCC unroll 7
    for (int32_t b = 13; b >= 1; b -= 2) {
        const __m256i lower = both(loadAligned(received + 16 * (b - 1)));
        for (int32_t i = 0; i < kChains; ++i) {
            const __m256i upper = _mm256_xor_si256(_mm256_shuffle_epi8(single[i].lo, word.lo[b]),
                                                   _mm256_shuffle_epi8(single[i].hi, word.hi[b]));
            acc[i] = _mm256_xor_si256(mulByWideTables(square[i], acc[i]), _mm256_xor_si256(upper, lower));
        }
    }
    for (int32_t i = 0; i < kChains; ++i) rows[i] = acc[i];
}

// The expanded block of the squares of 16 expanded points: each point
// rebuilt from its nibbles' logarithms (planes 0 and 1), squared with the
// squaring map's nibble tables, and expanded as `expand` does.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void expandedSquares(uint8_t* dst, const uint8_t* points) {
    const __m128i exp = loadAligned(kGf16.exp);
    const __m128i lo = _mm_shuffle_epi8(exp, loadAligned(points));
    const __m128i hi = _mm_shuffle_epi8(exp, loadAligned(points + 16));
    const __m128i point = _mm_or_si128(_mm_slli_epi16(hi, 4), lo);
    alignas(16) uint8_t squares[16];
    storeAligned(squares, mulByTables({loadAligned(kTowerSquare.lo), loadAligned(kTowerSquare.hi)}, point));
    expand(dst, squares, 16);
}

// Thirty-two syndromes: row j holds the block sums of points j and j + 16,
// so the in-lane transpose leaves every column as the 32 lanes of the
// points in order. As for sixteen points, the sum over the columns is
// E(theta^2) + theta O(theta^2), here two interleaved 32-lane chains of
// seven steps and a last step in theta.
// The steps after the block sums, shared with the Gfni set: rows[j] as
// blockHornerWide leaves them for points j (low half) and j + 16 (high).
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes32FromRows(uint8_t* out, __m256i (&rows)[16],
                                                                 const uint8_t* points) {
    transpose16Wide(rows);
    constexpr int32_t kRowOf[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    alignas(16) uint8_t pointSquares[128];
    expandedSquares(pointSquares, points);
    expandedSquares(pointSquares + 64, points + 64);
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    WideHorner even, odd;
    wideStart(even, pointSquares, rows[kRowOf[14]]);
    wideStart(odd, pointSquares, rows[kRowOf[15]]);
#pragma GCC unroll 7
    for (int32_t m = 6; m >= 0; --m) {
        wideStep(even, log, exp, rows[kRowOf[2 * m]]);
        wideStep(odd, log, exp, rows[kRowOf[2 * m + 1]]);
    }
    WideHorner h;
    wideStart(h, points, _mm256_setzero_si256());
    h.lo = odd.lo;
    h.hi = odd.hi;
    wideStep(h, log, exp, _mm256_or_si256(_mm256_slli_epi16(even.hi, 4), even.lo));
    wideStore(h, out);
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes32(uint8_t* out, const uint8_t* received,
                                                         const SplitWord& word, const uint8_t* blockPowers,
                                                         const uint8_t* squares, const uint8_t* points) {
    __m256i rows[16];
    for (int32_t j = 0; j < 16; j += 4)  // four chains at a time keep their tables in registers
        blockHornerWide<4>(rows + j, received, word, blockPowers + j, blockPowers + 16 + j, squares + j,
                           squares + 16 + j);
    syndromes32FromRows(out, rows, points);
}

// Sixteen syndromes with 256-bit block chains: points j and j + 8 side by
// side, then the halves as the 16 rows V_l of the 16-byte transpose. The
// sum over l of theta^l V_l is split as E(theta^2) + theta O(theta^2),
// E over the even l and O over the odd: E in the low half of one 256-bit
// chain and O in the high, seven steps in theta^2, then one step in theta,
// O * theta ^ E, where one chain of fifteen steps would wait on each.
// The steps after the block sums, pairs[j] holding those of points j (low
// half) and j + 8 (high); shared with the Gfni set.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes16FromPairs(uint8_t* out, const __m256i (&pairs)[8],
                                                                  const uint8_t* points) {
    __m128i rows[16];
    for (int32_t j = 0; j < 8; ++j) {
        rows[j] = _mm256_castsi256_si128(pairs[j]);
        rows[j + 8] = _mm256_extracti128_si256(pairs[j], 1);
    }
    transpose16(rows);
    constexpr int32_t kRowOf[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    alignas(16) uint8_t pointSquares[64];
    expandedSquares(pointSquares, points);
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    WideHorner h;
    h.plane0 = both(loadAligned(pointSquares));
    h.plane2 = both(loadAligned(pointSquares + 32));
    h.plane3 = both(loadAligned(pointSquares + 48));
    const __m256i top = halves(rows[kRowOf[14]], rows[kRowOf[15]]);
    h.lo = lowNibblesWide(top);
    h.hi = highNibblesWide(top);
#pragma GCC unroll 7
    for (int32_t m = 6; m >= 0; --m) wideStep(h, log, exp, halves(rows[kRowOf[2 * m]], rows[kRowOf[2 * m + 1]]));
    HornerLanes odd;
    odd.plane0 = loadAligned(points);
    odd.plane2 = loadAligned(points + 32);
    odd.plane3 = loadAligned(points + 48);
    odd.lo = _mm256_extracti128_si256(h.lo, 1);
    odd.hi = _mm256_extracti128_si256(h.hi, 1);
    hornerStep(odd, _mm256_castsi256_si128(log), _mm256_castsi256_si128(exp), _mm256_castsi256_si128(h.lo),
               _mm256_castsi256_si128(h.hi));
    hornerStore(odd, out);
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes16Wide(uint8_t* out, const uint8_t* received,
                                                             const SplitWord& word, const uint8_t* blockPowers,
                                                             const uint8_t* squares, const uint8_t* points) {
    __m256i pairs[8];
    for (int32_t j = 0; j < 8; j += 4)  // four chains at a time keep their tables in registers
        blockHornerWide<4>(pairs + j, received, word, blockPowers + j, blockPowers + 8 + j, squares + j,
                           squares + 8 + j);
    syndromes16FromPairs(out, pairs, points);
}

// Scalar: out[j] = R(theta_j); 32 points per group, a last group of at
// most 16 by the 16-point variant.
ZANDI_VECTOR_TARGET void syndromesWide(uint8_t* out, const uint8_t* received, const uint8_t* blockPowers,
                                       const uint8_t* roots, int32_t count) {
    SplitWord word;
    for (int32_t b = 0; b < 16; ++b) {
        const __m256i block = both(loadAligned(received + 16 * b));
        word.lo[b] = lowNibblesWide(block);
        word.hi[b] = highNibblesWide(block);
    }
    // The squares (theta^16)^2 of the block powers, for two blocks per step.
    alignas(16) uint8_t squares[256];
    const ConstantTables square{loadAligned(kTowerSquare.lo), loadAligned(kTowerSquare.hi)};
    const int32_t padded = 16 * kernelBlocks(count);
    for (int32_t i = 0; i < padded; i += 16) storeAligned(squares + i, mulByTables(square, loadAny(blockPowers + i)));
    int32_t j = 0;
    for (; count - j > 16; j += 32)
        syndromes32(out + j, received, word, blockPowers + j, squares + j, roots + 4 * j);
    if (j < count) syndromes16Wide(out + j, received, word, blockPowers + j, squares + j, roots + 4 * j);
}

// The Gfni set: the block sums with the byte affine transform, one
// instruction per product by a constant in place of two nibble lookups,
// and the received blocks taken whole (no nibble split).
#define ZANDI_GFNI_TARGET __attribute__((target("avx2,gfni")))

// Chains of block sums worked on side by side (two matrices each).
constexpr int32_t kGfniChains = 4;

// The affine matrix of w0 in the low half and of w1 in the high.
ZANDI_KERNEL_INLINE ZANDI_GFNI_TARGET __m256i affinePair(uint8_t w0, uint8_t w1) {
    return halves(_mm_set1_epi64x(static_cast<long long>(kTowerAffine.matrix[w0])),
                  _mm_set1_epi64x(static_cast<long long>(kTowerAffine.matrix[w1])));
}
ZANDI_KERNEL_INLINE ZANDI_GFNI_TARGET __m256i mulAffine(__m256i matrix, __m256i v) {
    return _mm256_gf2p8affine_epi64_epi8(v, matrix, 0);
}

// blockHornerWide with the products by the byte affine transform: the
// same chains, two blocks per step, acc <- acc * q^2 ^ (block 2k+1 * q ^
// block 2k).
template <int32_t kChains>
ZANDI_KERNEL_INLINE ZANDI_GFNI_TARGET void blockHornerGfni(__m256i* rows, const uint8_t* received,
                                                           const uint8_t* q0, const uint8_t* q1, const uint8_t* s0,
                                                           const uint8_t* s1) {
    __m256i single[kChains], square[kChains], acc[kChains];
    const __m256i block15 = both(loadAligned(received + 16 * 15));
    const __m256i block14 = both(loadAligned(received + 16 * 14));
    for (int32_t i = 0; i < kChains; ++i) {
        single[i] = affinePair(q0[i], q1[i]);
        square[i] = affinePair(s0[i], s1[i]);
        acc[i] = _mm256_xor_si256(mulAffine(single[i], block15), block14);
    }
#pragma GCC unroll 7
    for (int32_t b = 13; b >= 1; b -= 2) {
        const __m256i upper = both(loadAligned(received + 16 * b));
        const __m256i lower = both(loadAligned(received + 16 * (b - 1)));
        for (int32_t i = 0; i < kChains; ++i)
            acc[i] = _mm256_xor_si256(mulAffine(square[i], acc[i]),
                                      _mm256_xor_si256(mulAffine(single[i], upper), lower));
    }
    for (int32_t i = 0; i < kChains; ++i) rows[i] = acc[i];
}

// Scalar: out[j] = R(theta_j); syndromesWide with the block sums of
// blockHornerGfni.
ZANDI_GFNI_TARGET void syndromesGfni(uint8_t* out, const uint8_t* received, const uint8_t* blockPowers,
                                     const uint8_t* roots, int32_t count) {
    alignas(16) uint8_t squares[256];
    const ConstantTables square{loadAligned(kTowerSquare.lo), loadAligned(kTowerSquare.hi)};
    const int32_t padded = 16 * kernelBlocks(count);
    for (int32_t i = 0; i < padded; i += 16) storeAligned(squares + i, mulByTables(square, loadAny(blockPowers + i)));
    int32_t j = 0;
    for (; count - j > 16; j += 32) {
        __m256i rows[16];
        for (int32_t r = 0; r < 16; r += kGfniChains)
            blockHornerGfni<kGfniChains>(rows + r, received, blockPowers + j + r, blockPowers + j + 16 + r,
                                         squares + j + r, squares + j + 16 + r);
        syndromes32FromRows(out + j, rows, roots + 4 * j);
    }
    if (j < count) {
        __m256i pairs[8];
        for (int32_t r = 0; r < 8; r += kGfniChains)
            blockHornerGfni<kGfniChains>(pairs + r, received, blockPowers + j + r, blockPowers + j + 8 + r,
                                         squares + j + r, squares + j + 8 + r);
        syndromes16FromPairs(out + j, pairs, roots + 4 * j);
    }
}

// Scalar: out[i] = p(beta^i), i = 0 .. 255; as the 16-byte chien with
// blocks of 32 points and the constant beta^(32 j) from block to block.
ZANDI_VECTOR_TARGET void chienWide(uint8_t* out, const uint8_t* p, int32_t degree, const uint8_t* towerPowers,
                                   const uint8_t* expandedPowers) {
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    const __m256i zero = _mm256_setzero_si256();
    __m256i values[8];
    for (auto& v : values) v = _mm256_set1_epi8(static_cast<char>(p[0]));
    WideHorner powers;  // beta^(j l) in lane l, as nibbles
    wideStart(powers, expandedPowers, _mm256_set1_epi8(1));
    int32_t stepLog = 0;  // 32 j mod 255
    for (int32_t j = 1; j <= degree; ++j) {
        wideStep(powers, log, exp, zero);
        stepLog = stepLog + 32 >= 255 ? stepLog + 32 - 255 : stepLog + 32;
        if (p[j] == 0) continue;
        const WideTables c = wideTables(p[j]);
        __m256i term =
            _mm256_xor_si256(_mm256_shuffle_epi8(c.lo, powers.lo), _mm256_shuffle_epi8(c.hi, powers.hi));
        values[0] = _mm256_xor_si256(values[0], term);
        const WideTables step = wideTables(towerPowers[stepLog]);
#pragma GCC unroll 7
        for (int32_t a = 1; a < 8; ++a) {
            term = mulByWideTables(step, term);
            values[a] = _mm256_xor_si256(values[a], term);
        }
    }
    for (int32_t a = 0; a < 8; ++a) storeWide(out + 32 * a, values[a]);
}

// Scalar: out[i] = p(beta^i), i = 0 .. 255; chienWide with the products
// by the coefficient and by the block step beta^(32 j) done by the byte
// affine transform (the powers beta^(j l) stay a Horner chain on nibbles,
// joined into bytes once per term).
ZANDI_GFNI_TARGET void chienGfni(uint8_t* out, const uint8_t* p, int32_t degree, const uint8_t* towerPowers,
                                 const uint8_t* expandedPowers) {
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    const __m256i zero = _mm256_setzero_si256();
    __m256i values[8];
    for (auto& v : values) v = _mm256_set1_epi8(static_cast<char>(p[0]));
    WideHorner powers;  // beta^(j l) in lane l, as nibbles
    wideStart(powers, expandedPowers, _mm256_set1_epi8(1));
    int32_t stepLog = 0;  // 32 j mod 255
    for (int32_t j = 1; j <= degree; ++j) {
        wideStep(powers, log, exp, zero);
        stepLog = stepLog + 32 >= 255 ? stepLog + 32 - 255 : stepLog + 32;
        if (p[j] == 0) continue;
        const __m256i power = _mm256_or_si256(_mm256_slli_epi16(powers.hi, 4), powers.lo);
        __m256i term = mulAffine(_mm256_set1_epi64x(static_cast<long long>(kTowerAffine.matrix[p[j]])), power);
        values[0] = _mm256_xor_si256(values[0], term);
        const __m256i step = _mm256_set1_epi64x(static_cast<long long>(kTowerAffine.matrix[towerPowers[stepLog]]));
#pragma GCC unroll 7
        for (int32_t a = 1; a < 8; ++a) {
            term = mulAffine(step, term);
            values[a] = _mm256_xor_si256(values[a], term);
        }
    }
    for (int32_t a = 0; a < 8; ++a) storeWide(out + 32 * a, values[a]);
}

// The solver's products by the byte affine transform: one matrix per
// constant, one instruction per product.
ZANDI_KERNEL_INLINE ZANDI_GFNI_TARGET __m256i affineOf(uint8_t w) {
    return _mm256_set1_epi64x(static_cast<long long>(kTowerAffine.matrix[w]));
}
ZANDI_KERNEL_INLINE ZANDI_GFNI_TARGET __m128i mulAffineNarrow(__m256i matrix, __m128i v) {
    return _mm_gf2p8affine_epi64_epi8(v, _mm256_castsi256_si128(matrix), 0);
}

// Scalar: dst[i] ^= w * src[i].
ZANDI_GFNI_TARGET void mulAddCGfni(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const __m256i m = affineOf(w);
    const int32_t blocks = kernelBlocks(len);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        uint8_t* d = dst + 16 * b;
        storeWide(d, _mm256_xor_si256(loadWide(d), mulAffine(m, loadWide(src + 16 * b))));
    }
    if (b < blocks) {
        uint8_t* d = dst + 16 * b;
        storeAny(d, _mm_xor_si128(loadAny(d), mulAffineNarrow(m, loadAny(src + 16 * b))));
    }
}

// Scalar: x = a[i]; a[i] = x ^ w * c[i]; c[i] = v * x.
ZANDI_GFNI_TARGET void mulAddCExchangeGfni(uint8_t* a, uint8_t* c, int32_t len, uint8_t w, uint8_t v) {
    const __m256i mw = affineOf(w), mv = affineOf(v);
    const int32_t blocks = kernelBlocks(len);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        const __m256i x = loadWide(a + 16 * b), y = loadWide(c + 16 * b);
        storeWide(a + 16 * b, _mm256_xor_si256(x, mulAffine(mw, y)));
        storeWide(c + 16 * b, mulAffine(mv, x));
    }
    if (b < blocks) {
        const __m128i x = loadAny(a + 16 * b), y = loadAny(c + 16 * b);
        storeAny(a + 16 * b, _mm_xor_si128(x, mulAffineNarrow(mw, y)));
        storeAny(c + 16 * b, mulAffineNarrow(mv, x));
    }
}

}  // namespace
}  // namespace avx2

const TowerKernels kAvx2Kernels = {avx2::convertWide, avx2::expand,      avx2::eval16,
                                   avx2::eval32Wide,  avx2::evalPairWide, avx2::mulCWide,    avx2::mulAddCWide,
                                   avx2::polyMulWide, avx2::syndromesWide, avx2::chienWide, avx2::mulLinear,
                                   avx2::convertReversed, avx2::mulAddCExchangeWide, avx2::mulAddCWide};

const TowerKernels kGfniKernels = {avx2::convertWide, avx2::expand,      avx2::eval16,
                                   avx2::eval32Wide,  avx2::evalPairWide, avx2::mulCWide,    avx2::mulAddCWide,
                                   avx2::polyMulWide, avx2::syndromesGfni, avx2::chienGfni, avx2::mulLinear,
                                   avx2::convertReversed, avx2::mulAddCExchangeGfni, avx2::mulAddCGfni};

}  // namespace zandi
#endif
