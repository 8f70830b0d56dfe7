// SPDX-License-Identifier: Apache-2.0 OR MIT
// The internal polynomial operations shared by the exports and the decoders.
#include "poly/poly_ops.hpp"

#include <utility>

namespace zandi {

void initPolyRecord(PolyRecord* p, const GFRecord* field, int32_t maxDegree) {
    p->identifier = CtxIdPolyGF;
    p->capacity = maxDegree + 1;
    p->degree = 0;
    setPolyField(p, field);
    polyCoefficients(p)[0] = 0;
}

int32_t trueDegree(const FieldView& f, const uint8_t* c, int32_t degree) {
    while (degree > 0 && (c[degree] & f.mask) == 0) --degree;
    return degree;
}

void copyReduced(const FieldView& f, const PolyView& src, int32_t degree, PolyView& dst) {
    for (int32_t i = degree; i >= 0; --i) dst.c[i] = src.c[i] & f.mask;
    dst.degree = degree;
}

uint8_t hornerEval(const FieldView& f, const uint8_t* c, int32_t degree, uint8_t x) {
    uint8_t y = c[degree] & f.mask;
    for (int32_t i = degree - 1; i >= 0; --i) y = static_cast<uint8_t>((c[i] & f.mask) ^ f.mul(y, x));
    return y;
}

void polyDerivative(const FieldView& f, const PolyView& src, PolyView& dst) {
    const int32_t d = src.degree;
    if (d == 0) {
        setZero(dst);
        return;
    }
    // In characteristic 2 the coefficient of x^i is (i + 1) * src[i + 1],
    // which vanishes for odd i. Slot i is written after slot i + 1 is read.
    for (int32_t i = 0; i < d; ++i) dst.c[i] = (i % 2 == 0) ? (src.c[i + 1] & f.mask) : 0;
    dst.degree = d - 1;
    normalise(f, dst);
}

void polyMul(const FieldView& f, const PolyView& a, const PolyView& b, PolyView& dst) {
    const int32_t na = a.degree;
    const int32_t nb = b.degree;
    const uint8_t* ac = a.c;
    const uint8_t* bc = b.c;
    for (int32_t s = na + nb; s >= 0; --s) {
        // j runs over a's indices with 0 <= s - j <= nb.
        const int32_t jLow = s > nb ? s - nb : 0;
        const int32_t jHigh = s < na ? s : na;
        uint8_t acc = 0;
        for (int32_t j = jLow; j <= jHigh; ++j) acc ^= f.mul(ac[j], bc[s - j]);
        dst.c[s] = acc;
    }
    dst.degree = na + nb;
    normalise(f, dst);
}

void polyDivMod(const FieldView& f, const PolyView& a, const PolyView& b, PolyView* q, PolyView& r) {
    const int32_t n = a.degree;
    const int32_t d = trueDegree(f, b);
    const uint8_t mask = f.mask;

    if (d == 0) {
        if (q != nullptr) {
            const uint8_t b0 = b.c[0] & mask;
            if (b0 == 0) {
                setZero(*q);
            } else {
                const uint8_t inv = f.inv(b0);
                for (int32_t j = 0; j <= n; ++j) q->c[j] = f.mul(a.c[j], inv);
                q->degree = n;
                normalise(f, *q);
            }
        }
        setZero(r);
        return;
    }
    if (n < d) {
        if (q != nullptr) setZero(*q);
        for (int32_t j = 0; j <= n; ++j) r.c[j] = a.c[j] & mask;
        r.degree = n;
        return;
    }

    const int32_t k = n - d;
    const uint8_t* bc = b.c;
    const uint8_t lead = bc[d] & mask;
    for (int32_t t = 0; t < d; ++t) r.c[t] = a.c[k + 1 + t] & mask;
    for (int32_t s = k; s >= 0; --s) {
        const uint8_t c = f.div(r.c[d - 1], lead);
        for (int32_t t = d - 1; t >= 1; --t) r.c[t] = static_cast<uint8_t>(r.c[t - 1] ^ f.mul(c, bc[t]));
        r.c[0] = static_cast<uint8_t>((a.c[s] & mask) ^ f.mul(c, bc[0]));
        if (q != nullptr) q->c[s] = c;
    }
    r.degree = d - 1;
    normalise(f, r);
    if (q != nullptr) q->degree = k;
}

PolyView* euclidRotate(PolyView* x, PolyView* y, PolyView* d) {
    for (;;) {
        const FieldView fx(x->field);
        polyDivMod(fx, *x, *y, nullptr, *d);
        PolyView* oldX = x;
        x = y;
        y = d;
        d = oldX;
        if (isZero(FieldView(y->field), *y)) return x;
    }
}

}  // namespace zandi
