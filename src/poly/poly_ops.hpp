// SPDX-License-Identifier: Apache-2.0 OR MIT
// Internal polynomial operations on a small view (field, degree, capacity,
// coefficient pointer) that an exported record, a stack array or a slice of
// a work buffer can all provide. They do no argument checks: the exported
// functions check first, then call these, which cannot fail.
//
// Coefficient i is the coefficient of x^i. A coefficient byte is read as its
// low m bits (m the degree of the field that the operation computes in), so
// bytes above the field's order behave as their low bits and every table
// index stays in range; results are stored reduced.
#pragma once

#include <cstdint>

#include "field/gf.hpp"
#include "frame/records.hpp"

namespace zandi {

struct PolyView {
    const GFRecord* field;
    int32_t degree;    // recorded degree
    int32_t capacity;  // coefficient slots
    uint8_t* c;        // coefficients, constant term first
};

// A view over an exported polynomial record.
inline PolyView viewOf(PolyRecord* p) {
    return PolyView{polyField(p), p->degree, p->capacity, polyCoefficients(p)};
}
inline PolyView viewOf(const PolyRecord* p) {
    return viewOf(const_cast<PolyRecord*>(p));
}
// Writes a view's degree back into its record.
inline void storeDegree(PolyRecord* p, const PolyView& v) { p->degree = v.degree; }

// Writes a record of capacity maxDegree + 1 over `field` holding the zero
// polynomial: identifier, capacity, degree 0, field slot and slot 0. Other
// slots are left as they are. The record must have maxDegree + 21 bytes.
void initPolyRecord(PolyRecord* p, const GFRecord* field, int32_t maxDegree);

// Degree after dropping zero leading coefficients (low m bits tested).
int32_t trueDegree(const FieldView& f, const uint8_t* c, int32_t degree);
inline int32_t trueDegree(const FieldView& f, const PolyView& p) {
    return trueDegree(f, p.c, p.degree);
}
// Lowers p's recorded degree to its true degree.
inline void normalise(const FieldView& f, PolyView& p) { p.degree = trueDegree(f, p); }

// Sets p to the zero polynomial (degree 0, coefficient 0).
inline void setZero(PolyView& p) {
    p.degree = 0;
    p.c[0] = 0;
}
// Sets p to x (degree 1); p needs two slots.
inline void setToX(PolyView& p) {
    p.c[0] = 0;
    p.c[1] = 1;
    p.degree = 1;
}

// Zero and one tests of a polynomial whose degree is its true degree.
inline bool isZero(const FieldView& f, const uint8_t* c, int32_t trueDeg) {
    return trueDeg == 0 && (c[0] & f.mask) == 0;
}
inline bool isZero(const FieldView& f, const PolyView& p) { return isZero(f, p.c, p.degree); }
inline bool isOne(const FieldView& f, const PolyView& p) { return p.degree == 0 && (p.c[0] & f.mask) == 1; }

// dst = src's coefficients 0..degree, reduced, with that degree. Copies from
// the top down, so dst may be src.
void copyReduced(const FieldView& f, const PolyView& src, int32_t degree, PolyView& dst);

// Horner evaluation of c[0..degree] at x (recorded degree, not normalised).
uint8_t hornerEval(const FieldView& f, const uint8_t* c, int32_t degree, uint8_t x);

// dst = src', the formal derivative, normalised; dst may be src (each slot
// is read before it is overwritten). dst needs deg src slots (one for 0).
void polyDerivative(const FieldView& f, const PolyView& src, PolyView& dst);

// dst = a * b, in the field f. dst may be a or b: the product is accumulated
// from the top coefficient down, so a slot is overwritten only after the
// factors' coefficients that feed it have been read for the last time.
// Requires dst.capacity > a.degree + b.degree. Result normalised.
void polyMul(const FieldView& f, const PolyView& a, const PolyView& b, PolyView& dst);

// Long division a = q*b + r with a sliding window held in r's storage. The
// divisor is first reduced to its true degree, so the quotient and remainder
// are the true ones even when b's recorded leading coefficient is 0.
// q may be null (remainder only). q and r must be distinct from a, b and each
// other. Requires r.capacity > b.degree (recorded) and, when q is given,
// q.capacity > a.degree - trueDegree(b).
//  - divisor of true degree 0: q = a / b0 (zero if b0 = 0), r = 0;
//  - deg a < deg b: q = 0, r = a with a's recorded degree;
//  - otherwise r normalised, q of degree deg a - deg b.
void polyDivMod(const FieldView& f, const PolyView& a, const PolyView& b, PolyView* q, PolyView& r);

// Euclid's algorithm with three rotating registers: x (dividend), y
// (divisor), d (destination). Each pass d = x mod y, then (x, y, d) becomes
// (y, d, x), until the remainder just computed is zero. Returns the register
// that holds the last nonzero remainder (normalised). Registers need
// capacity for the larger of x's and y's degree plus one. Each division
// computes in the field of the register that holds the dividend.
PolyView* euclidRotate(PolyView* x, PolyView* y, PolyView* d);

}  // namespace zandi
