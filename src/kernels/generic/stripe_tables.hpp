// SPDX-License-Identifier: Apache-2.0 OR MIT
// Table layouts of the stripe kernels, one per family of instructions.
// Every layout holds, per coefficient c, what its kernels need to multiply
// a byte x by c in the field's polynomial basis:
//  - word layout (scalar): c and the low byte of x^8 (the reduction), for
//    multiplying eight bytes at once by shifts and masks;
//  - nibble layout (shuffle sets): c*i and c*(i << 4) for i < 16, so that
//    c*x = lo[x & 15] ^ hi[x >> 4];
//  - affine layout (GFNI sets): the 8x8 bit matrix of x -> c*x as the
//    64-bit operand of the affine instruction (row i, giving bit i of the
//    product, in byte 7 - i; bit j of a row multiplies bit j of x).
#pragma once

#include <cstddef>
#include <cstdint>

// Full unrolling of a loop with a constant trip count, so that arrays of
// vectors indexed by it stay in registers.
#if defined(__clang__)
#define ZANDI_STRIPE_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define ZANDI_STRIPE_UNROLL _Pragma("GCC unroll 16")
#else
#define ZANDI_STRIPE_UNROLL
#endif

namespace zandi::stripe {
// Internal linkage: every set's source compiles these with its own
// instruction-set flags, so no copy may stand in for another at link time.
namespace {

constexpr size_t kWordStride = 8;
constexpr size_t kNibbleStride = 32;
constexpr size_t kAffineStride = 8;

// The largest matrix: a stripe has at most 255 shards.
constexpr int32_t kMaxDim = 255;
// Bytes per zero test block (kStripeZeroBlock).
constexpr size_t kZeroBlockBytes = 64;

// The smaller of two values, here rather than std::min so that no template
// is shared between sources built with different instruction sets.
template <class T>
inline T lesser(T a, T b) {
    return b < a ? b : a;
}

inline uint8_t fieldMul(const uint8_t* exp, const uint8_t* log, uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) return 0;
    unsigned s = unsigned(log[a]) + unsigned(log[b]);
    if (s >= 255) s -= 255;
    return exp[s];
}

// x^8 reduced by the field's polynomial: the one constant the preparations
// below need, computed once per matrix.
inline uint8_t reduction(const uint8_t* exp, const uint8_t* log) {
    return fieldMul(exp, log, 0x02, 0x80);  // x * x^7
}

// c * x in the polynomial basis: a shift, and the reduction when x^8 appears.
inline uint8_t timesX(uint8_t c, uint8_t red) {
    return uint8_t((c << 1) ^ ((c & 0x80u) ? red : 0u));
}

inline void prepareWord(uint8_t red, uint8_t c, uint8_t* t) {
    for (size_t i = 0; i < kWordStride; ++i) t[i] = 0;
    t[0] = c;
    t[1] = red;
}

// Every table is linear in its coefficient (the table of a ^ b is the XOR
// of the tables of a and b), so a matrix is prepared from the tables of the
// eight basis elements x^b: combined once per matrix into tables for every
// value of a nibble, after which a coefficient costs the XOR of two of them.

// Nibble layout: 16 + 16 product bytes per coefficient, as four words.
struct NibbleBasis {
    uint64_t lo[16][4];  // tables of the coefficients 0 .. 15
    uint64_t hi[16][4];  // tables of the coefficients (0 .. 15) << 4
};

// The table of c as bytes: c*i and c*(i << 4) for i < 16, by doubling
// (row[2^b + i] = row[i] ^ c*x^b).
inline void nibbleRows(uint8_t red, uint8_t c, uint8_t* t) {
    uint8_t power = c;
    for (unsigned half = 0; half < 2; ++half) {
        uint8_t* row = t + 16 * half;
        row[0] = 0;
        for (unsigned b = 0; b < 4; ++b) {
            const unsigned span = 1u << b;
            for (unsigned i = 0; i < span; ++i) row[span + i] = uint8_t(row[i] ^ power);
            power = timesX(power, red);
        }
    }
}

inline void loadWords(const uint8_t* bytes, uint64_t* words, unsigned count) {
    for (unsigned w = 0; w < count; ++w) {
        uint64_t v = 0;
        for (unsigned i = 0; i < 8; ++i) v |= uint64_t(bytes[8 * w + i]) << (8 * i);
        words[w] = v;
    }
}

inline void storeWords(const uint64_t* words, uint8_t* bytes, unsigned count) {
    for (unsigned w = 0; w < count; ++w)
        for (unsigned i = 0; i < 8; ++i) bytes[8 * w + i] = uint8_t(words[w] >> (8 * i));
}

inline void nibbleBasis(uint8_t red, NibbleBasis& b) {
    for (unsigned half = 0; half < 2; ++half) {
        uint64_t(*t)[4] = half == 0 ? b.lo : b.hi;
        for (unsigned w = 0; w < 4; ++w) t[0][w] = 0;
        for (unsigned bit = 0; bit < 4; ++bit) {
            uint8_t rows[kNibbleStride];
            nibbleRows(red, uint8_t(1u << (4 * half + bit)), rows);
            uint64_t words[4];
            loadWords(rows, words, 4);
            const unsigned span = 1u << bit;
            for (unsigned i = 0; i < span; ++i)
                for (unsigned w = 0; w < 4; ++w) t[span + i][w] = t[i][w] ^ words[w];
        }
    }
}

inline void prepareNibble(const NibbleBasis& b, uint8_t c, uint8_t* t) {
    uint64_t words[4];
    for (unsigned w = 0; w < 4; ++w) words[w] = b.lo[c & 15u][w] ^ b.hi[c >> 4][w];
    storeWords(words, t, 4);
}

// The affine operand of c: the eight products c*x^j (the matrix's columns)
// packed as byte j of a word form the transposed matrix, so one 8x8 bit
// transposition (three delta swaps) gives row i in byte i; the operand
// holds row i in byte 7 - i.
inline uint64_t affineOperand(uint8_t red, uint8_t c) {
    uint64_t w = 0;
    uint8_t image = c;
    for (unsigned j = 0; j < 8; ++j) {
        w |= uint64_t(image) << (8 * j);
        image = timesX(image, red);
    }
    uint64_t d = (w ^ (w >> 7)) & 0x00AA00AA00AA00AAull;
    w ^= d ^ (d << 7);
    d = (w ^ (w >> 14)) & 0x0000CCCC0000CCCCull;
    w ^= d ^ (d << 14);
    d = (w ^ (w >> 28)) & 0x00000000F0F0F0F0ull;
    w ^= d ^ (d << 28);
    uint64_t operand = 0;
    for (unsigned i = 0; i < 8; ++i) operand |= ((w >> (8 * i)) & 0xffu) << (8 * (7 - i));
    return operand;
}

// Affine layout: one word per coefficient, as little-endian bytes.
struct AffineBasis {
    uint64_t lo[16];
    uint64_t hi[16];
};

inline void affineBasis(uint8_t red, AffineBasis& b) {
    b.lo[0] = b.hi[0] = 0;
    for (unsigned bit = 0; bit < 4; ++bit) {
        const uint64_t l = affineOperand(red, uint8_t(1u << bit)), h = affineOperand(red, uint8_t(16u << bit));
        const unsigned span = 1u << bit;
        for (unsigned i = 0; i < span; ++i) {
            b.lo[span + i] = b.lo[i] ^ l;
            b.hi[span + i] = b.hi[i] ^ h;
        }
    }
}

inline void prepareAffine(const AffineBasis& b, uint8_t c, uint8_t* t) {
    const uint64_t w = b.lo[c & 15u] ^ b.hi[c >> 4];
    storeWords(&w, t, 1);
}

}  // namespace
}  // namespace zandi::stripe
