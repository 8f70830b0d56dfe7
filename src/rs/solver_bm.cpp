// Berlekamp–Massey iteration started from the erasure locator.
//
// The correction polynomial x^shift * B(x) is kept as B's coefficients and
// the power of x it is multiplied by, so the step's multiplication by x is
// a count rather than a move. The candidate locator and Lambda alternate
// between the locator and evaluator areas instead of being copied back
// each step. Products with a factor fixed across a loop (the discrepancy,
// its inverse, a syndrome) take that factor's logarithm once.
#include "rs/log_arith.hpp"
#include "rs/solvers.hpp"

namespace zandi {

namespace {

// Delta = sum of Lambda[j] S[r - j], j = 0 .. deg Lambda.
uint8_t discrepancy(const LogTables& t, const uint8_t* lambda, int32_t degree, const uint8_t* s, int32_t r) {
    uint8_t delta = 0;
    for (int32_t j = 0; j <= degree; ++j) {
        const uint8_t a = lambda[j] & t.mask;
        const uint8_t b = s[r - j] & t.mask;
        if (a != 0 && b != 0) delta = static_cast<uint8_t>(delta ^ t.exp[t.add(t.log[a], t.log[b])]);
    }
    return delta;
}

// Omega = Lambda * S mod x^(twoT+1), S's constant term 1 included.
void evaluatorOf(const Field& f, const PolyView& locator, const PolyView& syndromes, int32_t twoT,
                 PolyView& evaluator) {
    const LogTables t(f);
    const int32_t top = locator.degree + syndromes.degree < twoT ? locator.degree + syndromes.degree : twoT;
    uint8_t* omega = evaluator.c;
    const uint8_t* lambda = locator.c;
    for (int32_t i = 0; i <= top; ++i) omega[i] = 0;
    for (int32_t i = 0; i <= syndromes.degree; ++i) {
        const uint8_t s = syndromes.c[i] & t.mask;
        if (s == 0) continue;
        const int32_t logS = t.log[s];
        for (int32_t j = 0; j <= locator.degree && i + j <= top; ++j)
            omega[i + j] = static_cast<uint8_t>(omega[i + j] ^ t.mulByPower(lambda[j], logS));
    }
    evaluator.degree = top;
    normalise(f, evaluator);
}

}  // namespace

void solveBerlekampMassey(const Field& f, const PolyView& syndromes, int32_t twoT, int32_t rho,
                          PolyView& locator, PolyView& evaluator) {
    const LogTables t(f);
    // B starts as Lambda with one factor x. The correction polynomial's
    // degree, deg B + shift, stays at most r at step r, so the candidate
    // fits either area (capacity twoT + 1).
    uint8_t b[256];
    int32_t bDegree = locator.degree;
    for (int32_t i = 0; i <= bDegree; ++i) b[i] = locator.c[i];
    int32_t shift = 1;

    uint8_t* lambda = locator.c;
    uint8_t* candidate = evaluator.c;
    int32_t degree = locator.degree;
    const uint8_t* s = syndromes.c;
    int32_t length = rho;  // L, the length of the current locator
    int32_t mark = -1;     // z: the candidate length at step r is r - 1 - z

    for (int32_t r = rho + 1; r <= twoT; ++r) {
        const uint8_t delta = discrepancy(t, lambda, degree, s, r);

        if (delta != 0) {
            // candidate = Lambda + delta * x^shift * B
            const int32_t logDelta = t.log[delta];
            const int32_t top = bDegree + shift > degree ? bDegree + shift : degree;
            for (int32_t i = 0; i <= top; ++i) candidate[i] = i <= degree ? lambda[i] : 0;
            for (int32_t i = 0; i <= bDegree; ++i)
                candidate[i + shift] = static_cast<uint8_t>(candidate[i + shift] ^ t.mulByPower(b[i], logDelta));
            const int32_t candidateDegree = trueDegree(f, candidate, top);

            const int32_t candidateLength = r - 1 - mark;
            if (candidateLength > length) {
                // B <- Lambda / delta, with Lambda as it was before this step.
                mark = r - 1 - length;
                const int32_t logInverse = logDelta == 0 ? 0 : t.n - logDelta;
                for (int32_t i = 0; i <= degree; ++i) b[i] = t.mulByPower(lambda[i], logInverse);
                bDegree = degree;
                shift = 0;
                length = candidateLength;
            }
            uint8_t* previous = lambda;
            lambda = candidate;
            candidate = previous;
            degree = candidateDegree;
        }
        ++shift;  // x * B for the next step
    }

    if (lambda != locator.c)
        for (int32_t i = 0; i <= degree; ++i) locator.c[i] = lambda[i];
    locator.degree = degree;
    evaluatorOf(f, locator, syndromes, twoT, evaluator);
}

}  // namespace zandi
