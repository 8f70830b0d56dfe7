// SPDX-License-Identifier: Apache-2.0 OR MIT
// Gfni kernels: the AVX2 set with the syndromes, the Chien search and the
// evaluations done with the GFNI instructions (products by constants by
// gf2p8affineqb, products of two variables by gf2p8mulb in its field).
// The basis conversions, the products by one constant, the polynomial
// product, the loading of the word, the root list and the erasure factors
// are the AVX2 set's own kernels (avx2/tower_avx2.hpp). Built on x86 only,
// the whole file for AVX2 and GFNI (its object library's flags), and chosen
// only when the processor also reports GFNI.
#include "kernels/tower_kernels.hpp"

#if defined(ZANDI_HAVE_SSSE3)
#include <immintrin.h>

#include <cstring>

#include "kernels/avx2/tower_avx2.hpp"
#include "kernels/generic/root_list.hpp"
#include "kernels/generic/tower_arith.hpp"

#define ZANDI_VECTOR_TARGET

namespace zandi {
namespace gfni {
namespace {
// Of the 16-byte kernels only a few are used here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "kernels/generic/tower_vector_kernels.inl"
#include "kernels/generic/tower_wide_ops.inl"
#pragma GCC diagnostic pop

// The syndromes' block sums with the byte affine transform,
// one instruction per product by a constant in place of two nibble
// lookups, the received blocks taken whole (no nibble split); every
// product of two variables by gf2p8mulb in the field it computes in.

// Chains of block sums worked on side by side (two matrices each).
constexpr int32_t kGfniChains = 4;

// The affine matrix of w0 in the low half and of w1 in the high.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i affinePair(uint8_t w0, uint8_t w1) {
    return halves(_mm_set1_epi64x(static_cast<long long>(kTowerAffine.matrix[w0])),
                  _mm_set1_epi64x(static_cast<long long>(kTowerAffine.matrix[w1])));
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i mulAffine(__m256i matrix, __m256i v) {
    return _mm256_gf2p8affine_epi64_epi8(v, matrix, 0);
}

// v as computed, opaque to the compiler's reassociation of exclusive ors:
// a chain step acc * c ^ (t ^ u) must keep one exclusive or after the
// product on the chain, not two.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i asComputed(__m256i v) {
    __asm__("" : "+x"(v));
    return v;
}

// blockHornerWide with the products by the byte affine transform: the
// same chains, two blocks per step, acc <- acc * q^2 ^ (block 2k+1 * q ^
// block 2k).
template <int32_t kChains>
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void blockHornerGfni(__m256i* rows, const uint8_t* received,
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
                                      asComputed(_mm256_xor_si256(mulAffine(single[i], upper), lower)));
    }
    for (int32_t i = 0; i < kChains; ++i) rows[i] = acc[i];
}

