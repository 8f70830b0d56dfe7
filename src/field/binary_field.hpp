// SPDX-License-Identifier: Apache-2.0 OR MIT
// Arithmetic modulo a binary field polynomial without tables: the product,
// the power and the choice of the primitive element, as constexpr
// functions, so that field initialisation (at run time) and the known-field
// table and the tower field (at compile time) share one definition.
//
// Elements are the low m bits of a value (bit i the coefficient of x^i);
// `poly` is the field polynomial's bit mask, with or without its x^m term.
#pragma once

#include <cstdint>

namespace zandi {

// a * b modulo poly, shift and add from b's top bit down.
constexpr uint32_t binaryFieldProduct(uint32_t a, uint32_t b, uint32_t poly, int32_t m) {
    const uint32_t low = (1u << m) - 1u;
    a &= low;
    b &= low;
    const uint32_t reduction = poly & low;
    const uint32_t top = 1u << (m - 1);
    uint32_t r = 0;
    for (int32_t bit = m - 1; bit >= 0; --bit) {
        const bool carry = (r & top) != 0;
        r = (r << 1) & low;
        if (carry) r ^= reduction;
        if ((b >> bit) & 1u) r ^= a;
    }
    return r;
}

// a^e modulo poly by squaring from e's top bit down; 0^e = 0 and a^0 = 1
// (for a != 0).
constexpr uint32_t binaryFieldPower(uint32_t a, uint32_t e, uint32_t poly, int32_t m) {
    a &= (1u << m) - 1u;
    if (a == 0) return 0;
    uint32_t r = 1;
    for (int32_t bit = 31; bit >= 0; --bit) {
        r = binaryFieldProduct(r, r, poly, m);
        if ((e >> bit) & 1u) r = binaryFieldProduct(r, a, poly, m);
    }
    return r;
}

// True when a^((2^m - 1) / d) != 1 for each of the `count` divisors d: with
// the distinct prime factors of 2^m - 1 among them, a nonzero a generates
// the multiplicative group (the divisor 2^m - 1 itself rejects 1).
constexpr bool passesOrderTest(uint32_t a, uint32_t poly, int32_t m, const uint32_t* divisors, int32_t count) {
    const uint32_t order = (1u << m) - 1u;
    for (int32_t i = 0; i < count; ++i)
        if (binaryFieldPower(a, order / divisors[i], poly, m) == 1) return false;
    return true;
}

// The primitive element fields are built with: 2 (x) when x is primitive,
// else the smallest element from 1 up that passes the order test; 2^m when
// none does (only for m = 1, where 1 equals its own first power).
constexpr uint32_t choosePrimitiveElement(bool xIsPrimitive, uint32_t poly, int32_t m, const uint32_t* divisors,
                                          int32_t count) {
    const uint32_t q = 1u << m;
    if (xIsPrimitive) return 2;
    for (uint32_t a = 1; a < q; ++a)
        if (passesOrderTest(a, poly, m, divisors, count)) return a;
    return q;
}

}  // namespace zandi
