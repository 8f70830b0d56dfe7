// SPDX-License-Identifier: Apache-2.0 OR MIT
// Results written into memory that is also an input: the answer must be the
// one computed from the input as it was on entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "poly_testing.hpp"

using namespace poly_testing;

namespace {

// The flag as a caller reads it from the 4 bytes it placed it in.
int32_t flagAt(const uint8_t* bytes) {
    int32_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

}  // namespace

// rootsOut may be the polynomial's own slots: the search must not see the
// roots it has already stored. Over GF(16) with x^4 + x + 1, x^2 + x + 6 =
// (x + 2)(x + 3); storing 2 into slot 0 before trying 3 would hide the
// second root.
TEST(PolyHostile, RootsIntoTheirOwnPolynomial) {
    TestField field(4, 0x13);
    TestPoly p(field, 2, {6, 1, 1});
    int32_t count = -1;
    ASSERT_EQ(zansPolyGFRoots_8u(p, p.slots(), &count), StatusOk);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(p.slots()[0], 2);
    EXPECT_EQ(p.slots()[1], 3);
}

// The flag may lie over the tested polynomial's coefficients (slots 0..3):
// writing it early would turn x^4 + x + 1 into x^4 + 1 before the order of
// x is found. Every path must answer for the polynomial as given.
TEST(PolyHostile, TestFlagsOverTheirOwnPolynomial) {
    struct Case {
        uint32_t fieldPoly;
        Coeffs coeffs;
        int32_t knownIrreducible;
        bool primitivity;  // else irreducibility
        int32_t expected;
    };
    const Case cases[] = {
        {0x3, {1, 1, 0, 0, 1}, 1, true, 1},       // x^4 + x + 1, primitive
        {0x3, {1, 1, 0, 0, 1}, 0, true, 1},       // the same after its irreducibility test
        {0x3, {1, 0, 0, 1, 1}, 7, true, 1},       // x^4 + x^3 + 1
        {0x3, {1, 1, 1, 1, 1}, 0, true, 0},       // irreducible, x of order 5
        {0x3, {1, 1, 0, 0, 1}, 0, false, 1},      // irreducibility alone
        {0x13, {1, 1, 0, 0, 1}, 0, false, 0},     // splits over GF(16)
        {0x3, {1, 0, 0, 0, 1}, 0, false, 0},      // (x + 1)^4
    };
    for (const Case& c : cases) {
        TestField field(degreeOfMask(c.fieldPoly), c.fieldPoly);
        TestPoly p(field, 4, c.coeffs);
        // The slots start 20 bytes into a heap block, so they are 4-aligned.
        auto* flag = reinterpret_cast<int32_t*>(p.slots());
        ASSERT_EQ(c.primitivity ? zansPolyGFPrimitive_8u(p, c.knownIrreducible, flag)
                                : zansPolyGFIrreducible_8u(p, flag),
                  StatusOk);
        EXPECT_EQ(flagAt(p.slots()), c.expected)
            << (c.primitivity ? "primitivity" : "irreducibility") << " over field 0x" << std::hex
            << c.fieldPoly << ", known " << c.knownIrreducible;
    }
}
