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

// Both rows by doubling: row[2^b + i] = row[i] ^ c*x^b, so 16 entries cost
// 15 XORs and the eight doublings of c.
inline void prepareNibble(uint8_t red, uint8_t c, uint8_t* t) {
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

// The bit matrix from the eight products c*x^j (its columns): packed as
// byte j of a word they form the transposed matrix, so one 8x8 bit
// transposition (three delta swaps) gives row i in byte i, and a byte
// reversal puts it in byte 7 - i.
inline void prepareAffine(uint8_t red, uint8_t c, uint8_t* t) {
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
    for (unsigned i = 0; i < 8; ++i) t[7 - i] = uint8_t(w >> (8 * i));
}

}  // namespace
}  // namespace zandi::stripe
