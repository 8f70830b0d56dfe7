// SSSE3 kernels: 16 bytes per step, GF(16) lookups with the byte shuffle
// (lanes whose index has the top bit set give 0). Only this file is built
// with -mssse3, and only on x86. Each kernel shows the scalar loop of
// tower_scalar.cpp that it implements.
#include <tmmintrin.h>

#include "tower/kernels.hpp"
#include "tower/tower_arith.hpp"

namespace zandi {
namespace {

ZANDI_KERNEL_INLINE __m128i loadAligned(const uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
ZANDI_KERNEL_INLINE __m128i loadAny(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
ZANDI_KERNEL_INLINE void storeAligned(uint8_t* p, __m128i v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}
ZANDI_KERNEL_INLINE void storeAny(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

ZANDI_KERNEL_INLINE __m128i nibbleMask() {
    return loadAligned(kGf16.nibbleMask);
}
ZANDI_KERNEL_INLINE __m128i lowNibbles(__m128i v) {
    return _mm_and_si128(v, nibbleMask());
}
ZANDI_KERNEL_INLINE __m128i highNibbles(__m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 4), nibbleMask());
}

// exp of a logarithm sum per lane: sums above 14 wrap by 15; a sum with the
// top bit set (a zero factor) gives 0 through the shuffle.
// Scalar: s > 14 ? exp[s - 15] : (s & 0x80 ? 0 : exp[s]).
ZANDI_KERNEL_INLINE __m128i expOfLogSum(__m128i expTable, __m128i s) {
    const __m128i wrap = _mm_cmpgt_epi8(s, _mm_set1_epi8(14));
    s = _mm_sub_epi8(s, _mm_and_si128(wrap, _mm_set1_epi8(15)));
    return _mm_shuffle_epi8(expTable, s);
}

// The two shuffle tables of a constant w: w*v = lo[v & 15] ^ hi[v >> 4].
struct ConstantTables {
    __m128i lo;
    __m128i hi;
};

ZANDI_KERNEL_INLINE ConstantTables constantTables(uint8_t w) {
    const uint8_t wl = w & 15u, wh = w >> 4;
    const __m128i rowLo = loadAligned(kGf16.mul[wl]);
    const __m128i rowHi = loadAligned(kGf16.mul[wh]);
    const __m128i rowNine = loadAligned(kGf16.mul[kGf16.mul[kTowerY2Constant][wh]]);
    const __m128i rowSum = loadAligned(kGf16.mul[wl ^ wh]);
    // Row entries are below 16, so a 16-bit shift moves no bits across bytes.
    return {_mm_or_si128(rowLo, _mm_slli_epi16(rowHi, 4)), _mm_or_si128(rowNine, _mm_slli_epi16(rowSum, 4))};
}

ZANDI_KERNEL_INLINE __m128i mulByTables(const ConstantTables& t, __m128i v) {
    return _mm_xor_si128(_mm_shuffle_epi8(t.lo, lowNibbles(v)), _mm_shuffle_epi8(t.hi, highNibbles(v)));
}

// Scalar: dst[i] = lo[src[i] & 15] ^ hi[src[i] >> 4], the nibble tables
// of the matrix.
void convertSsse3(uint8_t* dst, const uint8_t* src, int32_t len, const uint8_t* matrix) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    for (int32_t bit = 0; bit < 4; ++bit) {
        const __m128i b = _mm_set1_epi8(static_cast<char>(1 << bit));
        const __m128i has = _mm_cmpeq_epi8(_mm_and_si128(index, b), b);
        lo = _mm_xor_si128(lo, _mm_and_si128(has, loadAligned(matrix + 16 * bit)));
        hi = _mm_xor_si128(hi, _mm_and_si128(has, loadAligned(matrix + 16 * (bit + 4))));
    }
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        const __m128i v = loadAligned(src + 16 * b);
        storeAligned(dst + 16 * b, _mm_xor_si128(_mm_shuffle_epi8(lo, lowNibbles(v)),
                                                 _mm_shuffle_epi8(hi, highNibbles(v))));
    }
}

// Scalar: out = log[lo], log[hi], log[9*hi], log[lo ^ hi], per block.
void expandSsse3(uint8_t* dst, const uint8_t* src, int32_t len) {
    const __m128i log = loadAligned(kGf16.log);
    const __m128i nine = loadAligned(kGf16.mul[kTowerY2Constant]);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        const __m128i v = loadAligned(src + 16 * b);  // read before any write
        const __m128i lo = lowNibbles(v), hi = highNibbles(v);
        uint8_t* out = dst + 64 * b;
        storeAligned(out, _mm_shuffle_epi8(log, lo));
        storeAligned(out + 16, _mm_shuffle_epi8(log, hi));
        storeAligned(out + 32, _mm_shuffle_epi8(log, _mm_shuffle_epi8(nine, hi)));
        storeAligned(out + 48, _mm_shuffle_epi8(log, _mm_xor_si128(lo, hi)));
    }
}

