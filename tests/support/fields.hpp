// SPDX-License-Identifier: Apache-2.0 OR MIT
// Field contexts and brute-force references shared by the internal tests.
#pragma once

#include <cstdint>
#include <vector>

#include "zandi.h"

namespace testing_support {

// A field context in its own heap block (kept at one address).
class TestField {
public:
    TestField(int32_t degree, uint32_t polynomialMask);
    TestField(const TestField&) = delete;
    TestField& operator=(const TestField&) = delete;
    const GFContext_8u* get() const { return reinterpret_cast<const GFContext_8u*>(bytes_.data()); }
    operator const GFContext_8u*() const { return get(); }
    int32_t degree() const { return degree_; }
    int32_t order() const { return 1 << degree_; }
    uint32_t polynomial() const { return polynomial_; }
    uint8_t alpha() const;

private:
    std::vector<uint8_t> bytes_;
    int32_t degree_;
    uint32_t polynomial_;
};

// a * b modulo the binary polynomial `poly` of degree m, bit by bit.
uint32_t slowMul(uint32_t a, uint32_t b, uint32_t poly, int32_t m);
// Multiplicative order of a (nonzero) modulo poly by repeated products.
uint32_t slowOrder(uint32_t a, uint32_t poly, int32_t m);
// True when the binary polynomial (bit mask with the x^m term) has no factor
// of degree 1 .. m/2, by trial division.
bool slowIrreducible(uint32_t poly);
// Every irreducible binary polynomial of degree m, ascending.
std::vector<uint32_t> irreduciblePolynomials(int32_t m);
// A few fields of every degree for tests that loop over fields.
std::vector<uint32_t> sampleFieldPolynomials();

}  // namespace testing_support
