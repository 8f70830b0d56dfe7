// SPDX-License-Identifier: Apache-2.0 OR MIT
// The table backend's stages around the key-equation solvers: the erasure
// list check (both backends), syndromes, Chien search and Forney's values
// over the field's logarithm tables.
//
// Polynomials are PolyViews over work-buffer slices or local arrays,
// coefficient i the coefficient of x^i. A codeword position p carries the
// power e = n - 1 - p of the received polynomial; its locator is X = alpha^e.
// None of these functions can fail: the decode exports check the erasure
// list first, and the areas are sized so that no degree outgrows them.
#pragma once

#include <cstdint>

#include "field/gf.hpp"
#include "poly/poly_ops.hpp"

namespace zandi {

// True when the list is acceptable for a code of length n with twoT parity
// symbols: null or a count of 0 (no erasures), else 0 <= count <= twoT and
// every position in 0 .. n - 1. Reads at most `count` entries, none when the
// list is null or the count is 0. Repeated positions are not detected.
bool checkErasureList(const int32_t* list, int32_t count, int32_t n, int32_t twoT);

// S(x) = 1 + sum_{i=1}^{twoT} R(roots[i-1]) x^i, with R the received
// polynomial of recorded degree receivedDegree. `roots` is a decoder's root
// table, roots[i] = roots[0] * alpha^i: only roots[0] is read, and the
// syndromes are evaluated a few roots per pass over the word. All twoT + 1
// coefficients are written (the solvers read them by index); the degree is
// then normalised. A degree of 0 means the word is a codeword.
void computeSyndromes(const FieldView& f, const uint8_t* received, int32_t receivedDegree,
                      const uint8_t* roots, int32_t twoT, PolyView& syndromes);

// Roots of the locator among alpha^1 .. alpha^(q-1), tried in that order
// and only until deg-many are found. For each root alpha^j writes the power
// q - 1 - j (codeword position j - 1), so the list runs from the highest
// power down. Returns the number found. The points are evaluated in blocks
// of four, so up to three points past the last root are evaluated and not
// used. The locator's degree is below q - 1 (at most 2t for a code).
int32_t chienSearch(const FieldView& f, const PolyView& locator, uint8_t* powers);

// values[i] = the error value of powers[i] by Forney's formula with the
// evaluator of the syndromes carried one power up: v = X^(2-b) Omega(X^-1)
// / Lambda'(X^-1), b = log(firstRoot), in list order. Returns false at the
// first power where Lambda'(X^-1) = 0 (a double root of the locator), the
// values before it written.
bool errataValues(const FieldView& f, const PolyView& derivative, const PolyView& evaluator, const uint8_t* powers,
                  int32_t count, uint8_t firstRoot, uint8_t* values);

}  // namespace zandi
