// Berlekamp–Massey iteration started from the erasure locator.
#include <cstring>

#include "rs/decode_stages.hpp"
#include "rs/solvers.hpp"

namespace zandi {

namespace {

// Omega = Lambda * S mod x^(twoT+1), S's constant term 1 included.
void evaluatorOf(const Field& f, const PolyView& locator, const PolyView& syndromes, int32_t twoT,
                 PolyView& evaluator) {
    const int32_t top = locator.degree + syndromes.degree < twoT ? locator.degree + syndromes.degree : twoT;
    std::memset(evaluator.c, 0, static_cast<size_t>(top + 1));
    for (int32_t i = 0; i <= syndromes.degree; ++i)
        for (int32_t j = 0; j <= locator.degree && i + j <= top; ++j)
            evaluator.c[i + j] ^= f.mul(locator.c[j], syndromes.c[i]);
    evaluator.degree = top;
    normalise(f, evaluator);
}

}  // namespace

void solveBerlekampMassey(const Field& f, const PolyView& syndromes, int32_t twoT, int32_t rho,
                          PolyView& locator, PolyView& evaluator) {
    // The correction array always holds x * B(x), so its slot 0 is 0. Its
    // degree stays at most r at step r (at most twoT + 1 after the last
    // shift), so the candidate built from it fits the evaluator area.
    uint8_t correction[256];
    int32_t correctionDegree = locator.degree + 1;
    correction[0] = 0;
    std::memcpy(correction + 1, locator.c, static_cast<size_t>(locator.degree + 1));

    PolyView& candidate = evaluator;
    const uint8_t* s = syndromes.c;
    int32_t length = rho;  // L, the length of the current locator
    int32_t mark = -1;     // z: the candidate length at step r is r - 1 - z

    for (int32_t r = rho + 1; r <= twoT; ++r) {
        uint8_t delta = 0;
        for (int32_t j = 0; j <= locator.degree; ++j) delta ^= f.mul(locator.c[j], s[r - j]);

        if (delta != 0) {
            // candidate = Lambda + delta * x * B
            for (int32_t i = 0; i <= correctionDegree; ++i) candidate.c[i] = f.mul(delta, correction[i]);
            candidate.degree = correctionDegree;
            normalise(f, candidate);
            const int32_t top = candidate.degree > locator.degree ? candidate.degree : locator.degree;
            for (int32_t i = 0; i <= top; ++i) {
                const uint8_t a = i <= locator.degree ? locator.c[i] : 0;
                const uint8_t b = i <= candidate.degree ? candidate.c[i] : 0;
                candidate.c[i] = static_cast<uint8_t>(a ^ b);
            }
            candidate.degree = top;
            normalise(f, candidate);

            const int32_t candidateLength = r - 1 - mark;
            if (candidateLength > length) {
                // B <- Lambda / delta, with Lambda as it was before this step.
                mark = r - 1 - length;
                const uint8_t inverse = f.inv(delta);
                for (int32_t i = 0; i <= locator.degree; ++i) correction[i] = f.mul(inverse, locator.c[i]);
                correctionDegree = locator.degree;
                length = candidateLength;
            }
            std::memcpy(locator.c, candidate.c, static_cast<size_t>(candidate.degree + 1));
            locator.degree = candidate.degree;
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
