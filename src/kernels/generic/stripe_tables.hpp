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

constexpr size_t kWordStride = 8;
constexpr size_t kNibbleStride = 32;
constexpr size_t kAffineStride = 8;

// The largest matrix: a stripe has at most 255 shards.
constexpr int32_t kMaxDim = 255;
// Bytes per zero test block (kStripeZeroBlock).
constexpr size_t kZeroBlockBytes = 64;

inline uint8_t fieldMul(const uint8_t* exp, const uint8_t* log, uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) return 0;
    unsigned s = unsigned(log[a]) + unsigned(log[b]);
    if (s >= 255) s -= 255;
    return exp[s];
}

inline void prepareWord(const uint8_t* exp, const uint8_t* log, uint8_t c, uint8_t* t) {
    for (size_t i = 0; i < kWordStride; ++i) t[i] = 0;
    t[0] = c;
    t[1] = fieldMul(exp, log, 0x02, 0x80);  // x * x^7 = x^8 reduced
}

inline void prepareNibble(const uint8_t* exp, const uint8_t* log, uint8_t c, uint8_t* t) {
    for (unsigned i = 0; i < 16; ++i) {
        t[i] = fieldMul(exp, log, c, uint8_t(i));
        t[16 + i] = fieldMul(exp, log, c, uint8_t(i << 4));
    }
}

inline void prepareAffine(const uint8_t* exp, const uint8_t* log, uint8_t c, uint8_t* t) {
    uint8_t rows[8] = {};
    for (unsigned j = 0; j < 8; ++j) {
        const uint8_t image = fieldMul(exp, log, c, uint8_t(1u << j));  // column j
        for (unsigned i = 0; i < 8; ++i)
            if ((image >> i) & 1u) rows[i] = uint8_t(rows[i] | (1u << j));
    }
    // Little-endian 64-bit operand: byte 7 - i holds row i.
    for (unsigned i = 0; i < 8; ++i) t[7 - i] = rows[i];
}

}  // namespace zandi::stripe
