// SPDX-License-Identifier: Apache-2.0 OR MIT
// AVX2 kernels: 32 bytes per step where the work is wide enough (basis
// conversion, constant products, the 32-point evaluation, the syndromes),
// the 16-byte kernels with VEX encodings elsewhere. Built on x86 only, the
// whole file for AVX2 (its object library's flags), and chosen only when
// the processor and the operating system enable AVX2. Each wide kernel does
// what its 16-byte twin does on two blocks at once; the 256-bit byte
// shuffle looks up within each 128-bit half, so a table is either the same
// in both halves or, where two constants are worked on side by side, one
// per half.
#include "kernels/tower_kernels.hpp"
#include "kernels/avx2/tower_avx2.hpp"

#if defined(ZANDI_HAVE_SSSE3)
#include <immintrin.h>

#include <cstring>

#include "kernels/generic/root_list.hpp"
#include "kernels/generic/tower_arith.hpp"

#define ZANDI_VECTOR_TARGET

namespace zandi {
namespace avx2 {
namespace {
// Some 16-byte kernels have wide replacements here and stay unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "kernels/generic/tower_vector_kernels.inl"
#pragma GCC diagnostic pop
#include "kernels/generic/tower_wide_ops.inl"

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


// The products by a constant of the AVX2 set: two nibble lookups each.
struct NibbleProduct {
    WideTables t;
    ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET explicit NibbleProduct(uint8_t w) : t(wideTables(w)) {}
    ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i wide(__m256i v) const { return mulByWideTables(t, v); }
    ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i narrow(__m128i v) const {
        return mulByTables({_mm256_castsi256_si128(t.lo), _mm256_castsi256_si128(t.hi)}, v);
    }
};

namespace nibble {
using ConstantProduct = NibbleProduct;
#define ZANDI_PRODUCT_TARGET ZANDI_VECTOR_TARGET
#include "kernels/generic/tower_constant_products.inl"
#undef ZANDI_PRODUCT_TARGET
}  // namespace nibble

// Scalar: dst = 0; for each nonzero b[j]: dst + j ^= b[j] * a.
ZANDI_VECTOR_TARGET void polyMulWide(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b,
                                     int32_t bLen) {
    const int32_t zeroBlocks = kernelBlocks(aLen + bLen - 1);
    for (int32_t i = 0; i < zeroBlocks; ++i) storeAny(dst + 16 * i, _mm_setzero_si128());
    for (int32_t j = 0; j < bLen; ++j)
        if (b[j] != 0) nibble::mulAddC(dst + j, a, aLen, b[j]);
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


// v as computed, opaque to the compiler's reassociation of exclusive ors,
// which would otherwise put two of them after the last product of a chain.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i settledWide(__m256i v) {
    __asm__("" : "+x"(v));
    return v;
}

// The 16 blocks of the word, broadcast to both halves, as nibbles.
struct SplitWord {
    __m256i lo[16];
    __m256i hi[16];
};

// For sixteen points, two chains at a time keep their four tables each,
// the accumulators and the nibble mask in the 16 vector registers (four
// spill the tables and reload them at every step).
constexpr int32_t kWideChains = 2;

// Block 2k+1 times q ^ block 2k (the odd block as its split nibbles).
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i blockPairSum(const WideTables& single, const SplitWord& word,
                                                             const uint8_t* received, int32_t odd) {
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_shuffle_epi8(single.lo, word.lo[odd]),
                                             _mm256_shuffle_epi8(single.hi, word.hi[odd])),
                            both(loadAligned(received + 16 * (odd - 1))));
}
// acc * q^2 ^ (block 2k+1 * q ^ block 2k). The low nibble's product takes
// the off-chain sum first, so the high nibble's path (shift, mask, lookup)
// ends in one exclusive or: four dependent operations per step, not five.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i blockPairStep(__m256i acc, const WideTables& single,
                                                              const WideTables& square, const SplitWord& word,
                                                              const uint8_t* received, int32_t odd) {
    const __m256i partial = settledWide(_mm256_xor_si256(_mm256_shuffle_epi8(square.lo, lowNibblesWide(acc)),
                                                         settledWide(blockPairSum(single, word, received, odd))));
    return _mm256_xor_si256(partial, _mm256_shuffle_epi8(square.hi, highNibblesWide(acc)));
}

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
    for (int32_t i = 0; i < kChains; ++i) {
        single[i] = wideTables(q0[i], q1[i]);
        square[i] = wideTables(s0[i], s1[i]);
        acc[i] = blockPairSum(single[i], word, received, 15);
    }
