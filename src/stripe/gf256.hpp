// SPDX-License-Identifier: Apache-2.0 OR MIT
// Arithmetic in the context's own copy of the field's tables (degree 8):
// exp[i] = alpha^i for i = 0 .. 255 (exp[255] = 1), log[a] for a != 0.
#pragma once

#include <cstdint>

namespace zandi::stripe {

struct Gf256 {
    const uint8_t* exp;
    const uint8_t* log;

    uint8_t mul(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        int s = log[a] + log[b];
        if (s >= 255) s -= 255;
        return exp[s];
    }
    uint8_t inv(uint8_t a) const { return a == 0 ? 0 : exp[(255 - log[a]) % 255]; }

    // row[i] ^= f * src[i] for i < len.
    void addScaled(uint8_t* row, const uint8_t* src, uint8_t f, int32_t len) const {
        if (f == 0) return;
        const int lf = log[f];
        for (int32_t i = 0; i < len; ++i) {
            const uint8_t s = src[i];
            if (s == 0) continue;
            int e = lf + log[s];
            if (e >= 255) e -= 255;
            row[i] ^= exp[e];
        }
    }
    // row[i] = f * row[i].
    void scale(uint8_t* row, uint8_t f, int32_t len) const {
        for (int32_t i = 0; i < len; ++i) row[i] = mul(row[i], f);
    }
};

// Inverts the u x u matrix a (row-major, overwritten) into inv by
// Gauss–Jordan elimination with a pivot search. False when a is singular
// (which a square block of an MDS code's parity matrix never is).
bool invert(const Gf256& gf, uint8_t* a, uint8_t* inv, int32_t u);

}  // namespace zandi::stripe