// Products of two variables: both factors in the field of gf2p8mulb (the
// basis change of kGfniBasis, one affine transform per vector), one
// gf2p8mulb per product, and the result mapped back before it is stored,
// so every kernel's inputs and outputs stay in the tower basis.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i toGfni(__m256i v) {
    return _mm256_gf2p8affine_epi64_epi8(v, _mm256_set1_epi64x(static_cast<long long>(kGfniBasis.toGfni)), 0);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i fromGfni(__m256i v) {
    return _mm256_gf2p8affine_epi64_epi8(v, _mm256_set1_epi64x(static_cast<long long>(kGfniBasis.fromGfni)), 0);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i fromGfni(__m128i v) {
    return _mm_gf2p8affine_epi64_epi8(v, _mm_set1_epi64x(static_cast<long long>(kGfniBasis.fromGfni)), 0);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i mulGfni(__m256i a, __m256i b) {
    return _mm256_gf2p8mul_epi8(a, b);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i mulGfni(__m128i a, __m128i b) {
    return _mm_gf2p8mul_epi8(a, b);
}
// acc * x ^ u.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i hornerGfni(__m256i acc, __m256i x, __m256i u) {
    return _mm256_xor_si256(mulGfni(acc, x), u);
}

// The 16 points of an expanded block, in the field of gf2p8mulb: the
// logarithms of their nibbles (planes 0 and 1) looked up in the images of
// the GF(16) powers.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i gfniPoints(const uint8_t* points) {
    return _mm_xor_si128(_mm_shuffle_epi8(loadAligned(kGfniBasis.lowOfLog), loadAligned(points)),
                         _mm_shuffle_epi8(loadAligned(kGfniBasis.highOfLog), loadAligned(points + 16)));
}

// The shuffle that puts the first `rest` (0 .. 15) bytes of a block in
// order when they were loaded as two overlapping pieces of h bytes (h the
// largest of 8, 4, 2, 1 not above rest): the first h at bytes 0 .. h - 1,
// the last h at bytes 8 .. 8 + h - 1; lanes from rest on give 0.
struct alignas(16) PartialChunkShuffles {
    uint8_t of[16][16];
};

constexpr int32_t partialChunkPiece(int32_t rest) {
    return rest >= 8 ? 8 : rest >= 4 ? 4 : rest >= 2 ? 2 : 1;
}

constexpr PartialChunkShuffles makePartialChunkShuffles() {
    PartialChunkShuffles t{};
    for (int32_t rest = 0; rest < 16; ++rest) {
        const int32_t h = partialChunkPiece(rest);
        for (int32_t i = 0; i < 16; ++i)
            t.of[rest][i] = static_cast<uint8_t>(i >= rest ? 0x80 : i < h ? i : 8 + i - (rest - h));
    }
    return t;
}

constexpr PartialChunkShuffles kPartialChunkShuffles = makePartialChunkShuffles();

// A piece of sizeof(T) bytes at p and one at last, zero-extended.
template <typename T>
ZANDI_KERNEL_INLINE void loadEnds(const uint8_t* p, const uint8_t* last, uint64_t& first, uint64_t& second) {
    T a, b;
    std::memcpy(&a, p, sizeof(T));
    std::memcpy(&b, last, sizeof(T));
    first = a;
    second = b;
}

// Bytes p[0 .. rest) in lanes 0 .. rest - 1, 0 above, for rest < 16: two
// loads inside the bytes and one shuffle (a copy through a stack buffer
// would stall the reload on the store).
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i partialChunk(const uint8_t* p, int32_t rest) {
    if (rest <= 0) return _mm_setzero_si128();
    const int32_t h = partialChunkPiece(rest);
    const uint8_t* last = p + rest - h;
    uint64_t first = 0, second = 0;
    if (h == 8) {
        loadEnds<uint64_t>(p, last, first, second);
    } else if (h == 4) {
        loadEnds<uint32_t>(p, last, first, second);
    } else if (h == 2) {
        loadEnds<uint16_t>(p, last, first, second);
    } else {
        first = second = p[0];
    }
    const __m128i pieces = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    return _mm_shuffle_epi8(pieces, loadAligned(kPartialChunkShuffles.of[rest]));
}

// Coefficients 16 c .. 16 c + 15 of a polynomial with `count` of them, 0
// from count on; reads only coefficients below count.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i coefficientChunk(const uint8_t* p, int32_t count, int32_t c) {
    const int32_t rest = count - 16 * c;
    if (rest >= 16) return loadAny(p + 16 * c);
    return partialChunk(p + 16 * c, rest);
}

// The chunks of one polynomial in both halves, and of two polynomials side
// by side (p in the low half, q in the high), in the field of gf2p8mulb.
struct ChunksInBothHalves {
    const uint8_t* p;
    int32_t count;
    ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i operator()(int32_t c) const {
        return toGfni(both(coefficientChunk(p, count, c)));
    }
};
struct ChunkPairs {
    const uint8_t* p;
    int32_t pCount;
    const uint8_t* q;
    int32_t qCount;
    ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i operator()(int32_t c) const {
        return toGfni(halves(coefficientChunk(p, pCount, c), coefficientChunk(q, qCount, c)));
    }
};

// Lane-wise byte k of each 128-bit half of v (k in 0 .. 15 per half).
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i pickByte(__m256i v, __m256i k) {
    return _mm256_shuffle_epi8(v, k);
}

// The sum over l < 16 of theta^l V_l, the columns V_l of the block sums,
// is taken as four chains of three steps in theta^4 where one chain would
// take fifteen: C_r = sum over k of theta^(4k) V_(4k + r), then (C_0 +
// theta^2 C_2) + theta (C_1 + theta^2 C_3).

