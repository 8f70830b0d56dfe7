// SPDX-License-Identifier: Apache-2.0 OR MIT
// Nonzero roots of a polynomial by trying every nonzero field element.
#include <cstdint>
#include <cstring>

#include "frame/export.hpp"
#include "poly/poly_entry.hpp"
#include "poly/poly_ops.hpp"

using namespace zandi;

namespace {

// Lists the roots among 1 .. q - 1 in increasing order, stopping once as
// many as the recorded degree are found. Leading zero slots do not change a
// value, so each evaluation starts at the true degree; they still count in
// the stopping rule.
int32_t findRoots(const FieldView& f, const PolyView& p, uint8_t* roots) {
    const int32_t top = trueDegree(f, p);
    int32_t found = 0;
    for (int32_t x = 1; x < f.q && found < p.degree; ++x) {
        const uint8_t point = static_cast<uint8_t>(x);
        if (hornerEval(f, p.c, top, point) == 0) roots[found++] = point;
    }
    return found;
}

}  // namespace

// The roots are gathered on the stack and stored when the search is over,
// so rootsOut may be the polynomial's own slots.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFRoots_8u(const PolyGFContext_8u* poly, uint8_t* rootsOut,
                                                  int32_t* rootCount) {
    if (rootsOut == nullptr || rootCount == nullptr || poly == nullptr) return StatusNullPointer;
    if (!isPolyContext(poly)) return StatusContextMismatch;
    const PolyView p = viewOf(recordOf(poly));
    uint8_t roots[255];  // at most q - 1 <= 255 nonzero roots
    const int32_t count = findRoots(FieldView(p.field), p, roots);
    std::memcpy(rootsOut, roots, static_cast<size_t>(count));
    *rootCount = count;
    return StatusOk;
}
