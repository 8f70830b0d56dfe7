// SPDX-License-Identifier: Apache-2.0 OR MIT
// Log-domain arithmetic for the decoding stages' inner loops.
//
// A table product a * b costs two logarithm lookups, a sum, a reduction and
// an exponent lookup. When one factor is fixed across a loop its logarithm is
// taken once; when the points of an evaluation are powers of alpha the
// exponents step by a constant, so each term is an index sum and one
// exponent lookup, with no table lookup in the loop-carried chain. The
// results are the same elements that FieldView::mul and Horner evaluation give.
//
// Exponents are kept in 0 .. n - 1 (n = q - 1) and a sum of two of them is
// reduced by one subtraction, so every exponent-table index stays below n.
#pragma once

#include <cstdint>

#include "field/gf.hpp"

namespace zandi {

// The tables and constants of a field, copied into a local so that loops
// which store into coefficient arrays keep them in registers (a store
// through a byte pointer could otherwise alias the FieldView they came from).
struct LogTables {
    const uint8_t* exp;
    const uint8_t* log;
    int32_t n;
    uint8_t mask;

    explicit LogTables(const FieldView& f) : exp(f.exp), log(f.log), n(f.n), mask(f.mask) {}

    // (a + b) mod n for a, b in 0 .. n - 1.
    int32_t add(int32_t a, int32_t b) const {
        const int32_t s = a + b;
        return s >= n ? s - n : s;
    }

    // a * alpha^logB for logB in 0 .. n - 1; 0 when a's low m bits are 0.
    uint8_t mulByPower(uint8_t a, int32_t logB) const {
        a &= mask;
        return a == 0 ? 0 : exp[add(log[a], logB)];
    }
};

}  // namespace zandi
