// SPDX-License-Identifier: Apache-2.0 OR MIT
// Field initialisation from a caller's binary polynomial: validation, the
// irreducibility and primitivity tests, the choice of the primitive element
// and the table fill.
#include "field/binary_field.hpp"
#include "field/gf.hpp"
#include "frame/export.hpp"
#include "poly/poly_tests.hpp"

namespace zandi {
namespace {

// P = sum of c[i] * 2^i for i = 0..m (m <= 8). The coefficients are added
// as integers, so they must already be 0 or 1.
uint32_t polynomialMask(const uint8_t* c, int32_t m) {
    uint32_t mask = 0;
    for (int32_t i = 0; i <= m; ++i) mask += static_cast<uint32_t>(c[i]) << i;
    return mask;
}

// The primitive element for the factor-table row of m: its entries after
// the leading 1 are the divisors of the order test.
uint8_t primitiveElementOf(bool xIsPrimitive, uint32_t poly, int32_t m) {
    int32_t length = 0;
    const uint32_t* row = factorTableRow(m, &length);
    return static_cast<uint8_t>(choosePrimitiveElement(xIsPrimitive, poly, m, row + 1, length - 1));
}

}  // namespace
}  // namespace zandi

using namespace zandi;

ZANDI_EXPORT Status ZANDI_CALL zansGFInit_8u(int32_t degree, const uint8_t* fieldPolynomial,
                                             GFContext_8u* field) {
    if (field == nullptr || fieldPolynomial == nullptr) return StatusNullPointer;
    if (degree < 1 || degree > 8) return StatusOutOfRange;
    const int32_t m = degree;
    if (fieldPolynomial[m] != 1) return StatusBadArgument;
    for (int32_t i = m - 1; i >= 0; --i)
        if (fieldPolynomial[i] > 1) return StatusBadArgument;

    // The caller's coefficients, read in place as a polynomial over GF(2).
    const PolyView f{binaryField(), m, m + 1, const_cast<uint8_t*>(fieldPolynomial)};
    int32_t irreducible = 0;
    if (const Status s = polyIrreducible(f, &irreducible)) return s;
    if (irreducible != 1) return StatusBadArgument;
    int32_t primitive = 0;
    if (const Status s = polyPrimitive(f, 1, &primitive)) return s;

    // Every check passed: write the context in one pass.
    auto* out = reinterpret_cast<GFRecord*>(field);
    const uint32_t poly = polynomialMask(fieldPolynomial, m);
    out->identifier = CtxIdGF;
    out->degree = m;
    out->order = 1 << m;
    out->polynomial = poly;
    out->primitiveElement = primitiveElementOf(primitive != 0, poly, m);
    for (uint8_t& b : out->reserved) b = 0;
    fillFieldTables(out);
    return StatusOk;
}
