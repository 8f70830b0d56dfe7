// SPDX-License-Identifier: Apache-2.0 OR MIT
// Scalar tower-field arithmetic and the small polynomial helpers of the
// tower backend.
//
// Polynomials are byte arrays, coefficient i the coefficient of x^i, with a
// degree beside them. Kernels read and write whole 16-byte blocks, so each
// array is kept zero past its degree up to the end of the block the next
// kernel call reads; the functions below say where they rely on it.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/tower_kernels.hpp"
#include "tower/known_fields.hpp"
#include "kernels/generic/tower_arith.hpp"

namespace zandi {

// A known field's power and logarithm tables (to its beta): the erasure
// locators beta^e and Forney's exponents, which must agree with the
// caller's field.
struct TowerArith {
    const uint8_t* exp;  // beta^i, exp[255] = 1
    const uint8_t* log;  // log[beta^i] = i; log[0] unused

    explicit TowerArith(const KnownField& f) : exp(f.towerExp), log(f.towerLog) {}
};

// Products in the tower field itself (the same for every known field),
// without branches: a zero factor's logarithm sends the sum to the zero
// tail of the power table.
inline uint8_t towerProduct(uint8_t a, uint8_t b) {
    return kTowerLog.exp[kTowerLog.log[a] + kTowerLog.log[b]];
}
// a / b for nonzero b (0 for a = 0).
inline uint8_t towerQuotient(uint8_t a, uint8_t b) {
    return kTowerLog.exp[kTowerLog.log[a] + 255 - kTowerLog.log[b]];
}
// 1 / a for nonzero a.
inline uint8_t towerInverse(uint8_t a) {
    return kTowerLog.exp[255 - kTowerLog.log[a]];
}

struct TowerPoly {
    uint8_t* c;
    int32_t degree;
};

// Degree after dropping zero leading coefficients (0 for the zero polynomial).
inline int32_t towerTrueDegree(const uint8_t* c, int32_t degree) {
    while (degree > 0 && c[degree] == 0) --degree;
    return degree;
}

// Bytes a kernel touches for `len` elements: whole blocks, at least one.
inline size_t blockBytes(int32_t len) {
    return static_cast<size_t>(16 * kernelBlocks(len));
}

// dst[i] ^= src[i] for i < bytes (a multiple of 8), eight bytes at a time.
inline void xorBytes(uint8_t* dst, const uint8_t* src, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        a ^= b;
        std::memcpy(dst + i, &a, 8);
    }
}

// dst[i] = src[i] for i < bytes (a multiple of 16), a block at a time; for
// the short spans of the solvers, where a library call costs more.
inline void copyBytes(uint8_t* dst, const uint8_t* src, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 16) std::memcpy(dst + i, src + i, 16);
}

}  // namespace zandi
