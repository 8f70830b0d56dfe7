// Scalar tower-field arithmetic over a known-field entry's power and
// logarithm tables, and the small polynomial helpers of the accelerated
// decoding path.
//
// Polynomials are byte arrays, coefficient i the coefficient of x^i, with a
// degree beside them. Kernels read and write whole 16-byte blocks, so each
// array is kept zero past its degree up to the end of the block the next
// kernel call reads; the functions below say where they rely on it.
#pragma once

#include <cstdint>
#include <cstring>

#include "tower/kernels.hpp"
#include "tower/known_fields.hpp"

namespace zandi {

struct TowerArith {
    const uint8_t* exp;  // beta^i, exp[255] = 1
    const uint8_t* log;  // log[beta^i] = i; log[0] unused

    explicit TowerArith(const KnownField& f) : exp(f.towerExp), log(f.towerLog) {}

    uint8_t mul(uint8_t a, uint8_t b) const {
        if (a == 0 || b == 0) return 0;
        int32_t s = log[a] + log[b];
        if (s > 255) s -= 255;
        return exp[s];
    }
    uint8_t div(uint8_t a, uint8_t b) const {  // b nonzero
        if (a == 0) return 0;
        int32_t d = log[a] - log[b];
        if (d < 0) d += 255;
        return exp[d];
    }
    uint8_t inv(uint8_t a) const { return exp[255 - log[a]]; }  // a nonzero
};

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

// p <- p(x) * prod (1 + X_e x) over the listed positions (X_e = beta^(n-1-p)),
// in list order, the degree growing by one per factor and capped at `cap`;
// above the cap only the coefficients up to `cap` are kept true (the bytes
// above it up to the block end become scratch). p must be 16-byte aligned
// and zero past its degree up to the end of block (cap) / 16.
void towerMulErasureFactors(const TowerKernels& k, const TowerArith& t, TowerPoly& p, const int32_t* list,
                            int32_t count, int32_t n, int32_t cap);

// p <- p', in place (only the odd powers survive, moved down one); degree
// normalised. Keeps p zero past its degree within the old degree's range.
void towerDerivative(TowerPoly& p);

}  // namespace zandi
