// The key-equation solvers and the polynomial steps around them, written
// once over an arithmetic backend: the table backend (any field, logarithm
// tables, exact lengths) and the tower backend (the degree-8 fields, vector
// kernels on whole 16-byte blocks). A backend B supplies
//   B::Poly                 a coefficient pointer `c` and a `degree`
//   poly(c, degree)         a Poly over caller memory
//   span(len)               bytes its kernels touch for len coefficients
//                           (len for the tables, whole blocks for the tower)
//   mul, quotient, inverse  scalar products (quotient(0, b) = 0)
//   mulC, mulAddC           dst = w * src, dst ^= w * src over len
//   polyMul(dst, a, aLen, b, bLen)   dst = a * b
//   mulLinear(p, d, w)      p <- p * (1 + w x) for a result of degree d
//   add, copy               dst ^= src, dst = src over whole spans
//   erasureLocator(e)       alpha^e in the backend's basis
//   tracksProducts()        whether Berlekamp–Massey carries S * Lambda
//                           beside Lambda (the discrepancies are then read
//                           off it) or takes dot products:
//   prepareDiscrepancies(S), discrepancy(lambda, degree, r)
//   mulAddCExchange(a, c, len, w)    a ^= w * c and c = a / w (a as it was)
//   solverMulAddC           mulAddC for the solver's steps
// Every polynomial is kept zero past its degree up to the end of its span,
// which is what the block kernels read; a span never reaches past an area.
#pragma once

#include <cstdint>
#include <cstring>

namespace zandi {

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
template <class B>
void applyErasureFactors(const B& b, typename B::Poly& p, const int32_t* list, int32_t count, int32_t n,
                       int32_t cap) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t degree = p.degree + 1 > cap ? cap : p.degree + 1;
        b.mulLinear(p.c, degree, b.erasureLocator(n - 1 - list[i]));
        p.degree = degree;
    }
    // Every factor has a nonzero top term, so the degree is exact below the
    // cap; at the cap the top coefficient may have cancelled.
    p.degree = trueDegree(p.c, p.degree);
}

// dividend <- dividend mod divisor in place, the quotient into `quotient`:
// quotient coefficients from the top, each multiple of the divisor
// subtracted with one multiply-add. The divisor has a nonzero top
// coefficient; both are zero past their degrees up to their spans' ends,
// and the dividend is writable for a span past its degree.
template <class B>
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
template <class B>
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
                b.solverMulAddC(lambdaSide, correction, R + top + 1, delta);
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

// Euclid's algorithm on x^(twoT+1) and T = `modified` (S * Gamma mod
// x^(twoT+1), zero past its degree up to span(twoT + 1) and writable for a
// span past that), until the remainder's degree is at most (rho + twoT) / 2
// (tested before the first step too). Each division works in place in the
// dividend, so the remainders alternate between a local x^(twoT+1) and
// `modified`; quotients go to `locator`. On return `evaluator` holds Omega
// (the last remainder) and `locator` sigma (the last auxiliary polynomial),
// normalised and sharing a nonzero constant factor, `locator` zero past
// sigma's degree up to span(twoT + 1).
template <class B>
void euclid(const B& b, typename B::Poly& modified, int32_t twoT, int32_t rho, typename B::Poly& evaluator,
            typename B::Poly& locator) {
    using Poly = typename B::Poly;
    const int32_t stop = (rho + twoT) / 2;

    alignas(16) uint8_t modulusSlots[kSolverSlots] = {};
    modulusSlots[twoT + 1] = 1;
    Poly modulus = b.poly(modulusSlots, twoT + 1);
    Poly* previous = &modulus;
    Poly* current = &modified;

    // U-current = 1, U-previous = 0; each stays zero past its degree up to
    // its span's end, as the next product needs.
    alignas(16) uint8_t slotsA[kSolverSlots] = {1};
    alignas(16) uint8_t slotsB[kSolverSlots] = {};
    alignas(16) uint8_t slotsC[kSolverSlots] = {};
    Poly uA = b.poly(slotsA, 0), uB = b.poly(slotsB, 0), uC = b.poly(slotsC, 0);
    Poly* uCurrent = &uA;
    Poly* uPrevious = &uB;
    Poly* uSpare = &uC;

    uint8_t* quotient = locator.c;
    while (current->degree > stop) {
        const int32_t quotientDegree = previous->degree - current->degree;
        dividePolynomials(b, *previous, *current, quotient);
        Poly* remainder = previous;
        previous = current;
        current = remainder;

        // U-new = U-current * quotient + U-previous; degrees only grow.
        const int32_t degree = uCurrent->degree + quotientDegree;
        b.polyMul(uSpare->c, uCurrent->c, uCurrent->degree + 1, quotient, quotientDegree + 1);
        b.add(uSpare->c, uPrevious->c, b.span(uPrevious->degree + 1));
        uSpare->degree = trueDegree(uSpare->c, degree);
        Poly* oldPrevious = uPrevious;
        uPrevious = uCurrent;
        uCurrent = uSpare;
        uSpare = oldPrevious;
    }

    if (current->c != evaluator.c) std::memcpy(evaluator.c, current->c, static_cast<size_t>(current->degree + 1));
    evaluator.degree = current->degree;
    std::memset(locator.c, 0, static_cast<size_t>(b.span(twoT + 1)));
    std::memcpy(locator.c, uCurrent->c, static_cast<size_t>(uCurrent->degree + 1));
    locator.degree = uCurrent->degree;
}

}  // namespace zandi
