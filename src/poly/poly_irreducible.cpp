// SPDX-License-Identifier: Apache-2.0 OR MIT
// Irreducibility test (Ben-Or) and its exported entry point.
#include "frame/export.hpp"
#include "poly/poly_entry.hpp"
#include "poly/poly_scratch.hpp"
#include "poly/poly_tests.hpp"

namespace zandi {
namespace {

// s = p + x, normalised.
void addX(const FieldView& binary, const PolyView& p, PolyView& s) {
    for (int32_t i = 0; i <= p.degree; ++i) s.c[i] = p.c[i];
    s.degree = p.degree;
    if (s.degree < 1) {
        s.c[1] = 0;
        s.degree = 1;
    }
    s.c[1] ^= 1u;
    normalise(binary, s);
}

// The stages of the test. Capacities: m, w of n + 1 slots, s of 2n - 1, p
// of n. A remainder modulo m takes at most deg m <= n slots, so p holds
// every reduced power; s holds the square of such a power (degree 2n - 2).
bool coprimeStages(const PolyView& f, int32_t squarings, PolyView m, PolyView w, PolyView s,
                   PolyView p) {
    const FieldView binary(binaryField());
    const int32_t modulusDegree = trueDegree(binary, f);
    setToX(p);
    for (int32_t stage = 1; stage <= f.degree / 2; ++stage) {
        // m: f with its zero leading coefficients dropped, as a binary
        // polynomial, copied each stage since the rotation overwrites it.
        copyReduced(binary, f, modulusDegree, m);
        for (int32_t k = 0; k < squarings; ++k) {
            polyMul(binary, p, p, s);
            polyDivMod(binary, s, m, nullptr, p);
        }
        // p = x^(q^stage) mod f; s = x^(q^stage) - x mod f.
        addX(binary, p, s);
        const PolyView* gcd = isZero(binary, m) ? &s : euclidRotate(&s, &m, &w);
        if (!isOne(binary, *gcd)) return false;
    }
    return true;
}

}  // namespace

Status polyIrreducible(const PolyView& f, int32_t* isIrreducible) {
    const int32_t n = f.degree;
    if (n < 2) {
        *isIrreducible = 1;
        return StatusOk;
    }
    const int64_t nn = n;
    const int64_t maxDegrees[4] = {nn, nn, 2 * nn - 2, nn - 1};  // M, W, S, P
    if (!scratchSizesFit(maxDegrees)) return StatusNoMemory;
    ScratchPolys<4> scratch(maxDegrees);
    if (!scratch.obtained()) return StatusNoMemory;
    const bool coprime = coprimeStages(f, f.field->degree, scratch.view(0), scratch.view(1),
                                       scratch.view(2), scratch.view(3));
    *isIrreducible = coprime ? 1 : 0;
    return StatusOk;
}

}  // namespace zandi

using namespace zandi;

ZANDI_EXPORT Status ZANDI_CALL zansPolyGFIrreducible_8u(const PolyGFContext_8u* poly,
                                                        int32_t* isIrreducible) {
    if (poly == nullptr || isIrreducible == nullptr) return StatusNullPointer;
    if (!isPolyContext(poly)) return StatusContextMismatch;
    return polyIrreducible(viewOf(recordOf(poly)), isIrreducible);
}
