// SPDX-License-Identifier: Apache-2.0 OR MIT
// The key-equation solvers and the stages around them over the table
// backend, for the stage tests, which hold the polynomials as PolyViews;
// the decoding pipeline calls the same solvers (decode_solvers.hpp) over
// either backend.
//
// Both leave Omega = S * Lambda mod x^(2t+1) (for Euclid up to the common
// factor of sigma and Omega, once Lambda = sigma * Gamma), with S carrying
// the syndromes one power up, which is what the codeword test of
// evaluatorFitsLocator relies on.
#pragma once

#include <cstdint>

#include "field/gf.hpp"
#include "poly/poly_ops.hpp"
#include "rs/decode_solvers.hpp"
#include "rs/decode_stages.hpp"
#include "rs/decode_table_backend.hpp"

namespace zandi {

// Berlekamp–Massey with erasures. On entry `locator` holds the erasure
// locator Gamma (1 without erasures) of degree rho = the number of erasures,
// and `syndromes` all twoT + 1 coefficients of S (read by index, above its
// recorded degree too). Runs exactly twoT - rho steps. On return `locator`
// holds the errata locator Lambda and `evaluator` Omega = S * Lambda mod
// x^(twoT+1), both normalised. `evaluator` (capacity twoT + 1) also holds
// the candidate locator during the iteration.
inline void solveBerlekampMassey(const FieldView& f, const PolyView& syndromes, int32_t twoT, int32_t rho,
                                 PolyView& locator, PolyView& evaluator) {
    // The solver keeps Lambda zero past its degree within its 2t + 1 slots.
    for (int32_t i = locator.degree + 1; i <= twoT; ++i) locator.c[i] = 0;
    TableBackend backend(f);
    berlekampMassey(backend, syndromes, twoT, rho, locator, evaluator);
}

// P <- P * prod (1 + X_p x) over the first `count` positions of `list`, in
// list order, for a code of length n. Needs capacity > deg P + count.
inline void mulErasureFactors(const FieldView& f, PolyView& p, const int32_t* list, int32_t count, int32_t n) {
    // The full product: the cap is never reached.
    const int32_t top = p.degree + count;
    for (int32_t i = p.degree + 1; i <= top; ++i) p.c[i] = 0;
    applyErasureFactors(TableBackend(f), p, list, count, n, top);
}

// Modified syndromes for Euclid: S <- S * Gamma mod x^(twoT+1), normalised,
// in place (capacity rho + twoT + 1). Without erasures S is left unchanged.
inline void modifySyndromes(const FieldView& f, PolyView& syndromes, const int32_t* erasures, int32_t rho,
                            int32_t n, int32_t twoT) {
    if (rho == 0) return;
    for (int32_t i = syndromes.degree + 1; i <= twoT; ++i) syndromes.c[i] = 0;
    applyErasureFactors(TableBackend(f), syndromes, erasures, rho, n, twoT);
}

// Euclid's algorithm on x^(twoT+1) and T = `modified` until the remainder's
// degree is at most (rho + twoT) / 2. `modified` (capacity rho + twoT + 1)
// is only read; the remainders are worked on in local areas, and quotients
// go to `locator` (twoT + 1). On return `evaluator` (twoT + 1) holds Omega
// (the last remainder) and `locator` sigma (the last auxiliary polynomial),
// both normalised and sharing a nonzero constant factor.
inline void solveEuclid(const FieldView& f, PolyView& modified, int32_t twoT, int32_t rho, PolyView& evaluator,
                        PolyView& locator) {
    euclid(TableBackend(f), modified, twoT, rho, evaluator, locator);
}

// After the Chien search on sigma found `rootCount` powers: appends the
// erasure powers n - 1 - p in list order and turns sigma into the errata
// locator Lambda = sigma * Gamma. Returns the new length of the power list.
inline int32_t euclidAddErasures(const FieldView& f, uint8_t* powers, int32_t rootCount,
                                 const int32_t* erasures, int32_t rho, int32_t n, PolyView& locator) {
    for (int32_t i = 0; i < rho; ++i) powers[rootCount + i] = static_cast<uint8_t>(n - 1 - erasures[i]);
    mulErasureFactors(f, locator, erasures, rho, n);
    return rootCount + rho;
}

// Forney's correction, value by value: each errata value (errataValues) is
// added into received[e]. Returns false, having corrected only the powers
// before it, at the first power where Lambda'(X^-1) = 0 (a double root of
// the locator).
inline bool correctErrata(const FieldView& f, uint8_t* received, const PolyView& derivative,
                          const PolyView& evaluator, const uint8_t* powers, int32_t count, uint8_t firstRoot) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t value = 0;
        if (!errataValues(f, derivative, evaluator, powers + i, 1, firstRoot, &value)) return false;
        received[powers[i]] = static_cast<uint8_t>(received[powers[i]] ^ value);
    }
    return true;
}

}  // namespace zandi
