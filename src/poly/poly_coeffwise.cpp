// SPDX-License-Identifier: Apache-2.0 OR MIT
// Coefficient-wise operations: copy, addition (= subtraction), shifts by
// powers of x, evaluation and the formal derivative.
//
// Each reads coefficient bytes as their low m bits, m the degree of the
// field of its first operand, and stores results reduced. dst may be the
// same context as an operand: every loop runs in the direction in which a
// slot is read before it is overwritten.
#include <cstdint>

#include "frame/export.hpp"
#include "poly/poly_entry.hpp"
#include "poly/poly_ops.hpp"

using namespace zandi;

namespace {

// dst = large + small, where large has the larger recorded degree.
void addInto(const FieldView& f, const PolyView& large, const PolyView& small, PolyView& dst) {
    int32_t i = 0;
    for (; i <= small.degree; ++i) dst.c[i] = (large.c[i] ^ small.c[i]) & f.mask;
    for (; i <= large.degree; ++i) dst.c[i] = large.c[i] & f.mask;
    dst.degree = large.degree;
    normalise(f, dst);
}

// dst = src * x^shift; dst has more than deg src + shift slots.
void shiftLeft(const FieldView& f, const PolyView& src, int32_t shift, PolyView& dst) {
    const int32_t n = src.degree + shift;
    for (int32_t i = src.degree; i >= 0; --i) dst.c[i + shift] = src.c[i] & f.mask;
    for (int32_t i = 0; i < shift; ++i) dst.c[i] = 0;
    dst.degree = n;
    normalise(f, dst);
}

// dst = src / x^shift with the remainder dropped.
void shiftRight(const FieldView& f, const PolyView& src, int32_t shift, PolyView& dst) {
    if (src.degree < shift) {
        setZero(dst);
        return;
    }
    const int32_t n = src.degree - shift;
    for (int32_t i = 0; i <= n; ++i) dst.c[i] = src.c[i + shift] & f.mask;
    dst.degree = n;
    normalise(f, dst);
}

}  // namespace

// Refuses a destination with no slot for the source's normalised degree.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFCopy_8u(const PolyGFContext_8u* src,
                                                 PolyGFContext_8u* dst) {
    if (dst == nullptr || src == nullptr) return StatusNullPointer;
    if (!isPolyContext(dst) || !isPolyContext(src)) return StatusContextMismatch;
    const PolyRecord* s = recordOf(src);
    PolyRecord* d = recordOf(dst);
    const PolyView sv = viewOf(s);
    const FieldView f(sv.field);
    if (trueDegree(f, sv) >= d->capacity) return StatusCapacityExceeded;
    PolyView dv = viewOf(d);
    copyReduced(f, sv, trueDegree(f, sv), dv);
    storeDegree(d, dv);
    setPolyField(d, sv.field);
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansPolyGFAdd_8u(const PolyGFContext_8u* polyA,
                                                const PolyGFContext_8u* polyB,
                                                PolyGFContext_8u* dst) {
    if (dst == nullptr || polyA == nullptr || polyB == nullptr) return StatusNullPointer;
    if (!isPolyContext(polyA) || !isPolyContext(polyB) || !isPolyContext(dst))
        return StatusContextMismatch;
    const PolyView a = viewOf(recordOf(polyA));
    const PolyView b = viewOf(recordOf(polyB));
    PolyRecord* d = recordOf(dst);
    const bool aLarger = a.degree >= b.degree;
    const PolyView& large = aLarger ? a : b;
    const PolyView& small = aLarger ? b : a;
    if (large.degree >= d->capacity) return StatusCapacityExceeded;
    PolyView dv = viewOf(d);
    addInto(FieldView(a.field), large, small, dv);
    storeDegree(d, dv);
    return StatusOk;
}
ZANDI_EXPORT_ALIAS(Status ZANDI_CALL zansPolyGFSub_8u(const PolyGFContext_8u*,
                                                      const PolyGFContext_8u*, PolyGFContext_8u*),
                   zansPolyGFAdd_8u, 12)

ZANDI_EXPORT Status ZANDI_CALL zansPolyGFShlC_8u(const PolyGFContext_8u* src, int32_t shift,
                                                 PolyGFContext_8u* dst) {
    if (dst == nullptr || src == nullptr) return StatusNullPointer;
    if (!isPolyContext(src) || !isPolyContext(dst)) return StatusContextMismatch;
    if (shift < 0) return StatusNegativeShift;
    const PolyView sv = viewOf(recordOf(src));
    PolyRecord* d = recordOf(dst);
    if (static_cast<int64_t>(sv.degree) + shift >= d->capacity) return StatusCapacityExceeded;
    PolyView dv = viewOf(d);
    shiftLeft(FieldView(sv.field), sv, shift, dv);
    storeDegree(d, dv);
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansPolyGFShrC_8u(const PolyGFContext_8u* src, int32_t shift,
                                                 PolyGFContext_8u* dst) {
    if (dst == nullptr || src == nullptr) return StatusNullPointer;
    if (!isPolyContext(src) || !isPolyContext(dst)) return StatusContextMismatch;
    if (shift < 0) return StatusNegativeShift;
    const PolyView sv = viewOf(recordOf(src));
    PolyRecord* d = recordOf(dst);
    if (sv.degree - shift >= d->capacity) return StatusCapacityExceeded;
    PolyView dv = viewOf(d);
    shiftRight(FieldView(sv.field), sv, shift, dv);
    storeDegree(d, dv);
    return StatusOk;
}

// A point not below the field's order is refused, like an element argument.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFValue_8u(const PolyGFContext_8u* poly, uint32_t point,
                                                  uint8_t* valueOut) {
    if (valueOut == nullptr || poly == nullptr) return StatusNullPointer;
    if (!isPolyContext(poly)) return StatusContextMismatch;
    const PolyView p = viewOf(recordOf(poly));
    const FieldView f(p.field);
    const uint8_t x = low8(point);
    if (x >= f.q) return StatusOutOfRange;
    *valueOut = hornerEval(f, p.c, p.degree, x);
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansPolyGFDerive_8u(const PolyGFContext_8u* src,
                                                   PolyGFContext_8u* dst) {
    if (dst == nullptr || src == nullptr) return StatusNullPointer;
    if (!isPolyContext(src) || !isPolyContext(dst)) return StatusContextMismatch;
    const PolyView sv = viewOf(recordOf(src));
    PolyRecord* d = recordOf(dst);
    if (sv.degree > d->capacity) return StatusCapacityExceeded;
    PolyView dv = viewOf(d);
    polyDerivative(FieldView(sv.field), sv, dv);
    storeDegree(d, dv);
    return StatusOk;
}
