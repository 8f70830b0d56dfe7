// The key-equation solvers of the accelerated path: the same iterations as
// the general path's solvers, in tower arithmetic, with the bulk steps done
// by the kernels. Because the tower field is isomorphic to the caller's
// field, every degree and every zero test comes out as on the general path.
#pragma once

#include <cstdint>

#include "tower/tower_poly.hpp"

namespace zandi {

// Room for a working polynomial of up to 256 coefficients plus the 15 bytes
// a kernel may touch past the highest coefficient it computes.
constexpr int32_t kTowerSlots = 256 + 16;

// Berlekamp–Massey with erasures. `syndromes` holds S (coefficients 0..twoT,
// constant term 1) and is zero past twoT up to roundUp16(twoT + 1);
// `locator` holds Gamma (1 without erasures, degree rho), zero past its
// degree up to roundUp16(twoT + 1). `evaluator` (roundUp16(twoT + 1) bytes)
// is scratch for the candidate. On return `locator` holds Lambda and
// `evaluator` Omega = S * Lambda mod x^(twoT+1), both normalised.
void towerBerlekampMassey(const TowerKernels& k, const TowerPoly& syndromes, int32_t twoT, int32_t rho,
                          TowerPoly& locator, TowerPoly& evaluator);

// Euclid's algorithm on x^(twoT+1) and T = `modified` (the syndromes times
// Gamma mod x^(twoT+1)), until the remainder's degree is at most
// (rho + twoT) / 2. Remainders alternate between a local copy of x^(twoT+1)
// and `modified`, whose area must hold roundUp16(twoT + 1) bytes, zero past
// T's degree, followed by 16 writable bytes that are not in use. Quotients
// go to `locator`. On return `evaluator` holds Omega (the last remainder)
// and `locator` sigma (the last auxiliary polynomial), normalised, with
// `locator` zero past sigma's degree up to roundUp16(twoT + 1).
void towerEuclid(const TowerKernels& k, TowerPoly& modified, int32_t twoT, int32_t rho, TowerPoly& evaluator,
                 TowerPoly& locator);

}  // namespace zandi
