// SPDX-License-Identifier: Apache-2.0 OR MIT
// The 30 fields GF(2^8) (one per irreducible binary polynomial of degree 8)
// with their conversions into the tower field and its power and logarithm
// tables, as constant data derived at compile time.
//
// For a field polynomial P with primitive element alpha (the one field
// initialisation picks), beta is the smallest tower-field root of alpha's
// minimal polynomial, and phi(alpha^i) = beta^i is the isomorphism used.
#pragma once

#include <cstdint>

namespace zandi {

// One entry; every table starts on a 16-byte boundary (aligned vector loads).
struct alignas(16) KnownField {
    uint32_t polynomial;  // bit mask with the x^8 term
    uint32_t elements;    // bits 0-7: alpha, bits 8-15: beta
    uint8_t reserved[8];
    // Row j (16 identical bytes): phi(2^j), the tower image of bit j.
    uint8_t toTowerMatrix[128];
    // Row j (16 identical bytes): phi^-1(2^j), the field element of bit j.
    uint8_t fromTowerMatrix[128];
    // Row j (16 identical bytes): phi(2^j)^16, so that converting a field
    // element with it gives the 16th power of its tower image (x -> x^16
    // is linear over GF(2)).
    uint8_t toTowerSixteenthMatrix[128];
    uint8_t towerExp[256];  // beta^i, towerExp[255] = 1
    uint8_t towerLog[256];  // towerLog[beta^i] = i (0..254), towerLog[0] = 0xFF
};
static_assert(sizeof(KnownField) % 16 == 0, "entries must keep their tables aligned");

constexpr int32_t kKnownFieldCount = 30;

// Entry `index` in table order: the 14 irreducible polynomials for which x is
// not primitive, ascending, then the 16 primitive ones, ascending. Null when
// index is outside 0..29.
const KnownField* knownFieldAt(int32_t index);

// Index of the first entry whose polynomial equals `polynomial`, or -1.
int32_t findKnownField(uint32_t polynomial);

}  // namespace zandi
