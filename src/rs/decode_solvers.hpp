// SPDX-License-Identifier: Apache-2.0 OR MIT
// The key-equation solvers and the polynomial steps around them, written
// once over an arithmetic backend: the table backend (any field, logarithm
// tables, exact lengths) and the tower backend (the degree-8 fields, vector
// kernels on whole 16-byte blocks). What a backend supplies is the concept
// SolverBackend below; each backend is checked against it where it is
// defined or instantiated. Every polynomial is kept zero past its degree up
// to the end of its span, which is what the block kernels read; a span
// never reaches past an area.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>

namespace zandi {

// Euclid's inverse-free steps, for a backend whose kLinearSteps is true:
//   linearStepsPay()        whether to take them (otherwise it divides)
//   linearStep(dst, src, len, w, c0, c1)   dst = w * dst + (c0 + c1 x) * src
//                           over len
template <class B>
concept LinearStepBackend = requires(const B& b, uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    { b.linearStepsPay() } -> std::same_as<bool>;
    b.linearStep(dst, src, len, w, w, w);
};

// The arithmetic the solvers run on:
//   Poly                    a coefficient pointer `c` and a `degree`
//   poly(c, degree)         a Poly over caller memory
//   span(len)               bytes its kernels touch for len coefficients
//                           (len for the tables, whole blocks for the tower)
//   mul, quotient, inverse  scalar products (quotient(0, b) = 0)
//   mulC, mulAddC           dst = w * src, dst ^= w * src over len
//   polyMul(dst, a, aLen, b, bLen)   dst = a * b
//   mulLinear(p, d, w)      p <- p * (1 + w x) for a result of degree d
//   mulErasureFactors(p, degree, list, count, n, cap)
//                           p <- p * (1 + X_e x) for the listed positions
//                           in order, X_e = erasureLocator(n - 1 - position),
//                           each a mulLinear with the degree growing by one
//                           up to cap; returns the last degree
//   kLinearSteps            a constant: true when the backend has Euclid's
//                           inverse-free steps (LinearStepBackend)
//   add, copy               dst ^= src, dst = src over whole spans
//   erasureLocator(e)       alpha^e in the backend's basis
//   tracksProducts()        whether Berlekamp–Massey carries S * Lambda
//                           beside Lambda (the discrepancies are then read
//                           off it) or takes dot products:
//   prepareDiscrepancies(S, 2t), discrepancy(lambda, degree, r)
//   mulAddCExchange(a, c, len, w)    a ^= w * c and c = a / w (a as it was)
template <class B>
concept SolverBackend =
    requires(B& mutableBackend, const B& b, typename B::Poly& p, const typename B::Poly& cp, uint8_t* dst,
             const uint8_t* src, int32_t len, uint8_t w, const int32_t* list) {
        { p.c } -> std::convertible_to<uint8_t*>;
        { p.degree } -> std::convertible_to<int32_t>;
        { b.poly(dst, len) } -> std::same_as<typename B::Poly>;
        { b.span(len) } -> std::same_as<int32_t>;
        { b.mul(w, w) } -> std::same_as<uint8_t>;
        { b.quotient(w, w) } -> std::same_as<uint8_t>;
        { b.inverse(w) } -> std::same_as<uint8_t>;
        b.mulC(dst, src, len, w);
        b.mulAddC(dst, src, len, w);
        b.polyMul(dst, src, len, src, len);
        b.mulLinear(dst, len, w);
        { b.mulErasureFactors(dst, len, list, len, len, len) } -> std::same_as<int32_t>;
        { B::kLinearSteps } -> std::convertible_to<bool>;
        b.add(dst, src, len);
        b.copy(dst, src, len);
        { b.erasureLocator(len) } -> std::same_as<uint8_t>;
        { b.tracksProducts() } -> std::same_as<bool>;
        mutableBackend.prepareDiscrepancies(cp, len);
        { b.discrepancy(src, len, len) } -> std::same_as<uint8_t>;
        b.mulAddCExchange(dst, dst, len, w);
    } && (!B::kLinearSteps || LinearStepBackend<B>);

// Room for a working polynomial of up to 256 coefficients plus the 15 bytes
// a block kernel may touch past the highest coefficient it computes.
constexpr int32_t kSolverSlots = 256 + 16;

// Degree after dropping zero leading coefficients (0 for the zero polynomial).
inline int32_t trueDegree(const uint8_t* c, int32_t degree) {
    while (degree > 0 && c[degree] == 0) --degree;
    return degree;
}

// p <- p * prod (1 + X_e x) over the listed positions (X_e = alpha^(n-1-p)),
// in list order, the degree growing by one per factor and capped at `cap`:
// coefficients 0 .. cap are those of the product (mod x^(cap+1)), the bytes
// above the cap up to the span's end are scratch. p must be zero past its
// degree up to span(cap + 1).
template <SolverBackend B>
void applyErasureFactors(const B& b, typename B::Poly& p, const int32_t* list, int32_t count, int32_t n,
                       int32_t cap) {
    p.degree = b.mulErasureFactors(p.c, p.degree, list, count, n, cap);
    // Every factor has a nonzero top term, so the degree is exact below the
    // cap; at the cap the top coefficient may have cancelled.
    p.degree = trueDegree(p.c, p.degree);
}

// dividend <- dividend mod divisor in place, the quotient into `quotient`:
// quotient coefficients from the top, each multiple of the divisor
// subtracted with one multiply-add. The divisor has a nonzero top
// coefficient; both are zero past their degrees up to their spans' ends,
// and the dividend is writable for a span past its degree.
template <SolverBackend B>
void dividePolynomials(const B& b, typename B::Poly& dividend, const typename B::Poly& divisor,
                       uint8_t* quotient) {
    const int32_t db = divisor.degree;
    const uint8_t lead = divisor.c[db];
    for (int32_t i = dividend.degree; i >= db; --i) {
        const uint8_t q = b.quotient(dividend.c[i], lead);
        quotient[i - db] = q;
        if (q != 0) b.mulAddC(dividend.c + i - db, divisor.c, db + 1, q);
    }
    // Every step cancelled its top coefficient exactly, so the dividend is
    // zero from db up and the remainder is its low part.
    dividend.degree = db == 0 ? 0 : trueDegree(dividend.c, db - 1);
}

// p <- p', in place (only the odd powers survive, moved down one); degree
// normalised; p stays zero past its degree within the old degree's range.
template <class Poly>
void derivativeInPlace(Poly& p) {
    const int32_t d = p.degree;
    if (d == 0) {
        p.c[0] = 0;
        return;
    }
    for (int32_t i = 0; 2 * i + 1 <= d; ++i) {
        p.c[2 * i] = p.c[2 * i + 1];
        p.c[2 * i + 1] = 0;
    }
    if (d % 2 == 0) p.c[d] = 0;
    p.degree = trueDegree(p.c, d - 1);
}

// Berlekamp–Massey with erasures. `syndromes` holds S (coefficients
// 0 .. twoT, constant term 1, read by index above its degree too);
// `locator` holds Gamma (1 without erasures), degree rho, zero past its
// degree up to span(twoT + 1). Runs exactly twoT - rho steps. On return
// `locator` holds the errata locator Lambda and `evaluator` Omega =
// S * Lambda mod x^(twoT+1), both normalised, `locator` zero past its
// degree up to span(twoT + 1).
//
// Lambda is kept in a local area `lambdaSide`, and the correction
// polynomial x * B(x) in `correctionSide`, each zero past its degree.
// A backend whose products track (tracksProducts()) keeps the product
// P = S * Lambda mod x^(twoT+1) in the R = twoT + 1 bytes before Lambda,
// and Q = S * x * B mod x^(twoT+1) in the R bytes before x * B, so that
// one kernel call updates both and each discrepancy is the byte P[r]
// (the coefficient of x^r of S * Lambda); Omega is P at the end. Other
// backends take R = 0 and the dot product for the discrepancy.
//
// x * B (and Q with it) moves the pointer down one byte (the byte below is
// always 0) instead of shifting bytes; the top coefficient of Q, which then
// lands on the constant term of x * B, is cleared. The pointer starts
// twoT + 1 bytes in and falls at most twoT times. When the length changes,
// B <- Lambda / delta (and Q <- P / delta) is written in the same pass as
// the candidate, over the old B, where the next step reads it.
template <SolverBackend B>
void berlekampMassey(B& b, const typename B::Poly& syndromes, int32_t twoT, int32_t rho,
                     typename B::Poly& locator, typename B::Poly& evaluator) {
    const bool track = b.tracksProducts();
    const int32_t R = track ? twoT + 1 : 0;
    // Lambda side: R product bytes, then up to twoT + 1 coefficients and
    // the 15 bytes a block kernel may touch past them. Correction side: the
    // pointer's room to fall, then the same layout. Only the bytes that can
    // be reached are cleared.
    alignas(16) uint8_t lambdaSide[2 * 256 + 16];
    alignas(16) uint8_t correctionSide[3 * 256 + 16];
    const int32_t reach = R + b.span(twoT + 1) + 16;
    std::memset(lambdaSide, 0, static_cast<size_t>(reach));
    std::memset(correctionSide, 0, static_cast<size_t>(twoT + 2 + reach));
    uint8_t* lambda = lambdaSide + R;
    uint8_t* correction = correctionSide + twoT + 1;

    // [P | Gamma] and x * [P | Gamma] (B = Gamma), each written from its
    // source; P = S * Gamma mod x^(twoT+1). The span copies of P spill
    // fewer than 16 bytes past it, which the copies of Gamma cover, and
    // its top coefficient, which falls on the constant term of x * B.
    int32_t degree = locator.degree;
    if (track) {
        alignas(16) uint8_t product[2 * 256 + 32];
        const uint8_t* p = syndromes.c;
        if (degree > 0) {
            b.polyMul(product, syndromes.c, twoT + 1, locator.c, degree + 1);
            p = product;
        }
        b.copy(lambdaSide, p, b.span(twoT + 1));
        b.copy(correction + 1, p, b.span(twoT + 1));
        correction[R] = 0;
    } else {
        b.prepareDiscrepancies(syndromes, twoT);
    }
    b.copy(lambda, locator.c, b.span(degree + 1));
    b.copy(correction + R + 1, locator.c, b.span(degree + 1));
    int32_t correctionDegree = degree + 1;  // of x * B, exact: B's top term is nonzero

    int32_t length = rho;  // L, the length of the current locator
    int32_t mark = -1;     // z: the candidate length at step r is r - 1 - z
    // With products, the next discrepancy P[r + 1] + delta * Q[r + 1] is
    // formed from the bytes before the step's kernel writes them, so that
    // it does not wait for the kernel's stores. (After the last step it
    // reads Lambda's constant term and the cleared byte: unused.)
    uint8_t next = track ? lambdaSide[rho + 1] : 0;
    for (int32_t r = rho + 1; r <= twoT; ++r) {
        const uint8_t delta = track ? next : b.discrepancy(lambda, degree, r);
        if (track) next = lambdaSide[r + 1];
        if (delta != 0) {
            if (track) next = static_cast<uint8_t>(next ^ b.mul(delta, correction[r + 1]));
            // Lambda += delta * x * B (and P += delta * Q) over every byte
            // either spans, in place. Both tops are nonzero (delta too), so
            // only equal degrees can cancel; the new top coefficient is
            // formed beforehand, and only a cancelled one needs a scan.
            const int32_t top = correctionDegree > degree ? correctionDegree : degree;
            const bool cancelled =
                correctionDegree == degree && (lambda[top] ^ b.mul(delta, correction[R + top])) == 0;
            const int32_t candidateLength = r - 1 - mark;
            const int32_t previousDegree = degree;
            if (candidateLength > length) {  // strictly: at equality the length stays
                // B <- Lambda / delta, Lambda as it was before this step, in
                // the same pass.
                b.mulAddCExchange(lambdaSide, correction, R + top + 1, delta);
                mark = r - 1 - length;
                length = candidateLength;
                correctionDegree = previousDegree;
            } else {
                b.mulAddC(lambdaSide, correction, R + top + 1, delta);
            }
            degree = cancelled ? trueDegree(lambda, top) : top;
        }
        --correction;  // x * B for the next step
        correction[R] = 0;
        ++correctionDegree;
    }
    b.copy(locator.c, lambda, b.span(twoT + 1));
    locator.degree = degree;

    if (track) {
        // P's span reaches into Lambda past twoT; those bytes are cleared.
        b.copy(evaluator.c, lambdaSide, b.span(twoT + 1));
        for (int32_t i = twoT + 1; i < b.span(twoT + 1); ++i) evaluator.c[i] = 0;
        evaluator.degree = trueDegree(evaluator.c, twoT);
        return;
    }
    // Omega = S * Lambda mod x^(twoT+1), accumulated over the correction
    // side, which is no longer needed.
    uint8_t* omega = correctionSide;
    const int32_t top =
        locator.degree + syndromes.degree < twoT ? locator.degree + syndromes.degree : twoT;
    // The multiply-adds below write up to top + 15 (whole blocks).
    std::memset(omega, 0, static_cast<size_t>(top + 16));
    for (int32_t j = 0; j <= locator.degree && j <= top; ++j) {
        if (locator.c[j] == 0) continue;
        // Terms above x^top are not needed; bytes written past it are dropped.
        const int32_t len = syndromes.degree + 1 < top + 1 - j ? syndromes.degree + 1 : top + 1 - j;
        b.mulAddC(omega + j, syndromes.c, len, locator.c[j]);
    }
    evaluator.degree = trueDegree(omega, top);
    std::memcpy(evaluator.c, omega, static_cast<size_t>(evaluator.degree + 1));
}

// Zeroes `bytes` bytes (a multiple of 16) at p, a 16-byte store at a time.
inline void clearBlocks(uint8_t* p, int32_t bytes) {
    for (int32_t i = 0; i < bytes; i += 16) std::memset(p + i, 0, 16);
}

// Euclid's algorithm on x^(twoT+1) and T = `modified` (S * Gamma mod
// x^(twoT+1), zero past its degree up to span(twoT + 1); read only), until
// the remainder's degree is at most (rho + twoT) / 2 (tested before the
// first step too). On return `evaluator` holds Omega (the last remainder)
// and `locator` sigma (the last auxiliary polynomial), normalised and
// sharing a nonzero constant factor, `locator` zero past sigma's degree up
// to span(twoT + 1); `locator` also holds quotients on the way.
//
// Each remainder r and its auxiliary polynomial U are kept as a pair
// (f r, f U) with a common nonzero factor f, which every step is linear
// in: dividing f r_i by g r_(i+1) gives the quotient (f / g) q and the
// remainder f r_(i+2), and f U_i + (f / g) q g U_(i+1) = f U_(i+2). A
// quotient of degree one (the usual case) is taken without an inverse:
// with divisor b (lead b_d, next b_(d-1)) and dividend a (a_(d+1), a_d),
//   b_d^2 a + (c0 + c1 x) b,  c1 = a_(d+1) b_d,  c0 = a_d b_d + a_(d+1) b_(d-1),
// is b_d^2 times the remainder, and the same step on the U pair keeps the
// factors common; other quotients take the plain division. The factor of
// the last pair is divided out at the end, so Omega and sigma are exactly
// what plain division gives. Every polynomial and U is updated in place in
// four local areas.
template <SolverBackend B>
void euclid(const B& b, typename B::Poly& modified, int32_t twoT, int32_t rho, typename B::Poly& evaluator,
            typename B::Poly& locator) {
    using Poly = typename B::Poly;
    const int32_t stop = (rho + twoT) / 2;

    // Bytes per area: the remainders reach degree twoT + 1 and the steps
    // touch span(twoT + 2); a division and a U update by a longer quotient
    // write up to 15 bytes past their top term (twoT + 17 at most).
    const int32_t areaBytes = (b.span(twoT + 2) + 16 + 15) & ~15;
    alignas(32) uint8_t slots[4 * kSolverSlots];
    clearBlocks(slots, 4 * areaBytes);
    uint8_t* const remainderA = slots;
    uint8_t* const remainderB = slots + areaBytes;
    uint8_t* const auxiliaryA = slots + 2 * areaBytes;
    uint8_t* const auxiliaryB = slots + 3 * areaBytes;

    remainderA[twoT + 1] = 1;
    b.copy(remainderB, modified.c, b.span(twoT + 1));
    Poly previous = b.poly(remainderA, twoT + 1);
    Poly current = b.poly(remainderB, modified.degree);
    // U-previous = 0, U-current = 1; each stays zero past its degree.
    auxiliaryB[0] = 1;
    Poly uPrevious = b.poly(auxiliaryA, 0);
    Poly uCurrent = b.poly(auxiliaryB, 0);
    uint8_t previousFactor = 1, currentFactor = 1;

    bool linear = false;
    if constexpr (B::kLinearSteps) linear = b.linearStepsPay();
    uint8_t* quotient = locator.c;
    while (current.degree > stop) {
        const int32_t db = current.degree;  // > stop >= 0
        const int32_t quotientDegree = previous.degree - db;
        if (linear && quotientDegree == 1) {
            if constexpr (B::kLinearSteps) {
                const uint8_t lead = current.c[db], next = current.c[db - 1];
                const uint8_t top = previous.c[db + 1], below = previous.c[db];
                const uint8_t w = b.mul(lead, lead);
                const uint8_t c1 = b.mul(top, lead);
                const uint8_t c0 = static_cast<uint8_t>(b.mul(below, lead) ^ b.mul(top, next));
                b.linearStep(previous.c, current.c, db + 2, w, c0, c1);
                b.linearStep(uPrevious.c, uCurrent.c, uCurrent.degree + 2, w, c0, c1);
                // Terms db + 1 and db cancelled exactly.
                previous.degree = trueDegree(previous.c, db - 1);
                previousFactor = b.mul(previousFactor, w);
            }
        } else {
            dividePolynomials(b, previous, current, quotient);
            // U-previous += quotient * U-current, one multiply-add per term.
            for (int32_t j = 0; j <= quotientDegree; ++j)
                if (quotient[j] != 0) b.mulAddC(uPrevious.c + j, uCurrent.c, uCurrent.degree + 1, quotient[j]);
        }
        // The new U's degree: U-current's times the quotient's, above U-previous's.
        uPrevious.degree = uCurrent.degree + quotientDegree;
        const Poly remainder = previous, u = uPrevious;
        previous = current;
        current = remainder;
        uPrevious = uCurrent;
        uCurrent = u;
        const uint8_t factor = previousFactor;
        previousFactor = currentFactor;
        currentFactor = factor;
    }

    const uint8_t unscale = b.inverse(currentFactor);
    b.mulC(evaluator.c, current.c, current.degree + 1, unscale);
    evaluator.degree = current.degree;
    b.mulC(locator.c, uCurrent.c, twoT + 1, unscale);
    locator.degree = uCurrent.degree;
}

}  // namespace zandi
