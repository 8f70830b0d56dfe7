// SPDX-License-Identifier: Apache-2.0 OR MIT
// The key-equation solvers over the table backend, for callers that hold
// the polynomials as PolyViews; the decoding pipeline calls the same
// solvers (decode_solvers.hpp) over either backend.
//
// Both leave Omega = S * Lambda mod x^(2t+1) (for Euclid up to the common
// factor of sigma and Omega, once Lambda = sigma * Gamma), with S carrying
// the syndromes one power up, which is what the codeword test of
// evaluatorFitsLocator relies on.
#pragma once

#include <cstdint>

#include "field/gf.hpp"
#include "poly/poly_ops.hpp"

namespace zandi {

// Berlekamp–Massey with erasures. On entry `locator` holds the erasure
// locator Gamma (1 without erasures) of degree rho = the number of erasures,
// and `syndromes` all twoT + 1 coefficients of S (read by index, above its
// recorded degree too). Runs exactly twoT - rho steps. On return `locator`
// holds the errata locator Lambda and `evaluator` Omega = S * Lambda mod
// x^(twoT+1), both normalised. `evaluator` (capacity twoT + 1) also holds
// the candidate locator during the iteration.
void solveBerlekampMassey(const FieldView& f, const PolyView& syndromes, int32_t twoT, int32_t rho,
                          PolyView& locator, PolyView& evaluator);

// Modified syndromes for Euclid: S <- S * Gamma mod x^(twoT+1), normalised,
// in place (capacity rho + twoT + 1). Without erasures S is left unchanged.
void modifySyndromes(const FieldView& f, PolyView& syndromes, const int32_t* erasures, int32_t rho,
                     int32_t n, int32_t twoT);

// Euclid's algorithm on x^(twoT+1) and T = `modified` until the remainder's
// degree is at most (rho + twoT) / 2. `modified` (capacity rho + twoT + 1)
// is only read; the remainders are worked on in local areas, and quotients
// go to `locator` (twoT + 1). On return `evaluator` (twoT + 1) holds Omega
// (the last remainder) and `locator` sigma (the last auxiliary polynomial),
// both normalised and sharing a nonzero constant factor.
void solveEuclid(const FieldView& f, PolyView& modified, int32_t twoT, int32_t rho, PolyView& evaluator,
                 PolyView& locator);

// After the Chien search on sigma found `rootCount` powers: appends the
// erasure powers n - 1 - p in list order and turns sigma into the errata
// locator Lambda = sigma * Gamma. Returns the new length of the power list.
int32_t euclidAddErasures(const FieldView& f, uint8_t* powers, int32_t rootCount,
                          const int32_t* erasures, int32_t rho, int32_t n, PolyView& locator);

}  // namespace zandi
