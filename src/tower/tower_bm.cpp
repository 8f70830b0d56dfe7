// Berlekamp–Massey in the tower field: discrepancies by scalar logarithm
// arithmetic, the candidate and the correction array by constant-multiply
// kernels, the evaluator by one multiply-add per locator coefficient.
#include <cstring>

#include "frame/records.hpp"
#include "tower/tower_solvers.hpp"

namespace zandi {

namespace {

// Omega = S * Lambda mod x^(twoT+1), accumulated in `product`
// (kTowerSlots bytes) and copied into the evaluator area.
void towerEvaluator(const TowerKernels& k, const TowerPoly& syndromes, const TowerPoly& locator, int32_t twoT,
                    uint8_t* product, TowerPoly& evaluator) {
    const int32_t top = locator.degree + syndromes.degree < twoT ? locator.degree + syndromes.degree : twoT;
    std::memset(product, 0, kTowerSlots);
    for (int32_t j = 0; j <= locator.degree && j <= top; ++j) {
        if (locator.c[j] == 0) continue;
        // Terms above x^top are not needed: the sum stops there, and the
        // bytes written past it (whole blocks) are discarded.
        const int32_t len = syndromes.degree + 1 < top + 1 - j ? syndromes.degree + 1 : top + 1 - j;
        k.mulAddC(product + j, syndromes.c, len, locator.c[j]);
    }
    evaluator.degree = towerTrueDegree(product, top);
    std::memcpy(evaluator.c, product, static_cast<size_t>(evaluator.degree + 1));
}

}  // namespace

void towerBerlekampMassey(const TowerKernels& k, const TowerArith& t, const TowerPoly& syndromes,
                          int32_t twoT, int32_t rho, TowerPoly& locator, TowerPoly& evaluator) {
    // x * B(x), zero past its degree; its degree is at most r at step r.
    alignas(16) uint8_t correction[kTowerSlots] = {};
    int32_t correctionDegree = locator.degree + 1;
    std::memcpy(correction + 1, locator.c, static_cast<size_t>(locator.degree + 1));

    const uint8_t* s = syndromes.c;
    uint8_t* candidate = evaluator.c;
    int32_t length = rho;  // L
    int32_t mark = -1;     // z: the candidate length at step r is r - 1 - z

    for (int32_t r = rho + 1; r <= twoT; ++r) {
        uint8_t delta = 0;
        for (int32_t j = 0; j <= locator.degree; ++j) delta ^= t.mul(locator.c[j], s[r - j]);

        if (delta != 0) {
            // candidate = Lambda + delta * x * B over every block either
            // occupies (both are zero past their degrees).
            const int32_t top = correctionDegree > locator.degree ? correctionDegree : locator.degree;
            const size_t span = blockBytes(top + 1);
            k.mulC(candidate, correction, top + 1, delta);
            for (size_t i = 0; i < span; ++i) candidate[i] ^= locator.c[i];
            const int32_t candidateDegree = towerTrueDegree(candidate, top);

            const int32_t candidateLength = r - 1 - mark;
            if (candidateLength > length) {
                // B <- Lambda / delta, Lambda as it was before this step; the
                // blocks of the old B are rewritten too, so B stays zero past
                // its degree.
                mark = r - 1 - length;
                k.mulC(correction, locator.c, top + 1, t.inv(delta));
                correctionDegree = locator.degree;
                length = candidateLength;
            }
            std::memcpy(locator.c, candidate, span);
            locator.degree = candidateDegree;
        }

        // x * B for the next step.
        std::memmove(correction + 1, correction, static_cast<size_t>(correctionDegree + 1));
        correction[0] = 0;
        correctionDegree = towerTrueDegree(correction, correctionDegree + 1);
    }

    // The correction array is free now; it holds the product S * Lambda.
    towerEvaluator(k, syndromes, locator, twoT, correction, evaluator);
}

}  // namespace zandi