#pragma GCC unroll 7
    for (int32_t b = 13; b >= 1; b -= 2)
        for (int32_t i = 0; i < kChains; ++i) acc[i] = blockPairStep(acc[i], single[i], square[i], word, received, b);
    for (int32_t i = 0; i < kChains; ++i) rows[i] = acc[i];
}

// blockHornerWide with each chain cut in two of half the length sharing
// its tables: H over blocks 8 .. 15 and L over blocks 0 .. 7, then
// L ^ q^8 H with the tables of q^8 (e0, e1): four dependent steps where
// one chain takes seven, for groups too few to fill one chain's waits.
template <int32_t kChains>
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void blockHornerHalvesWide(__m256i* rows, const uint8_t* received,
                                                                    const SplitWord& word, const uint8_t* q0,
                                                                    const uint8_t* q1, const uint8_t* s0,
                                                                    const uint8_t* s1, const uint8_t* e0,
                                                                    const uint8_t* e1) {
    WideTables single[kChains], square[kChains];
    __m256i high[kChains], low[kChains];
    for (int32_t i = 0; i < kChains; ++i) {
        single[i] = wideTables(q0[i], q1[i]);
        square[i] = wideTables(s0[i], s1[i]);
        high[i] = blockPairSum(single[i], word, received, 15);
        low[i] = blockPairSum(single[i], word, received, 7);
    }
#pragma GCC unroll 3
    for (int32_t b = 13; b >= 9; b -= 2)
        for (int32_t i = 0; i < kChains; ++i) {
            high[i] = blockPairStep(high[i], single[i], square[i], word, received, b);
            low[i] = blockPairStep(low[i], single[i], square[i], word, received, b - 8);
        }
    for (int32_t i = 0; i < kChains; ++i)
        rows[i] = _mm256_xor_si256(mulByWideTables(wideTables(e0[i], e1[i]), high[i]), low[i]);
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

// Scalar: eval16(outP, p, pCount, points) and eval16(outQ, q, qCount,
// points), p in the low half and q in the high of 256-bit chains. Each
// polynomial is split as E(P^2) + P O(P^2), E over the even and O over
// the odd coefficients: two independent chains of half the length over
// the points' squares, then one step in P, where one chain would wait on
// every product. Coefficients past a count are zero.
ZANDI_VECTOR_TARGET void evalPairWide(uint8_t* outP, const uint8_t* p, int32_t pCount, uint8_t* outQ,
                                      const uint8_t* q, int32_t qCount, const uint8_t* points) {
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    alignas(16) uint8_t squares[64];
    expandedSquares(squares, points);
    WideHorner even, odd;
    even.plane0 = odd.plane0 = both(loadAligned(squares));
    even.plane2 = odd.plane2 = both(loadAligned(squares + 32));
    even.plane3 = odd.plane3 = both(loadAligned(squares + 48));
    const int32_t count = pCount > qCount ? pCount : qCount;
    const int32_t half = (count + 1) / 2;
    const __m256i topEven = coefficientPair(p, pCount, q, qCount, 2 * half - 2);
    const __m256i topOdd = coefficientPair(p, pCount, q, qCount, 2 * half - 1);
    even.lo = lowNibblesWide(topEven);
    even.hi = highNibblesWide(topEven);
    odd.lo = lowNibblesWide(topOdd);
    odd.hi = highNibblesWide(topOdd);
    for (int32_t i = half - 2; i >= 0; --i) {
        wideStep(even, log, exp, coefficientPair(p, pCount, q, qCount, 2 * i));
        wideStep(odd, log, exp, coefficientPair(p, pCount, q, qCount, 2 * i + 1));
    }
    // O(P^2) * P, then E(P^2) added.
    odd.plane0 = both(loadAligned(points));
    odd.plane2 = both(loadAligned(points + 32));
    odd.plane3 = both(loadAligned(points + 48));
    wideStep(odd, log, exp, _mm256_setzero_si256());
    odd.lo = _mm256_xor_si256(odd.lo, even.lo);
    odd.hi = _mm256_xor_si256(odd.hi, even.hi);
    alignas(32) uint8_t out[32];
    wideStore(odd, out);
    std::memcpy(outP, out, 16);
    std::memcpy(outQ, out + 16, 16);
}

// The 16 points of an expanded block rebuilt from their nibbles'
// logarithms (planes 0 and 1), as expandedSquares does.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i pointsOfExpanded(const uint8_t* points) {
    const __m128i exp = loadAligned(kGf16.exp);
    const __m128i lo = _mm_shuffle_epi8(exp, loadAligned(points));
    const __m128i hi = _mm_shuffle_epi8(exp, loadAligned(points + 16));
    return _mm_or_si128(_mm_slli_epi16(hi, 4), lo);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i towerSquaresWide(__m256i v) {
    return mulByWideTables({both(loadAligned(kTowerSquare.lo)), both(loadAligned(kTowerSquare.hi))}, v);
}
// Planes 0, 2 and 3 of `expand` for the 32 lanes of v, kept in registers.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void widePlanesOf(WideHorner& h, __m256i v) {
    const __m256i log = both(loadAligned(kGf16.log));
    const __m256i nine = both(loadAligned(kGf16.mul[kTowerY2Constant]));
    const __m256i lo = lowNibblesWide(v), hi = highNibblesWide(v);
    h.plane0 = _mm256_shuffle_epi8(log, lo);
    h.plane2 = _mm256_shuffle_epi8(log, _mm256_shuffle_epi8(nine, hi));
    h.plane3 = _mm256_shuffle_epi8(log, _mm256_xor_si256(lo, hi));
}
// The planes of two expanded blocks of points, one per half.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void loadPlanes(WideHorner& h, const uint8_t* points) {
    h.plane0 = halves(loadAligned(points), loadAligned(points + 64));
    h.plane2 = halves(loadAligned(points + 32), loadAligned(points + 96));
    h.plane3 = halves(loadAligned(points + 48), loadAligned(points + 112));
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void sharePlanes(WideHorner& h, const WideHorner& from) {
    h.plane0 = from.plane0;
    h.plane2 = from.plane2;
    h.plane3 = from.plane3;
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void wideStartNibbles(WideHorner& h, __m256i top) {
    h.lo = lowNibblesWide(top);
    h.hi = highNibblesWide(top);
}
// wideStep with the added value already split in nibbles.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void wideStepNibbles(WideHorner& h, __m256i log, __m256i exp,
                                                             const WideHorner& u) {
    const __m256i laLo = _mm256_shuffle_epi8(log, h.lo), laHi = _mm256_shuffle_epi8(log, h.hi);
    const __m256i laSum = _mm256_shuffle_epi8(log, _mm256_xor_si256(h.lo, h.hi));
    const __m256i p1 = wideExpOfLogSum(exp, _mm256_add_epi8(laLo, h.plane0));
    const __m256i q = wideExpOfLogSum(exp, _mm256_add_epi8(laHi, h.plane2));
    const __m256i p3 = wideExpOfLogSum(exp, _mm256_add_epi8(laSum, h.plane3));
    // p3 waits on one more operation (lo ^ hi) than p1 and q: it comes last.
    h.lo = _mm256_xor_si256(_mm256_xor_si256(q, u.lo), p1);
    h.hi = _mm256_xor_si256(settledWide(_mm256_xor_si256(p1, u.hi)), p3);
}

