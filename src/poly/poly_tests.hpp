// SPDX-License-Identifier: Apache-2.0 OR MIT
// Irreducibility and primitivity of a binary polynomial, on a PolyView.
// The exported tests and field initialisation all call these.
//
// f is read as a binary polynomial: coefficient i counts as its low bit
// (c[i] & 1), and every step computes over GF(2) in scratch polynomials
// from the core library's allocator. f is only read; its coefficients may
// lie anywhere (field initialisation passes the caller's array).
#pragma once

#include <cstdint>

#include "poly/poly_ops.hpp"
#include "zandi.h"

namespace zandi {

// Ben-Or test: for i = 1 .. floor(n/2), n = f.degree (recorded), is
// gcd(x^(q^i) - x, f) = 1, where q = 2^m and m is the degree of f's field?
// The modulus is f with its zero leading coefficients dropped; the number of
// stages follows the recorded degree.
// Writes 1 (every stage coprime) or 0 and returns StatusOk. For n < 2 the
// answer is 1 and no scratch memory is requested. Otherwise four blocks are
// requested (degrees n, n, 2n - 2, n - 1); if any is not obtained, or a size
// does not fit a 32-bit count, returns StatusNoMemory with the flag untouched.
Status polyIrreducible(const PolyView& f, int32_t* isIrreducible);

// Is f primitive over GF(2): irreducible, and x of order exactly 2^n - 1
// modulo f (n = f.degree, recorded)? knownIrreducible = 1 skips the
// irreducibility test; any other value runs that test first: its
// StatusNoMemory is returned unchanged (flag untouched) and its 0 is the
// answer. Then three blocks are requested (degrees n, max(n, 1), 2n); if one
// is not obtained, or a size does not fit a 32-bit count, the result is
// StatusNoMemory with the flag set to 1 (f passed the irreducibility step).
// The flag is written once, after f is read for the last time, so it may
// lie over f's coefficients. Degree 1 gives 0: x^N with N = 1 is x itself,
// left unreduced, which is not 1. A coefficient 0 at the recorded degree
// gives 0: f is not a polynomial of degree n.
Status polyPrimitive(const PolyView& f, int32_t knownIrreducible, int32_t* isPrimitive);

}  // namespace zandi