// For 32 points: rows as blockHornerGfni leaves them for points j (low
// half) and j + 16 (high), transposed into the 16 columns of 32 lanes.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes32Gfni(uint8_t* out, __m256i (&rows)[16],
                                                           const uint8_t* points) {
    transposeRoundsWide<16, 4>(rows);
    constexpr int32_t kRowOf[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const __m256i theta = halves(gfniPoints(points), gfniPoints(points + 64));
    const __m256i square = mulGfni(theta, theta), fourth = mulGfni(square, square);
    __m256i c[4];
    for (int32_t r = 0; r < 4; ++r) c[r] = toGfni(rows[kRowOf[12 + r]]);
#pragma GCC unroll 3
    for (int32_t k = 2; k >= 0; --k)
        for (int32_t r = 0; r < 4; ++r) c[r] = hornerGfni(c[r], fourth, toGfni(rows[kRowOf[4 * k + r]]));
    const __m256i even = hornerGfni(c[2], square, c[0]), odd = hornerGfni(c[3], square, c[1]);
    storeWide(out, fromGfni(hornerGfni(odd, theta, even)));
}

// For 16 points: pairs[j] holding the block sums of points j (low half)
// and j + 8 (high), turned into columns (V_2m | V_2m+1) by columnsOfPairs,
// so C_0, C_1 share one chain and C_2, C_3 another.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes16Gfni(uint8_t* out, const __m256i (&pairs)[8],
                                                           const uint8_t* points) {
    __m256i x[8];
    for (int32_t j = 0; j < 8; ++j) x[j] = toGfni(pairs[j]);
    __m256i columns[8];  // (V_2m | V_2m+1)
    columnsOfPairs(columns, x);
    const __m128i theta = gfniPoints(points);
    const __m128i square = mulGfni(theta, theta);
    const __m256i fourth = both(mulGfni(square, square));
    __m256i low = columns[6], high = columns[7];  // (C_0 | C_1), (C_2 | C_3)
#pragma GCC unroll 3
    for (int32_t k = 2; k >= 0; --k) {
        low = hornerGfni(low, fourth, columns[2 * k]);
        high = hornerGfni(high, fourth, columns[2 * k + 1]);
    }
    const __m256i h = hornerGfni(high, both(square), low);  // (E | O)
    const __m128i odd = _mm256_extracti128_si256(h, 1), even = _mm256_castsi256_si128(h);
    storeAny(out, fromGfni(_mm_xor_si128(mulGfni(odd, theta), even)));
}

// Scalar: out[j] = R(theta_j); the block sums by blockHornerGfni (products
// by the constants theta^16, theta^32), the rest in the field of gf2p8mulb.
ZANDI_VECTOR_TARGET void syndromesGfni(uint8_t* out, const uint8_t* received, const uint8_t* blockPowers,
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
        syndromes32Gfni(out + j, rows, roots + 4 * j);
    }
    if (j < count) {
        __m256i pairs[8];
        for (int32_t r = 0; r < 8; r += kGfniChains)
            blockHornerGfni<kGfniChains>(pairs + r, received, blockPowers + j + r, blockPowers + j + 8 + r,
                                         squares + j + r, squares + j + 8 + r);
        syndromes16Gfni(out + j, pairs, roots + 4 * j);
    }
}

// Horner split in even and odd coefficients, p(x) = E(x^2) + x O(x^2),
// for chains that would otherwise wait on each product: `even` and `odd`
// step in `square` = x^2 over the coefficient pairs (2k, 2k + 1) from the
// top down, taking coefficient 2k (2k + 1) from byte evenIndex (oddIndex)
// of each half of its 16-coefficient chunk. `chunk(c)` gives chunk c in
// the field of gf2p8mulb. The chains start at the top pair, so no product
// is spent on a zero accumulator.
template <typename Chunk>
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void evenOddChains(__m256i& even, __m256i& odd, __m256i square,
                                                         int32_t count, __m256i evenIndex, __m256i oddIndex,
                                                         Chunk chunk) {
    int32_t k = (count - 1) / 2;  // the top pair
    __m256i coefficients = chunk(k / 8);
    const __m256i pairStep = _mm256_set1_epi8(2);
    __m256i e = _mm256_add_epi8(evenIndex, _mm256_set1_epi8(static_cast<char>(2 * (k & 7))));
    __m256i o = _mm256_add_epi8(oddIndex, _mm256_set1_epi8(static_cast<char>(2 * (k & 7))));
    even = pickByte(coefficients, e);
    odd = pickByte(coefficients, o);
    for (--k; k >= 0; --k) {
        if ((k & 7) == 7) {
            coefficients = chunk(k / 8);
            e = _mm256_add_epi8(evenIndex, _mm256_set1_epi8(14));
            o = _mm256_add_epi8(oddIndex, _mm256_set1_epi8(14));
        } else {
            e = _mm256_sub_epi8(e, pairStep);
            o = _mm256_sub_epi8(o, pairStep);
        }
        even = hornerGfni(even, square, pickByte(coefficients, e));
        odd = hornerGfni(odd, square, pickByte(coefficients, o));
    }
}

// Scalar: eval16(outP, p, pCount, points) and eval16(outQ, q, qCount,
// points); p in the low half and q in the high of an even and an odd
// chain, the shorter polynomial led by zero coefficients.
ZANDI_VECTOR_TARGET void evalPairGfni(uint8_t* outP, const uint8_t* p, int32_t pCount, uint8_t* outQ,
                                    const uint8_t* q, int32_t qCount, const uint8_t* points) {
    const __m256i x = both(gfniPoints(points));
    const int32_t count = pCount > qCount ? pCount : qCount;
    __m256i even, odd;
    evenOddChains(even, odd, mulGfni(x, x), count, _mm256_setzero_si256(), _mm256_set1_epi8(1),
                  ChunkPairs{p, pCount, q, qCount});
    alignas(32) uint8_t out[32];
    storeWide(out, fromGfni(hornerGfni(odd, x, even)));
    std::memcpy(outP, out, 16);
    std::memcpy(outQ, out + 16, 16);
}

