// SPDX-License-Identifier: Apache-2.0 OR MIT
// Product, quotient with remainder, and remainder of polynomials.
//
// Arithmetic uses the field of the first operand (factor A or dividend A);
// the result contexts keep their own field references.
#include <cstdint>

#include "frame/export.hpp"
#include "poly/poly_entry.hpp"
#include "poly/poly_ops.hpp"

using namespace zandi;

// P may be A or B (or both): the product is accumulated from the top
// coefficient down, which reads every factor slot before it is overwritten.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFMul_8u(const PolyGFContext_8u* polyA,
                                                const PolyGFContext_8u* polyB,
                                                PolyGFContext_8u* product) {
    if (product == nullptr || polyA == nullptr || polyB == nullptr) return StatusNullPointer;
    if (!isPolyContext(polyA) || !isPolyContext(polyB) || !isPolyContext(product))
        return StatusContextMismatch;
    const PolyView a = viewOf(recordOf(polyA));
    const PolyView b = viewOf(recordOf(polyB));
    PolyRecord* p = recordOf(product);
    if (static_cast<int64_t>(a.degree) + b.degree >= p->capacity) return StatusCapacityExceeded;
    PolyView pv = viewOf(p);
    polyMul(FieldView(a.field), a, b, pv);
    storeDegree(p, pv);
    return StatusOk;
}

// The division writes its results while it still reads the operands, so
// an output that is also an input, or a quotient that is also the
// remainder, is refused with StatusBadArgument before anything is written.
//
// The divisor is taken at its true degree (zero leading coefficients
// dropped), so the quotient and remainder are the true ones; the quotient's
// capacity is therefore checked against deg A minus that true degree. The
// remainder's capacity is checked against the divisor's recorded degree.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFDiv_8u(const PolyGFContext_8u* dividend,
                                                const PolyGFContext_8u* divisor,
                                                PolyGFContext_8u* quotient,
                                                PolyGFContext_8u* remainder) {
    if (dividend == nullptr || divisor == nullptr || quotient == nullptr || remainder == nullptr)
        return StatusNullPointer;
    if (!isPolyContext(dividend) || !isPolyContext(divisor) || !isPolyContext(quotient) ||
        !isPolyContext(remainder))
        return StatusContextMismatch;
    const PolyGFContext_8u* outputs[2] = {quotient, remainder};
    for (const PolyGFContext_8u* out : outputs)
        if (out == dividend || out == divisor) return StatusBadArgument;
    if (quotient == remainder) return StatusBadArgument;

    const PolyView a = viewOf(recordOf(dividend));
    const PolyView b = viewOf(recordOf(divisor));
    PolyRecord* q = recordOf(quotient);
    PolyRecord* r = recordOf(remainder);
    const FieldView f(a.field);
    if (a.degree - trueDegree(f, b) >= q->capacity) return StatusCapacityExceeded;
    if (b.degree >= r->capacity) return StatusCapacityExceeded;

    PolyView qv = viewOf(q);
    PolyView rv = viewOf(r);
    polyDivMod(f, a, b, &qv, rv);
    storeDegree(q, qv);
    storeDegree(r, rv);
    return StatusOk;
}

// R may not be A or B (StatusBadArgument), for the reason given above.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFMod_8u(const PolyGFContext_8u* dividend,
                                                const PolyGFContext_8u* divisor,
                                                PolyGFContext_8u* remainder) {
    if (remainder == nullptr || dividend == nullptr || divisor == nullptr)
        return StatusNullPointer;
    if (!isPolyContext(dividend) || !isPolyContext(divisor) || !isPolyContext(remainder))
        return StatusContextMismatch;
    if (remainder == dividend || remainder == divisor) return StatusBadArgument;

    const PolyView a = viewOf(recordOf(dividend));
    const PolyView b = viewOf(recordOf(divisor));
    PolyRecord* r = recordOf(remainder);
    if (b.degree >= r->capacity) return StatusCapacityExceeded;

    PolyView rv = viewOf(r);
    polyDivMod(FieldView(a.field), a, b, nullptr, rv);
    storeDegree(r, rv);
    return StatusOk;
}
