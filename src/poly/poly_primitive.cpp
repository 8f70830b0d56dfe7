// SPDX-License-Identifier: Apache-2.0 OR MIT
// Primitivity test (order of x modulo f) and its exported entry point.
#include <bit>

#include "frame/export.hpp"
#include "poly/poly_entry.hpp"
#include "poly/poly_scratch.hpp"
#include "poly/poly_tests.hpp"

namespace zandi {
namespace {

// r = x^e mod f over GF(2), by squaring and multiplying by u = x from the
// leading bit of e down. Capacities: r of n + 1 slots, c of 2n + 1.
void powerOfX(const FieldView& binary, const PolyView& f, uint32_t e, PolyView& r, const PolyView& u,
              PolyView& c) {
    if (e == 0) {
        r.c[0] = 1;
        r.degree = 0;
        return;
    }
    setToX(r);  // x itself, unreduced
    const int32_t top = 31 - std::countl_zero(e);
    for (int32_t bit = top - 1; bit >= 0; --bit) {
        polyMul(binary, r, r, c);
        polyDivMod(binary, c, f, nullptr, r);
        if ((e >> bit) & 1u) {
            polyMul(binary, r, u, c);
            polyDivMod(binary, c, f, nullptr, r);
        }
    }
}

// x^N = 1 and x^(N/p) != 1 for each prime factor p of N = 2^n - 1 (taken
// from the factor table), f read at degree n.
bool xHasFullOrder(const PolyView& f, PolyView r, PolyView u, PolyView c) {
    const int32_t n = f.degree;
    // Only a 1 at degree n makes f a polynomial of degree n.
    if ((f.c[n] & 1u) == 0) return false;
    const FieldView binary(binaryField());
    setToX(u);
    const uint32_t order = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    powerOfX(binary, f, order, r, u, c);
    if (!isOne(binary, r)) return false;
    int32_t length = 0;
    const uint32_t* row = factorTableRow(n, &length);
    for (int32_t k = 1; k < length; ++k) {  // the leading 1 takes no part
        const uint32_t e = order / row[k];
        // x^e with e < n is its own remainder, of degree >= 1, so not 1.
        if (static_cast<int32_t>(e) < n) continue;
        powerOfX(binary, f, e, r, u, c);
        if (isOne(binary, r)) return false;
    }
    return true;
}

}  // namespace

Status polyPrimitive(const PolyView& f, int32_t knownIrreducible, int32_t* isPrimitive) {
    // The flag is written once, after the last read of f: a caller may place
    // it over f's own coefficients.
    if (knownIrreducible != 1) {
        int32_t irreducible = 0;
        const Status s = polyIrreducible(f, &irreducible);
        if (s != StatusOk) return s;
        if (irreducible == 0) {
            *isPrimitive = 0;
            return StatusOk;
        }
    }
    // From here the flag reads 1 if the scratch memory is not obtained.
    // A negative recorded degree cannot come from the polynomial functions;
    // it is read as degree 0.
    PolyView g = f;
    if (g.degree < 0) g.degree = 0;
    const int64_t n = g.degree;
    const int64_t maxDegrees[3] = {n, n < 1 ? 1 : n, 2 * n};  // R, U, C
    if (!scratchSizesFit(maxDegrees)) {
        *isPrimitive = 1;
        return StatusNoMemory;
    }
    ScratchPolys<3> scratch(maxDegrees);
    if (!scratch.obtained()) {
        *isPrimitive = 1;
        return StatusNoMemory;
    }
    const bool fullOrder = xHasFullOrder(g, scratch.view(0), scratch.view(1), scratch.view(2));
    *isPrimitive = fullOrder ? 1 : 0;
    return StatusOk;
}

}  // namespace zandi

using namespace zandi;

ZANDI_EXPORT Status ZANDI_CALL zansPolyGFPrimitive_8u(const PolyGFContext_8u* poly,
                                                      int32_t knownIrreducible,
                                                      int32_t* isPrimitive) {
    if (poly == nullptr || isPrimitive == nullptr) return StatusNullPointer;
    if (!isPolyContext(poly)) return StatusContextMismatch;
    return polyPrimitive(viewOf(recordOf(poly)), knownIrreducible, isPrimitive);
}
