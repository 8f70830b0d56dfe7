// SPDX-License-Identifier: Apache-2.0 OR MIT
// Berlekamp–Massey over the table backend, for callers that hold the
// polynomials as PolyViews (the stage tests).
#include "rs/decode_table_backend.hpp"
#include "rs/solvers.hpp"

namespace zandi {

void solveBerlekampMassey(const FieldView& f, const PolyView& syndromes, int32_t twoT, int32_t rho,
                          PolyView& locator, PolyView& evaluator) {
    // The solver keeps Lambda zero past its degree within its 2t + 1 slots.
    for (int32_t i = locator.degree + 1; i <= twoT; ++i) locator.c[i] = 0;
    TableBackend backend(f);
    berlekampMassey(backend, syndromes, twoT, rho, locator, evaluator);
}

}  // namespace zandi
