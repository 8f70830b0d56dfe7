// SPDX-License-Identifier: Apache-2.0 OR MIT
// Element arithmetic over a field context's tables, shared by every part of
// the library so that everything multiplies the same way.
//
// Values are bytes. Only the low m bits of a value take part in a product,
// quotient, inverse or power (value & (q - 1)); a value whose low m bits are
// zero counts as 0 there. That keeps every table index inside the tables
// whatever bytes a caller stored, while sums stay plain exclusive or.
#pragma once

#include <cstdint>

#include "frame/records.hpp"

namespace zandi {

struct FieldView {
    const uint8_t* exp;  // exp[i] = alpha^i, i = 0..q-1 (exp[q-1] = 1)
    const uint8_t* log;  // log[a] for nonzero a; log[0] = 255 (never used)
    int32_t m;           // degree
    int32_t q;           // order 2^m
    int32_t n;           // q - 1, the multiplicative group order
    uint8_t mask;        // q - 1 as a byte mask
    uint8_t alpha;
    const GFRecord* record;

    explicit FieldView(const GFRecord* f)
        : exp(gfExpTable(f)),
          log(gfLogTable(f)),
          m(f->degree),
          q(f->order),
          n(f->order - 1),
          mask(static_cast<uint8_t>(f->order - 1)),
          alpha(f->primitiveElement),
          record(f) {}

    uint8_t reduce(uint32_t v) const { return static_cast<uint8_t>(v & mask); }

    // a * b: logarithms added, reduced once by n, exponent looked up.
    uint8_t mul(uint8_t a, uint8_t b) const {
        a &= mask;
        b &= mask;
        if (a == 0 || b == 0) return 0;
        int32_t s = log[a] + log[b];
        if (s > n) s -= n;
        return exp[s];
    }
    // a / b; 0 when a or b is 0 (callers test b first where it matters).
    uint8_t div(uint8_t a, uint8_t b) const {
        a &= mask;
        b &= mask;
        if (a == 0 || b == 0) return 0;
        int32_t t = log[a] - log[b] + n;
        if (t > n) t -= n;
        return exp[t];
    }
    // 1 / a; 0 for 0.
    uint8_t inv(uint8_t a) const {
        a &= mask;
        if (a == 0) return 0;
        return exp[n - log[a]];
    }
    // alpha^e for 0 <= e <= n.
    uint8_t expAt(int32_t e) const { return exp[e]; }
    // log of a nonzero element (0..n-1).
    int32_t logOf(uint8_t a) const { return log[a & mask]; }

    // Reduces e >= 0 modulo n with the Mersenne fold (2^m = 1 mod n); n >= 1.
    uint32_t fold(uint32_t e) const {
        const uint32_t nn = static_cast<uint32_t>(n);
        while (e >= nn) {
            e -= nn;
            e = (e & nn) + (e >> m);
        }
        return e;
    }

    // a^e for any 32-bit exponent; 0 for a = 0.
    uint8_t pow(uint8_t a, int32_t e) const {
        a &= mask;
        if (a == 0) return 0;
        int64_t ee = e;
        const int64_t nn = n;
        if (ee < 0) {
            int64_t k = (nn - ee - 1) / nn;
            ee += nn * k;
        }
        uint32_t r = static_cast<uint32_t>(ee);
        if (r >= static_cast<uint32_t>(n)) r = fold(r);
        if (r == 0) return 1;
        uint32_t p = static_cast<uint32_t>(log[a]) * r;
        if (p >= static_cast<uint32_t>(n)) p = fold(p);
        return exp[p];
    }
};

// Fills the exponent and logarithm tables of a context whose order, degree,
// polynomial and primitive element are set.
void fillFieldTables(GFRecord* f);

// The built-in context of GF(2) (x + 1, alpha = 2), constant data.
const GFRecord* binaryField();

// Row e (1..32) of the factor table: 1, the distinct prime factors of
// 2^e - 1 below it ascending, then 2^e - 1. Null and length 0 outside 1..32.
const uint32_t* factorTableRow(int32_t e, int32_t* length);

}  // namespace zandi