// The sum over l < 16 of theta^l V_l, the columns V_l of the block sums,
// is taken as four chains of three steps in theta^4 where one chain would
// take fifteen: C_r = sum over k of theta^(4k) V_(4k + r), then (C_0 +
// theta^2 C_2) + theta (C_1 + theta^2 C_3): five dependent steps.

// Thirty-two syndromes: row j holds the block sums of points j (low half)
// and j + 16 (high), as blockHornerWide leaves them, so the in-lane
// transpose leaves every column as the 32 lanes of the points in order;
// the four chains C_r run side by side on 32 lanes.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes32FromRows(uint8_t* out, __m256i (&rows)[16],
                                                                 const uint8_t* points) {
    transposeRoundsWide<16, 4>(rows);
    constexpr int32_t kRowOf[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const __m256i theta = halves(pointsOfExpanded(points), pointsOfExpanded(points + 64));
    const __m256i square = towerSquaresWide(theta);
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    WideHorner c[4];
    widePlanesOf(c[0], towerSquaresWide(square));
    for (int32_t r = 1; r < 4; ++r) sharePlanes(c[r], c[0]);
    for (int32_t r = 0; r < 4; ++r) wideStartNibbles(c[r], rows[kRowOf[12 + r]]);
#pragma GCC unroll 3
    for (int32_t k = 2; k >= 0; --k)
        for (int32_t r = 0; r < 4; ++r) wideStep(c[r], log, exp, rows[kRowOf[4 * k + r]]);
    widePlanesOf(c[2], square);
    sharePlanes(c[3], c[2]);
    wideStepNibbles(c[2], log, exp, c[0]);  // E
    wideStepNibbles(c[3], log, exp, c[1]);  // O
    loadPlanes(c[3], points);
    wideStepNibbles(c[3], log, exp, c[2]);  // O theta ^ E
    wideStore(c[3], out);
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes32(uint8_t* out, const uint8_t* received,
                                                         const SplitWord& word, const uint8_t* blockPowers,
                                                         const uint8_t* squares, const uint8_t* points) {
    __m256i rows[16];
    for (int32_t j = 0; j < 16; j += 4)  // four chains at a time measured faster here than two
        blockHornerWide<4>(rows + j, received, word, blockPowers + j, blockPowers + 16 + j, squares + j,
                           squares + 16 + j);
    syndromes32FromRows(out, rows, points);
}


// Sixteen syndromes with 256-bit block chains: pairs[j] holds the block
// sums of points j (low half) and j + 8 (high), turned into columns by
// columnsOfPairs. The sum over l of theta^l V_l is taken as a tree
// of four levels, the 15 products of a chain in four dependent steps:
// C_r = V_r ^ theta^8 V_(r+8), F_r = C_r ^ theta^4 C_(r+4), E = F_0 ^
// theta^2 F_2, O = F_1 ^ theta^2 F_3 and E ^ theta O, each level's pairs
// side by side in the halves as the columns come.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes16FromPairs(uint8_t* out, const __m256i (&pairs)[8],
                                                                  const uint8_t* points) {
    __m256i x[8];
    for (int32_t j = 0; j < 8; ++j) x[j] = pairs[j];
    __m256i columns[8];  // (V_2m | V_2m+1)
    columnsOfPairs(columns, x);
    const __m256i theta = both(pointsOfExpanded(points));
    WideHorner square, fourth, eighth;
    const __m256i theta2 = towerSquaresWide(theta), theta4 = towerSquaresWide(theta2);
    widePlanesOf(square, theta2);
    widePlanesOf(fourth, theta4);
    widePlanesOf(eighth, towerSquaresWide(theta4));
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    // (C_2m | C_2m+1), C_r = V_r ^ theta^8 V_(r+8).
    WideHorner c[4], y[4];
    for (int32_t m = 0; m < 4; ++m) {
        c[m] = eighth;
        wideStartNibbles(c[m], columns[m + 4]);
        wideStartNibbles(y[m], columns[m]);
        wideStepNibbles(c[m], log, exp, y[m]);
    }
    // (F_2m | F_2m+1), F_r = C_r ^ theta^4 C_(r+4).
    for (int32_t m = 0; m < 2; ++m) {
        sharePlanes(c[m + 2], fourth);
        wideStepNibbles(c[m + 2], log, exp, c[m]);
    }
    // (E | O) = (F_0 ^ theta^2 F_2 | F_1 ^ theta^2 F_3).
    WideHorner& high = c[3];
    sharePlanes(high, square);
    wideStepNibbles(high, log, exp, c[2]);
    HornerLanes odd;
    odd.plane0 = loadAligned(points);
    odd.plane2 = loadAligned(points + 32);
    odd.plane3 = loadAligned(points + 48);
    odd.lo = _mm256_extracti128_si256(high.lo, 1);
    odd.hi = _mm256_extracti128_si256(high.hi, 1);
    hornerStep(odd, _mm256_castsi256_si128(log), _mm256_castsi256_si128(exp), _mm256_castsi256_si128(high.lo),
               _mm256_castsi256_si128(high.hi));
    hornerStore(odd, out);
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes16Wide(uint8_t* out, const uint8_t* received,
                                                             const SplitWord& word, const uint8_t* blockPowers,
                                                             const uint8_t* squares, const uint8_t* points) {
    // The powers q^8 of the block powers q, from their squares.
    const ConstantTables square{loadAligned(kTowerSquare.lo), loadAligned(kTowerSquare.hi)};
    alignas(16) uint8_t eighths[16];
    storeAligned(eighths, mulByTables(square, mulByTables(square, loadAligned(squares))));
    __m256i pairs[8];
    for (int32_t j = 0; j < 8; j += kWideChains)
        blockHornerHalvesWide<kWideChains>(pairs + j, received, word, blockPowers + j, blockPowers + 8 + j,
                                           squares + j, squares + 8 + j, eighths + j, eighths + 8 + j);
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


// The shuffle tables of g^k, k = 0 .. 254, for the fixed generator g of
// kTowerLog, and kChienBlockOffsets.of[k][a] = the offset in that array of
// g^(a k mod 255): with g^k = beta^(32 j), the constant of term j in block
// a is one load away, with no lookup through the caller's powers.
struct ChienConstantsByLog {
    TowerConstantTables of[255];
};

constexpr ChienConstantsByLog makeChienConstantsByLog() {
    ChienConstantsByLog t{};
    for (int32_t k = 0; k < 255; ++k) t.of[k] = makeTowerConstantTables(kTowerLog.exp[k]);
    return t;
}

inline constexpr ChienConstantsByLog kChienConstantsByLog = makeChienConstantsByLog();

struct ChienBlockOffsets {
    uint16_t of[255][8];
};

constexpr ChienBlockOffsets makeChienBlockOffsets() {
    ChienBlockOffsets t{};
    for (int32_t k = 0; k < 255; ++k)
        for (int32_t a = 0; a < 8; ++a)
            t.of[k][a] = static_cast<uint16_t>(sizeof(TowerConstantTables) * ((a * k) % 255));
    return t;
}

inline constexpr ChienBlockOffsets kChienBlockOffsets = makeChienBlockOffsets();

// A register of 32 tower elements as nibbles, each in 0 .. 15.
struct alignas(32) WideNibbles {
    uint8_t lo[32];
    uint8_t hi[32];
};

// Squaring as nibbles: (h y + l)^2 = h^2 y + (l^2 + 9 h^2), so the high
// nibble comes from h alone and the low one from both.
struct WideSquareTables {
    __m256i lowOfLow, lowOfHigh, highOfHigh;
};

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET WideSquareTables wideSquareTables() {
    const __m256i high = both(loadAligned(kTowerSquare.hi));
    return {both(loadAligned(kTowerSquare.lo)), lowNibblesWide(high), highNibblesWide(high)};
}

// The terms of chienWide handled per pass: their nibbles are stored by the
// first pass and read by the second.
constexpr int32_t kChienPassTerms = 32;

// Scalar: out[i] = p(beta^i), i = 0 .. 255. Lanes l of block a hold point
// beta^(32a + l); term j of block 0 is q_j = p_j * beta^(j l), and block a
// adds q_j * beta^(32 a j). Two passes per run of terms, so that neither
// runs short of registers: the first makes the powers beta^(j l) (beta^l
// read from towerPowers, other odd j by one lane-wise product from the
// power before, even j as the square of beta^((j/2) l), kept for that) and
// the terms q_j as nibbles; the second adds each term to blocks 1 .. 7 with
// the tables of each block's constant, two shuffles a block and no chain
// from block to block.
ZANDI_VECTOR_TARGET void chienWide(uint8_t* out, const uint8_t* p, int32_t degree, const uint8_t* towerPowers,
                                   const uint8_t* expandedPowers) {
    const __m256i log = both(loadAligned(kGf16.accumulatorLog)), exp = both(loadAligned(kGf16.exp));
    const __m256i zero = _mm256_setzero_si256();
    const WideSquareTables square = wideSquareTables();
    __m256i values[8];
    for (auto& v : values) v = _mm256_set1_epi8(static_cast<char>(p[0]));
    WideHorner powers;  // beta^(j l) in lane l, as nibbles; j = 0 here
    wideStart(powers, expandedPowers, _mm256_set1_epi8(1));
    WideNibbles halfPowers[128];  // beta^(j l) for j <= degree / 2, to square
    WideNibbles terms[kChienPassTerms];
    uint8_t termLogs[kChienPassTerms];  // log to g of beta^(32 j) for each term
    const int32_t stepLog = kTowerLog.log[towerPowers[32]] % 255;  // of beta^32
    int32_t termLog = 0;
    for (int32_t first = 1; first <= degree; first += kChienPassTerms) {
        const int32_t last = degree < first + kChienPassTerms - 1 ? degree : first + kChienPassTerms - 1;
        int32_t count = 0;
        for (int32_t j = first; j <= last; ++j) {
            if (j == 1) {
                const __m256i beta = loadWide(towerPowers);  // beta^l itself
                powers.lo = lowNibblesWide(beta);
                powers.hi = highNibblesWide(beta);
            } else if (j % 2 == 1) {
                wideStep(powers, log, exp, zero);
            } else {
                const WideNibbles& h = halfPowers[j / 2];
                const __m256i lo = loadWide(h.lo), hi = loadWide(h.hi);
                powers.lo = _mm256_xor_si256(_mm256_shuffle_epi8(square.lowOfLow, lo),
                                             _mm256_shuffle_epi8(square.lowOfHigh, hi));
                powers.hi = _mm256_shuffle_epi8(square.highOfHigh, hi);
            }
            if (2 * j <= degree) {
                storeWide(halfPowers[j].lo, powers.lo);
                storeWide(halfPowers[j].hi, powers.hi);
            }
            termLog = termLog + stepLog >= 255 ? termLog + stepLog - 255 : termLog + stepLog;
            if (p[j] == 0) continue;
            const WideTables c = wideTables(p[j]);
            const __m256i term =
                _mm256_xor_si256(_mm256_shuffle_epi8(c.lo, powers.lo), _mm256_shuffle_epi8(c.hi, powers.hi));
            values[0] = _mm256_xor_si256(values[0], term);
            storeWide(terms[count].lo, lowNibblesWide(term));
            storeWide(terms[count].hi, highNibblesWide(term));
            termLogs[count++] = static_cast<uint8_t>(termLog);
        }
        for (int32_t t = 0; t < count; ++t) {
            const __m256i termLo = loadWide(terms[t].lo), termHi = loadWide(terms[t].hi);
            const uint16_t* offsets = kChienBlockOffsets.of[termLogs[t]];
            const auto* tables = reinterpret_cast<const uint8_t*>(kChienConstantsByLog.of);
#pragma GCC unroll 7
            for (int32_t a = 1; a < 8; ++a) {
                const uint8_t* constant = tables + offsets[a];
                const WideTables step = {both(loadAligned(constant)), both(loadAligned(constant + 16))};
                values[a] = _mm256_xor_si256(values[a], _mm256_xor_si256(_mm256_shuffle_epi8(step.lo, termLo),
                                                                         _mm256_shuffle_epi8(step.hi, termHi)));
            }
        }
    }
    for (int32_t a = 0; a < 8; ++a) storeWide(out + 32 * a, values[a]);
}

// Scalar: convertReversedScalar; two blocks per step, each 32-byte load
// reversed by an in-lane shuffle and a swap of its halves.
ZANDI_VECTOR_TARGET void convertReversedWide(uint8_t* dst, const uint8_t* src, int32_t n, const uint8_t* matrix) {
    const ConstantTables narrow = conversionTables(matrix);
    const WideTables t{both(narrow.lo), both(narrow.hi)};
    const __m128i reverse = loadAligned(kReversedHeadWindow);
    const __m256i reverseWide = both(reverse);
    const int32_t whole = n / 16;
    int32_t b = 0;
    for (; b + 2 <= whole; b += 2) {
        const __m256i v = _mm256_shuffle_epi8(loadWide(src + n - 32 - 16 * b), reverseWide);
        storeWide(dst + 16 * b, mulByWideTables(t, _mm256_permute4x64_epi64(v, 0x4E)));
    }
    if (b < whole) storeAligned(dst + 16 * b, mulByTables(narrow, _mm_shuffle_epi8(loadAny(src + n - 16 - 16 * b), reverse)));
    if (n % 16 != 0) storeAligned(dst + 16 * whole, mulByTables(narrow, reversedHead(src, n)));
}

// Byte i of the result is byte i - 1 of the 64 bytes (low, high); byte 0
// is 0.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i lowShiftedUp(__m256i low) {
    return _mm256_alignr_epi8(low, _mm256_permute2x128_si256(low, low, 0x08), 15);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i highShiftedUp(__m256i high, __m256i low) {
    return _mm256_alignr_epi8(high, _mm256_permute2x128_si256(high, low, 0x03), 15);
}

// Scalar: mulLinearsScalar. Up to four blocks stay in two registers for
// all the factors, each factor one shift by a byte and one product: lanes
// past the blocks of the current degree hold zeros and keep them, and
// lanes past the blocks of cap + 1 are neither read nor stored. Longer
// polynomials take one mulLinear per factor.
ZANDI_VECTOR_TARGET int32_t mulLinearsWide(uint8_t* p, int32_t degree, const uint8_t* w, int32_t count,
                                           int32_t cap) {
    const int32_t blocks = kernelBlocks(cap + 1);
    if (blocks > 4) return mulLinears(p, degree, w, count, cap);
    __m256i low = blocks == 1 ? _mm256_zextsi128_si256(loadAligned(p)) : loadWide(p);
    if (blocks <= 2) {
        for (int32_t i = 0; i < count; ++i)
            low = _mm256_xor_si256(low, mulByWideTables(wideTables(w[i]), lowShiftedUp(low)));
    } else {
        __m256i high = blocks == 3 ? _mm256_zextsi128_si256(loadAligned(p + 32)) : loadWide(p + 32);
        for (int32_t i = 0; i < count; ++i) {
            const WideTables t = wideTables(w[i]);
            const __m256i shiftedHigh = highShiftedUp(high, low);
            low = _mm256_xor_si256(low, mulByWideTables(t, lowShiftedUp(low)));
            high = _mm256_xor_si256(high, mulByWideTables(t, shiftedHigh));
        }
        if (blocks == 3) storeAligned(p + 32, _mm256_castsi256_si128(high));
        else storeWide(p + 32, high);
    }
    if (blocks == 1) storeAligned(p, _mm256_castsi256_si128(low));
    else storeWide(p, low);
    if (count == 0) return degree;
    return degree + count > cap ? cap : degree + count;
}

// Scalar: zeroPowersScalar; the zero marks 32 values per compare.
ZANDI_VECTOR_TARGET int32_t zeroPowersWide(uint8_t* powers, const uint8_t* values) {
    alignas(32) uint32_t marks[8];
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t b = 0; b < 8; ++b)
        marks[b] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(loadWide(values + 32 * b), zero)));
    marks[0] &= ~1u;  // beta^0 = 1 is not a position
    return powersFromZeroMarks(powers, reinterpret_cast<const uint8_t*>(marks));
}


}  // namespace

