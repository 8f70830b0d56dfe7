// SPDX-License-Identifier: Apache-2.0 OR MIT
// Euclid's algorithm over the table backend, with the erasures folded into
// the syndromes before it and into its locator after it, for callers that
// hold the polynomials as PolyViews (the stage tests).
#include "rs/decode_table_backend.hpp"
#include "rs/solvers.hpp"

namespace zandi {

void modifySyndromes(const FieldView& f, PolyView& syndromes, const int32_t* erasures, int32_t rho,
                     int32_t n, int32_t twoT) {
    if (rho == 0) return;
    for (int32_t i = syndromes.degree + 1; i <= twoT; ++i) syndromes.c[i] = 0;
    applyErasureFactors(TableBackend(f), syndromes, erasures, rho, n, twoT);
}

void solveEuclid(const FieldView& f, PolyView& modified, int32_t twoT, int32_t rho, PolyView& evaluator,
                 PolyView& locator) {
    euclid(TableBackend(f), modified, twoT, rho, evaluator, locator);
}

int32_t euclidAddErasures(const FieldView& f, uint8_t* powers, int32_t rootCount, const int32_t* erasures,
                          int32_t rho, int32_t n, PolyView& locator) {
    for (int32_t i = 0; i < rho; ++i) powers[rootCount + i] = static_cast<uint8_t>(n - 1 - erasures[i]);
    mulErasureFactors(f, locator, erasures, rho, n);
    return rootCount + rho;
}

}  // namespace zandi
