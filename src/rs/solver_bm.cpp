// Berlekamp–Massey iteration started from the erasure locator.
//
// Products with a factor that is fixed across a loop (the discrepancy, its
// inverse, a syndrome) take that factor's logarithm once (LogTables).
#include "rs/log_arith.hpp"
#include "rs/solvers.hpp"

namespace zandi {

namespace {

// Delta = sum of Lambda[j] S[r - j], j = 0 .. deg Lambda.
uint8_t discrepancy(const LogTables& t, const uint8_t* locator, int32_t degree, const uint8_t* s, int32_t r) {
    uint8_t delta = 0;
    for (int32_t j = 0; j <= degree; ++j) {
        const uint8_t a = locator[j] & t.mask;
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
    // The correction array always holds x * B(x), so its slot 0 is 0. Its
    // degree stays at most r at step r (at most twoT + 1 after the last
    // shift), so the candidate built from it fits the evaluator area.
    uint8_t correction[256];
    int32_t correctionDegree = locator.degree + 1;
    correction[0] = 0;
    for (int32_t i = 0; i <= locator.degree; ++i) correction[i + 1] = locator.c[i];

    uint8_t* lambda = locator.c;
    uint8_t* candidate = evaluator.c;
    const uint8_t* s = syndromes.c;
    int32_t length = rho;  // L, the length of the current locator
    int32_t mark = -1;     // z: the candidate length at step r is r - 1 - z

    for (int32_t r = rho + 1; r <= twoT; ++r) {
        const uint8_t delta = discrepancy(t, lambda, locator.degree, s, r);

        if (delta != 0) {
            // candidate = Lambda + delta * x * B, over the larger degree.
            const int32_t logDelta = t.log[delta];
            const int32_t top = correctionDegree > locator.degree ? correctionDegree : locator.degree;
            for (int32_t i = 0; i <= top; ++i) {
                const uint8_t a = i <= locator.degree ? lambda[i] : 0;
                const uint8_t b = i <= correctionDegree ? t.mulByPower(correction[i], logDelta) : 0;
                candidate[i] = static_cast<uint8_t>(a ^ b);
            }
            const int32_t candidateDegree = trueDegree(f, candidate, top);

            const int32_t candidateLength = r - 1 - mark;
            if (candidateLength > length) {
                // B <- Lambda / delta, with Lambda as it was before this step.
                mark = r - 1 - length;
                const int32_t logInverse = logDelta == 0 ? 0 : t.n - logDelta;
                for (int32_t i = 0; i <= locator.degree; ++i) correction[i] = t.mulByPower(lambda[i], logInverse);
                correctionDegree = locator.degree;
                length = candidateLength;
            }
            for (int32_t i = 0; i <= candidateDegree; ++i) lambda[i] = candidate[i];
            locator.degree = candidateDegree;
        }

        // x * B for the next step.
        for (int32_t i = correctionDegree; i >= 0; --i) correction[i + 1] = correction[i];
        correction[0] = 0;
        ++correctionDegree;
        correctionDegree = trueDegree(f, correction, correctionDegree);
    }

    evaluatorOf(f, locator, syndromes, twoT, evaluator);
}

}  // namespace zandi
