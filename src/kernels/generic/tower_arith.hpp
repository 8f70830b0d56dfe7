// SPDX-License-Identifier: Apache-2.0 OR MIT
// Arithmetic of the tower field GF((2^4)^2) and of its base field GF(16),
// plus the constant GF(16) tables that the vector kernels shuffle with.
//
// GF(16) = GF(2)[z]/(z^4 + z + 1), a nibble holding z^0..z^3 in bits 0..3.
// The tower field is GF(16)[y]/(y^2 + y + 9): a byte t stands for
// hi(t)*y + lo(t). Everything here is constexpr so that the known-field
// table can be derived at compile time from the same definitions.
#pragma once

#include <cstdint>

#include "field/binary_field.hpp"

namespace zandi {

// The GF(16) constant 9 = z^3 + 1 in y^2 = y + 9.
constexpr uint8_t kTowerY2Constant = 9;
// Logarithm marker for 0 in the kernels' tables: adding any logarithm
// (0..14) or the marker itself keeps the byte's top bit set, which a byte
// shuffle turns into 0.
constexpr uint8_t kGf16LogZero = 0xC0;
// The marker for 0 in the logarithms of an evaluation's accumulator. A sum
// s = accumulator log + point log is wrapped by 15 as min(s, s - 15)
// (bytes); with 0xD0 here and 0xC0 in the points, every sum with a zero
// factor (0xC0..0xCE, 0xD0..0xDE, 0x90) keeps its top bit through that
// wrap, and every other sum (0..28) lands in 0..14.
constexpr uint8_t kGf16AccumulatorLogZero = 0xD0;

// a * b in GF(16) (low nibbles of a and b).
constexpr uint8_t gf16Mul(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(binaryFieldProduct(a, b, 0x13, 4));  // z^4 = z + 1
}

// The GF(16) tables of the kernels, each 16 bytes on a 16-byte boundary.
struct alignas(16) Gf16Tables {
    uint8_t log[16];             // log[v] = i with z^i = v; log[0] = kGf16LogZero
    uint8_t exp[16];             // exp[i] = z^i, exp[15] = 1
    uint8_t mul[16][16];         // mul[r][j] = r * j
    uint8_t nibbleMask[16];      // sixteen 0x0F bytes
    uint8_t accumulatorLog[16];  // log, with kGf16AccumulatorLogZero for 0
};

constexpr Gf16Tables makeGf16Tables() {
    Gf16Tables t{};
    uint8_t power = 1;
    for (int32_t i = 0; i < 16; ++i) {
        t.exp[i] = power;
        power = gf16Mul(power, 2);
    }
    t.log[0] = kGf16LogZero;
    for (int32_t i = 0; i < 15; ++i) t.log[t.exp[i]] = static_cast<uint8_t>(i);
    for (int32_t r = 0; r < 16; ++r)
        for (int32_t j = 0; j < 16; ++j)
            t.mul[r][j] = gf16Mul(static_cast<uint8_t>(r), static_cast<uint8_t>(j));
    for (auto& b : t.nibbleMask) b = 0x0F;
    for (int32_t v = 0; v < 16; ++v) t.accumulatorLog[v] = v == 0 ? kGf16AccumulatorLogZero : t.log[v];
    return t;
}

inline constexpr Gf16Tables kGf16 = makeGf16Tables();

// a * b in the tower field, with the GF(16) products from the table:
// (ah*y + al)(bh*y + bl) = (al*bh + ah*bl + ah*bh)*y + (al*bl + 9*ah*bh).
constexpr uint8_t towerMul(uint8_t a, uint8_t b) {
    const uint8_t al = a & 15u, ah = a >> 4, bl = b & 15u, bh = b >> 4;
    const uint8_t hh = kGf16.mul[ah][bh];
    const uint8_t lo = kGf16.mul[al][bl] ^ kGf16.mul[kTowerY2Constant][hh];
    const uint8_t hi = kGf16.mul[al][bh] ^ kGf16.mul[ah][bl] ^ hh;
    return static_cast<uint8_t>((hi << 4) | lo);
}

// The two shuffle tables of every tower constant w, for products by a
// constant: w*v = lo[v & 15] ^ hi[v >> 4], lo[j] = w*j and hi[j] = w*(j y)
// (8 KiB of constant data; a kernel loads a constant's pair instead of
// assembling it from GF(16) rows).
struct alignas(16) TowerConstantTables {
    uint8_t lo[16];
    uint8_t hi[16];
};

constexpr TowerConstantTables makeTowerConstantTables(uint8_t w) {
    TowerConstantTables t{};
    for (uint32_t j = 0; j < 16; ++j) {
        t.lo[j] = towerMul(w, static_cast<uint8_t>(j));
        t.hi[j] = towerMul(w, static_cast<uint8_t>(j << 4));
    }
    return t;
}

struct TowerConstantTableSet {
    TowerConstantTables of[256];
};

constexpr TowerConstantTableSet makeTowerConstantTableSet() {
    TowerConstantTableSet s{};
    for (uint32_t w = 0; w < 256; ++w) s.of[w] = makeTowerConstantTables(static_cast<uint8_t>(w));
    return s;
}

inline constexpr TowerConstantTableSet kTowerConstants = makeTowerConstantTableSet();

// The shuffle tables of squaring, which is linear over GF(2):
// v^2 = lo[v & 15] ^ hi[v >> 4].
constexpr TowerConstantTables makeTowerSquareTables() {
    TowerConstantTables t{};
    for (uint32_t j = 0; j < 16; ++j) {
        t.lo[j] = towerMul(static_cast<uint8_t>(j), static_cast<uint8_t>(j));
        t.hi[j] = towerMul(static_cast<uint8_t>(j << 4), static_cast<uint8_t>(j << 4));
    }
    return t;
}

inline constexpr TowerConstantTables kTowerSquare = makeTowerSquareTables();

// The 8x8 bit matrix of the product by every tower constant w, in the
// layout of the byte affine transform (gf2p8affineqb): byte 7 - i of
// matrix[w] selects the input bits whose images under v -> w*v have bit i
// set, so that bit i of w*v is the parity of (byte 7 - i) & v. The product
// is linear over GF(2), so the matrix is built from the images of the eight
// single bits (2 KiB of constant data).
struct alignas(16) TowerAffineMatrices {
    uint64_t matrix[256];
};

// The matrix, in that layout, of the GF(2)-linear byte map that sends bit
// j to images[j].
constexpr uint64_t affineMatrixOf(const uint8_t (&images)[8]) {
    uint64_t bits = 0;
    for (uint32_t j = 0; j < 8; ++j)
        for (uint32_t i = 0; i < 8; ++i)
            if (images[j] & (1u << i)) bits |= uint64_t{1} << (8 * (7 - i) + j);
    return bits;
}

constexpr TowerAffineMatrices makeTowerAffineMatrices() {
    TowerAffineMatrices m{};
    for (uint32_t w = 0; w < 256; ++w) {
        uint8_t images[8] = {};
        for (uint32_t j = 0; j < 8; ++j) images[j] = towerMul(static_cast<uint8_t>(w), static_cast<uint8_t>(1u << j));
        m.matrix[w] = affineMatrixOf(images);
    }
    return m;
}

inline constexpr TowerAffineMatrices kTowerAffine = makeTowerAffineMatrices();

// The field whose products gf2p8mulb computes: GF(2)[x]/(x^8 + x^4 + x^3 +
// x + 1), a byte holding x^0..x^7 in bits 0..7.
constexpr uint32_t kGfniPolynomial = 0x11B;

// The isomorphism between the tower field and that field, for kernels that
// multiply two variables with one gf2p8mulb: map both factors there, multiply,
// map back. x corresponds to r, the smallest tower element with r^8 + r^4 +
// r^3 + r + 1 = 0, so the byte with bits v_j stands for the tower element
// sum of v_j r^j (fromGfni); toGfni is its inverse. Both are GF(2)-linear,
// given as affine matrices (layout of kTowerAffine). lowOfLog and highOfLog
// map a nibble's GF(16) logarithm (as the expanded planes 0 and 1 hold it;
// kGf16LogZero shuffles to 0) straight to the image of that low or high
// nibble, so a point is rebuilt from its expanded block in the other field
// with two shuffles and an exclusive or.
struct alignas(16) GfniBasis {
    uint8_t lowOfLog[16];   // toGfni(z^i), z^i as the low nibble
    uint8_t highOfLog[16];  // toGfni(z^i y), z^i as the high nibble
    uint64_t toGfni;
    uint64_t fromGfni;
};

constexpr GfniBasis makeGfniBasis() {
    uint8_t root = 0;
    for (uint32_t r = 2; r < 256 && root == 0; ++r) {
        const auto x = static_cast<uint8_t>(r);
        const uint8_t x2 = towerMul(x, x), x3 = towerMul(x2, x), x4 = towerMul(x2, x2), x8 = towerMul(x4, x4);
        if ((x8 ^ x4 ^ x3 ^ x ^ 1) == 0) root = x;
    }
    uint8_t fromImages[8] = {};
    uint8_t power = 1;
    for (auto& image : fromImages) {
        image = power;
        power = towerMul(power, root);
    }
    uint8_t to[256] = {};
    for (uint32_t v = 0; v < 256; ++v) {
        uint8_t image = 0;
        for (uint32_t j = 0; j < 8; ++j)
            if (v & (1u << j)) image ^= fromImages[j];
        to[image] = static_cast<uint8_t>(v);
    }
    uint8_t toImages[8] = {};
    for (uint32_t j = 0; j < 8; ++j) toImages[j] = to[1u << j];
    GfniBasis b{};
    b.toGfni = affineMatrixOf(toImages);
    b.fromGfni = affineMatrixOf(fromImages);
    for (uint32_t i = 0; i < 16; ++i) {
        b.lowOfLog[i] = to[kGf16.exp[i]];
        b.highOfLog[i] = to[kGf16.exp[i] << 4];
    }
    return b;
}

inline constexpr GfniBasis kGfniBasis = makeGfniBasis();

// Logarithms of the tower field to a fixed generator (the smallest
// primitive element), independent of any caller's field, for scalar
// products without branches: a*b = exp[log[a] + log[b]], where log[0] =
// 511 sends every sum with a zero factor to the zero tail of exp.
struct TowerLogTables {
    uint16_t log[256];
    uint8_t exp[1024];  // exp[i] = g^(i mod 255) for i < 510, 0 from 510 on
};

constexpr TowerLogTables makeTowerLogTables() {
    TowerLogTables t{};
    for (uint32_t g = 2; g < 256; ++g) {
        uint8_t power = 1;
        int32_t order = 0;
        do {
            power = towerMul(power, static_cast<uint8_t>(g));
            ++order;
        } while (power != 1);
        if (order != 255) continue;
        power = 1;
        for (int32_t i = 0; i < 510; ++i) {
            t.exp[i] = power;
            if (i < 255) t.log[power] = static_cast<uint16_t>(i);
            power = towerMul(power, static_cast<uint8_t>(g));
        }
        t.log[0] = 511;
        return t;
    }
    return t;
}

inline constexpr TowerLogTables kTowerLog = makeTowerLogTables();

}  // namespace zandi
