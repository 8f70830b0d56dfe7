// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tower backend's stages: load and conversion, syndromes, Chien search
// and Forney's error values, each with the kernels.
#include "tower/tower_backend.hpp"

#include <cstring>

#include "tower/tower_context.hpp"

namespace zandi {

namespace {

// Roots of the locator among beta^1 .. beta^255: all 256 powers evaluated
// (the chien kernel), then every zero value at beta^i appends the power
// 255 - i, so the list runs from the highest power down as on the general
// path. A nonzero locator of degree d has at most d roots. Returns the
// number found.
int32_t towerChien(const TowerKernels& k, const TowerArith& t, const TowerPoly& locator, const uint8_t* expandedExp,
                   uint8_t* powers) {
    uint8_t values[256];
    k.chien(values, locator.c, locator.degree, t.exp, expandedExp);
    return k.zeroPowers(powers, values);
}

// Forney's formula for every listed power e: with P = X^-1 = beta^(255 - e),
// v = alpha^(log Omega(P) - log Lambda'(P) + g e) from the field's own power
// table (tower logarithms equal field logarithms). Points are staged at
// scratch + 6L and expanded to scratch + 3L; Omega's values go to
// scratch + L, Lambda''s to scratch + 2L. Returns false, with nothing
// written to `values` that matters, when some Lambda'(P) is 0.
bool towerErrorValues(const TowerKernels& k, const TowerArith& t, const uint8_t* fieldExp,
                      const TowerPoly& derivative, const TowerPoly& evaluator, const uint8_t* powers,
                      int32_t count, int32_t g, uint8_t* scratch, int32_t rootBytes, uint8_t* values) {
    const int32_t padded = roundUp16(count);
    uint8_t* staged = scratch + 6 * rootBytes;
    uint8_t* points = scratch + 3 * rootBytes;
    uint8_t* omegaValues = scratch + rootBytes;
    uint8_t* lambdaValues = scratch + 2 * rootBytes;
    for (int32_t j = 0; j < count; ++j) staged[j] = t.exp[255 - powers[j]];
    std::memset(staged + count, 0, static_cast<size_t>(padded - count));
    k.expand(points, staged, count);
    for (int32_t b = 0; b < padded / 16; ++b)
        k.evalPair(omegaValues + 16 * b, evaluator.c, evaluator.degree + 1, lambdaValues + 16 * b, derivative.c,
                   derivative.degree + 1, points + 64 * b);
    for (int32_t j = 0; j < count; ++j) {
        if (lambdaValues[j] == 0) return false;
        if (omegaValues[j] == 0) {
            values[j] = 0;
            continue;
        }
        int32_t e = t.log[omegaValues[j]] - t.log[lambdaValues[j]] + g * powers[j];
        e %= 255;
        if (e < 0) e += 255;
        values[j] = fieldExp[e];
    }
    return true;
}

}  // namespace

TowerBackend::TowerBackend(const DecodeRecord* context, uint8_t* scratch)
    : context_(context),
      entry_(*towerField(context)),
      k_(towerKernels(towerKernelSet(context))),
      t_(entry_),
      fieldExp_(gfExpTable(loadFieldSlot(context->fieldSlot))),
      fieldRoots_(decodeBytes(context, context->rootsOffset)),
      scratch_(scratch),
      n_(context->codewordLength),
      twoT_(context->codewordLength - context->messageLength) {
    const int32_t b = gfLogTable(loadFieldSlot(context->fieldSlot))[fieldRoots_[0]];
    g_ = ((2 - b) % 255 + 255) % 255;
}

void TowerBackend::load(const uint8_t* codeword, uint8_t* received) const {
    k_.convertReversed(received, codeword, n_, entry_.toTowerMatrix);
}

// S(x) = 1 + sum R(theta_i) x^i by the syndrome kernel, which also takes
// theta_i^16, converted from the field's roots in one pass. The area is
// zero past 2t up to A(2t + 1) afterwards.
void TowerBackend::syndromes(const uint8_t* received, Poly& s) const {
    alignas(16) uint8_t blockPowers[256];
    alignas(16) uint8_t values[256];
    k_.convert(blockPowers, fieldRoots_, twoT_, entry_.toTowerSixteenthMatrix);
    k_.syndromes(values, received, blockPowers, expandedRoots(context_), twoT_);
    std::memset(s.c, 0, static_cast<size_t>(roundUp16(twoT_ + 1)));
    s.c[0] = 1;
    std::memcpy(s.c + 1, values, static_cast<size_t>(twoT_));
    s.degree = towerTrueDegree(s.c, twoT_);
}

int32_t TowerBackend::roots(const Poly& locator, uint8_t* powers) const {
    return towerChien(k_, t_, locator, expandedTowerExp(context_), powers);
}

bool TowerBackend::errorValues(const Poly& derivative, const Poly& evaluator, const uint8_t* powers,
                               int32_t count, uint8_t* values) const {
    return towerErrorValues(k_, t_, fieldExp_, derivative, evaluator, powers, count, g_, scratch_,
                            roundUp16(twoT_), values);
}

}  // namespace zandi