// Scalar: acc = coeffs[count - 1]; for i down to 0: acc = acc * P ^ coeffs[i],
// with the product from the point's four logarithm planes.
void eval16Ssse3(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    const __m128i log = loadAligned(kGf16.log);
    const __m128i exp = loadAligned(kGf16.exp);
    const __m128i plane0 = loadAligned(points), plane1 = loadAligned(points + 16);
    const __m128i plane2 = loadAligned(points + 32), plane3 = loadAligned(points + 48);
    const uint8_t top = coeffs[count - 1];
    __m128i lo = _mm_set1_epi8(static_cast<char>(top & 15u));
    __m128i hi = _mm_set1_epi8(static_cast<char>(top >> 4));
    for (int32_t i = count - 2; i >= 0; --i) {
        const __m128i laLo = _mm_shuffle_epi8(log, lo), laHi = _mm_shuffle_epi8(log, hi);
        const __m128i uLo = _mm_set1_epi8(static_cast<char>(coeffs[i] & 15u));
        const __m128i uHi = _mm_set1_epi8(static_cast<char>(coeffs[i] >> 4));
        lo = _mm_xor_si128(_mm_xor_si128(expOfLogSum(exp, _mm_add_epi8(laLo, plane0)),
                                         expOfLogSum(exp, _mm_add_epi8(laHi, plane2))),
                           uLo);
        hi = _mm_xor_si128(_mm_xor_si128(expOfLogSum(exp, _mm_add_epi8(laLo, plane1)),
                                         expOfLogSum(exp, _mm_add_epi8(laHi, plane3))),
                           uHi);
    }
    storeAny(out, _mm_or_si128(_mm_slli_epi16(hi, 4), lo));
}

// Scalar: dst[i] = w * src[i].
void mulCSsse3(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) storeAny(dst + 16 * b, mulByTables(t, loadAny(src + 16 * b)));
}

// Scalar: dst[i] ^= w * src[i].
void mulAddCSsse3(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t* d = dst + 16 * b;
        storeAny(d, _mm_xor_si128(loadAny(d), mulByTables(t, loadAny(src + 16 * b))));
    }
}

// Scalar: dst = 0; for each nonzero b[j]: dst + j ^= b[j] * a.
void polyMulSsse3(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen) {
    const int32_t zeroBlocks = kernelBlocks(aLen + bLen - 1);
    for (int32_t i = 0; i < zeroBlocks; ++i) storeAny(dst + 16 * i, _mm_setzero_si128());
    for (int32_t j = 0; j < bLen; ++j)
        if (b[j] != 0) mulAddCSsse3(dst + j, a, aLen, b[j]);
}

// Scalar: p[i] ^= w * p[i - 1] (entry values), blocks upward.
void mulLinearSsse3(uint8_t* p, int32_t d, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t blocks = kernelBlocks(d + 1);
    __m128i previous = _mm_setzero_si128();
    for (int32_t b = 0; b < blocks; ++b) {
        const __m128i current = loadAligned(p + 16 * b);
        // Lane i: p[16b + i - 1], the last lane of the previous block first.
        const __m128i shifted = _mm_alignr_epi8(current, previous, 15);
        storeAligned(p + 16 * b, _mm_xor_si128(current, mulByTables(t, shifted)));
        previous = current;
    }
}

}  // namespace

const TowerKernels kSsse3Kernels = {convertSsse3, expandSsse3,  eval16Ssse3,   mulCSsse3,
                                    mulAddCSsse3, polyMulSsse3, mulLinearSsse3};

}  // namespace zandi
