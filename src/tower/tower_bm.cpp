// Berlekamp–Massey in the tower field: discrepancies by scalar logarithm
// arithmetic, the candidate by a constant-multiply kernel, the evaluator by
// one multiply-add per locator coefficient.
#include <cstring>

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

void towerBerlekampMassey(const TowerKernels& k, const TowerPoly& syndromes, int32_t twoT, int32_t rho,
                          TowerPoly& locator, TowerPoly& evaluator) {
    // The correction polynomial x * B(x) is kept as scale * (bytes at
    // `correction`), zero past its degree. x * B moves the pointer down one
    // byte (the byte below is always 0), and B <- Lambda / delta copies
    // Lambda and sets scale = 1 / delta, so no step shifts or scales bytes.
    // The pointer starts twoT + 1 bytes in and falls at most twoT times;
    // its degree is at most r at step r, so every block it spans fits.
    alignas(16) uint8_t slots[2 * 256 + 16] = {};
    uint8_t* correction = slots + twoT + 1;
    copyBytes(correction + 1, locator.c, blockBytes(locator.degree + 1));
    int32_t correctionDegree = locator.degree + 1;
    uint8_t scale = 1;

    const uint8_t* s = syndromes.c;
    uint8_t* candidate = evaluator.c;
    int32_t length = rho;  // L
    int32_t mark = -1;     // z: the candidate length at step r is r - 1 - z

    // The syndromes' logarithms, looked up once for all discrepancies.
    uint16_t sLog[256];
    for (int32_t i = 0; i <= twoT; ++i) sLog[i] = kTowerLog.log[s[i]];

    for (int32_t r = rho + 1; r <= twoT; ++r) {
        uint8_t delta = 0;
        for (int32_t j = 0; j <= locator.degree; ++j)
            delta ^= kTowerLog.exp[kTowerLog.log[locator.c[j]] + sLog[r - j]];

        if (delta != 0) {
            // candidate = Lambda + delta * x * B over every block either
            // occupies (both are zero past their degrees).
            const int32_t top = correctionDegree > locator.degree ? correctionDegree : locator.degree;
            const size_t span = blockBytes(top + 1);
            k.mulC(candidate, correction, top + 1, towerProduct(delta, scale));
            xorBytes(candidate, locator.c, span);
            const int32_t candidateDegree = towerTrueDegree(candidate, top);

            const int32_t candidateLength = r - 1 - mark;
            if (candidateLength > length) {
                // B <- Lambda / delta, Lambda as it was before this step; the
                // blocks of the old B are overwritten too.
                mark = r - 1 - length;
                copyBytes(correction, locator.c, span);
                scale = towerInverse(delta);
                correctionDegree = locator.degree;
                length = candidateLength;
            }
            copyBytes(locator.c, candidate, span);
            locator.degree = candidateDegree;
        }

        --correction;  // x * B for the next step
        correctionDegree = towerTrueDegree(correction, correctionDegree + 1);
    }

    // The correction slots are free now; they hold the product S * Lambda.
    towerEvaluator(k, syndromes, locator, twoT, slots, evaluator);
}

}  // namespace zandi