// The kernels the Gfni set uses unchanged (tower_avx2.hpp).
namespace shared {
void convert(uint8_t* dst, const uint8_t* src, int32_t len, const uint8_t* matrix) {
    convertWide(dst, src, len, matrix);
}
void mulC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) { mulCWide(dst, src, len, w); }
void polyMul(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen) {
    polyMulWide(dst, a, aLen, b, bLen);
}
void convertReversed(uint8_t* dst, const uint8_t* src, int32_t n, const uint8_t* matrix) {
    convertReversedWide(dst, src, n, matrix);
}
int32_t zeroPowers(uint8_t* powers, const uint8_t* values) { return zeroPowersWide(powers, values); }
int32_t mulLinears(uint8_t* p, int32_t degree, const uint8_t* w, int32_t count, int32_t cap) {
    return mulLinearsWide(p, degree, w, count, cap);
}
}  // namespace shared
}  // namespace avx2

const TowerKernels kAvx2Kernels = {avx2::convertWide, avx2::expand,      avx2::eval16,
                                   avx2::eval32Wide,  avx2::evalPairWide, avx2::mulCWide,    avx2::nibble::mulAddC,
                                   avx2::polyMulWide, avx2::syndromesWide, avx2::chienWide, avx2::mulLinear,
                                   avx2::convertReversedWide, avx2::zeroPowersWide,
                                   avx2::mulLinearsWide, avx2::nibble::linearStep, avx2::nibble::mulAddCExchange};

}  // namespace zandi
#endif
