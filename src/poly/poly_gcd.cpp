// SPDX-License-Identifier: Apache-2.0 OR MIT
// Greatest common divisor by Euclid's algorithm, not scaled to a monic
// result. Two working polynomials of 256 coefficients live on the stack;
// the result context is the third register of the rotation. All arithmetic
// is in the field of the first operand.
#include <cstdint>

#include "frame/export.hpp"
#include "poly/poly_entry.hpp"
#include "poly/poly_ops.hpp"

using namespace zandi;

namespace {

constexpr int32_t kWorkSlots = 256;

// g = gcd(a, b), every division in the field f of a. trueA and trueB are
// the operands' true degrees in f. Both operands are read in full before g
// is written, so g may be either of them. Requires true degrees below
// kWorkSlots and, when an operand is zero, room in g for the other.
//
// g takes the field reference of the register that ends up holding the
// result: a's for the copy of a, b's for the copy of b, its own when the
// result was built in g. (With one field throughout, as callers normally
// have, these are all the same.)
void gcdInto(const FieldView& f, const PolyView& a, int32_t trueA, const PolyView& b, int32_t trueB,
             PolyRecord* g) {
    uint8_t uSlots[kWorkSlots];
    uint8_t vSlots[kWorkSlots];
    PolyView u{f.record, 0, kWorkSlots, uSlots};
    PolyView v{f.record, 0, kWorkSlots, vSlots};
    copyReduced(f, a, trueA, u);
    copyReduced(f, b, trueB, v);
    PolyView gv = viewOf(g);
    gv.field = f.record;

    const PolyView* x = isZero(f, v) ? &u : euclidRotate(&u, &v, &gv);
    if (x != &gv) copyReduced(f, *x, x->degree, gv);
    g->degree = x->degree;
    if (x == &u) setPolyField(g, a.field);
    if (x == &v) setPolyField(g, b.field);
}

}  // namespace

// Besides the recorded-degree capacity check, refuses what the working
// registers cannot hold: an operand of true degree above 255
// (StatusOutOfRange), and a zero operand beside one whose true degree does
// not fit G (StatusCapacityExceeded), since that operand is the result.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFGCD_8u(const PolyGFContext_8u* polyA,
                                                const PolyGFContext_8u* polyB,
                                                PolyGFContext_8u* gcd) {
    if (polyA == nullptr || polyB == nullptr || gcd == nullptr) return StatusNullPointer;
    if (!isPolyContext(polyA) || !isPolyContext(polyB) || !isPolyContext(gcd))
        return StatusContextMismatch;
    const PolyView a = viewOf(recordOf(polyA));
    const PolyView b = viewOf(recordOf(polyB));
    PolyRecord* g = recordOf(gcd);
    const int32_t smaller = a.degree < b.degree ? a.degree : b.degree;
    if (smaller >= g->capacity) return StatusCapacityExceeded;

    const FieldView f(a.field);
    const int32_t trueA = trueDegree(f, a);
    const int32_t trueB = trueDegree(f, b);
    if (trueA >= kWorkSlots || trueB >= kWorkSlots) return StatusOutOfRange;
    if (isZero(f, a.c, trueA) && trueB >= g->capacity) return StatusCapacityExceeded;
    if (isZero(f, b.c, trueB) && trueA >= g->capacity) return StatusCapacityExceeded;

    gcdInto(f, a, trueA, b, trueB, g);
    return StatusOk;
}