// Scalar: acc = coeffs[count - 1]; for i down to 0: acc = acc * P ^
// coeffs[i]; E in the low half of one chain and O in the high.
ZANDI_VECTOR_TARGET void eval16Gfni(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    const __m128i x = gfniPoints(points);
    __m256i chain, unused;  // both halves of one chain carry E and O; the second chain is dropped
    const __m256i index = halves(_mm_setzero_si128(), _mm_set1_epi8(1));
    evenOddChains(chain, unused, both(mulGfni(x, x)), count, index, index, ChunksInBothHalves{coeffs, count});
    const __m128i odd = _mm256_extracti128_si256(chain, 1), even = _mm256_castsi256_si128(chain);
    storeAny(out, fromGfni(_mm_xor_si128(mulGfni(odd, x), even)));
}

// Scalar: eval16(out, ..., points) and eval16(out + 16, ..., points + 64):
// the 32 points in an even and an odd chain.
ZANDI_VECTOR_TARGET void eval32Gfni(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    const __m256i x = halves(gfniPoints(points), gfniPoints(points + 64));
    __m256i even, odd;
    evenOddChains(even, odd, mulGfni(x, x), count, _mm256_setzero_si256(), _mm256_set1_epi8(1),
                  ChunksInBothHalves{coeffs, count});
    storeWide(out, fromGfni(hornerGfni(odd, x, even)));
}

// Scalar: out[i] = p(beta^i), i = 0 .. 255; Horner at all 256 points at
// once, eight independent 32-lane chains of one gf2p8mulb per step (the
// points beta^i mapped from towerPowers; expandedPowers is not needed).
ZANDI_VECTOR_TARGET void chienGfni(uint8_t* out, const uint8_t* p, int32_t degree, const uint8_t* towerPowers,
                                 const uint8_t* /*expandedPowers*/) {
    __m256i x[8], values[8];
    for (int32_t a = 0; a < 8; ++a) x[a] = toGfni(loadWide(towerPowers + 32 * a));
    const ChunksInBothHalves chunk{p, degree + 1};
    int32_t i = degree;
    __m256i coefficients = chunk(i / 16);
    __m256i index = _mm256_set1_epi8(static_cast<char>(i & 15));
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i top = pickByte(coefficients, index);
    for (auto& v : values) v = top;
    for (--i; i >= 0; --i) {
        if ((i & 15) == 15) {
            coefficients = chunk(i / 16);
            index = _mm256_set1_epi8(15);
        } else {
            index = _mm256_sub_epi8(index, one);
        }
        const __m256i u = pickByte(coefficients, index);
#pragma GCC unroll 8
        for (int32_t a = 0; a < 8; ++a) values[a] = hornerGfni(values[a], x[a], u);
    }
    for (int32_t a = 0; a < 8; ++a) storeWide(out + 32 * a, fromGfni(values[a]));
}

// The products by a constant of the Gfni set: the constant's 8x8 bit
// matrix, one byte affine transform each.
struct AffineProduct {
    __m256i matrix;
    ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET explicit AffineProduct(uint8_t w)
        : matrix(_mm256_set1_epi64x(static_cast<long long>(kTowerAffine.matrix[w]))) {}
    ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m256i wide(__m256i v) const { return mulAffine(matrix, v); }
    ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i narrow(__m128i v) const {
        return _mm_gf2p8affine_epi64_epi8(v, _mm256_castsi256_si128(matrix), 0);
    }
};

namespace affine {
using ConstantProduct = AffineProduct;
#define ZANDI_PRODUCT_TARGET ZANDI_VECTOR_TARGET
#include "kernels/generic/tower_constant_products.inl"
#undef ZANDI_PRODUCT_TARGET
}  // namespace affine

}  // namespace
}  // namespace gfni

const TowerKernels kGfniKernels = {avx2::shared::convert, gfni::expand,       gfni::eval16Gfni,
                                   gfni::eval32Gfni,      gfni::evalPairGfni, avx2::shared::mulC,
                                   gfni::affine::mulAddC, avx2::shared::polyMul, gfni::syndromesGfni,
                                   gfni::chienGfni,       gfni::mulLinear,    avx2::shared::convertReversed,
                                   avx2::shared::zeroPowers, avx2::shared::mulLinears, gfni::affine::linearStep,
                                   gfni::affine::mulAddCExchange};

}  // namespace zandi
#endif
