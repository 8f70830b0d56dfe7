// SPDX-License-Identifier: Apache-2.0 OR MIT
// Root listing by exhaustive search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "poly_testing.hpp"

using namespace poly_testing;

namespace {

// Runs the search into a 256-byte array of sentinels and returns the roots;
// also checks that nothing past the count was written.
Coeffs roots(const TestPoly& p) {
    std::vector<uint8_t> out(256, 0xEE);
    int32_t count = -1;
    EXPECT_EQ(zansPolyGFRoots_8u(p, out.data(), &count), StatusOk);
    if (count < 0 || count > 255) {
        ADD_FAILURE() << "count " << count;
        return {};
    }
    for (size_t i = static_cast<size_t>(count); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << i;
    return Coeffs(out.begin(), out.begin() + count);
}

}  // namespace

TEST(PolyRoots, WorkedCases) {
    TestField binary(1, 0x3);
    TestField f4(2, 0x7);
    TestField f16(4, 0x13);
    const struct {
        const TestField* field;
        Coeffs poly, roots;
    } cases[] = {
        {&f16, {6, 1, 1}, {2, 3}},   // (x + 2)(x + 3)
        {&f16, {0, 0, 1}, {}},       // x^2: 0 is never tried
        {&f16, {1, 0, 1}, {1}},      // (x + 1)^2: once
        {&f16, {9}, {}},
        {&f16, {0}, {}},
        {&f16, {0, 0, 0}, {1, 2}},   // degree 2, all slots zero: the first two elements
        {&f16, {6, 1, 1, 0}, {2, 3}},  // a zero top slot lets the search go on
        {&binary, {1, 1}, {1}},
        {&binary, {1, 1, 1}, {}},    // irreducible over GF(2)
        {&f4, {1, 1, 0, 1}, {}},     // x^3 + x + 1, irreducible over GF(4)
    };
    for (const auto& c : cases) {
        TestPoly p(*c.field, 5, c.poly);
        EXPECT_EQ(roots(p), c.roots);
    }
}

// Every reported root is a zero of the polynomial (by the bitwise
// reference), the roots ascend without repeats, and every nonzero element
// below the last one tried that is not reported is not a zero.
TEST(PolyRoots, AgreeWithEvaluationEverywhere) {
    std::mt19937 rng(47);
    for (uint32_t poly : identityFieldPolynomials()) {
        TestField field(degreeOfMask(poly), poly);
        const RefField ref(field);
        const uint32_t q = ref.q();
        for (int32_t trial = 0; trial < 20; ++trial) {
            // Some linear factors (repeats allowed) times a random factor.
            Coeffs c = randomPoly(rng, q, static_cast<int32_t>(rng() % 4));
            const int32_t linear = static_cast<int32_t>(rng() % 6);
            for (int32_t i = 0; i < linear; ++i)
                c = refMul(ref, c, {static_cast<uint8_t>(rng() % q), 1});
            TestPoly p(field, deg(c), c);
            const Coeffs found = roots(p);
            ASSERT_LE(static_cast<int32_t>(found.size()), deg(c));
            EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
            EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
            const bool stoppedEarly = static_cast<int32_t>(found.size()) == deg(c);
            const uint32_t lastTried = stoppedEarly && !found.empty() ? found.back() : q - 1;
            for (uint32_t x = 1; x <= lastTried; ++x) {
                const bool listed = std::find(found.begin(), found.end(), x) != found.end();
                EXPECT_EQ(refEval(ref, c, static_cast<uint8_t>(x)) == 0, listed)
                    << "field " << poly << " x " << x;
            }
        }
    }
}

TEST(PolyRoots, ChecksWriteNothing) {
    TestField field(4, 0x13);
    TestPoly p(field, 2, {6, 1, 1});
    std::vector<uint8_t> zeros(64, 0);
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int32_t count = -1;
    EXPECT_EQ(zansPolyGFRoots_8u(p, nullptr, &count), StatusNullPointer);
    EXPECT_EQ(zansPolyGFRoots_8u(p, out, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFRoots_8u(nullptr, out, &count), StatusNullPointer);
    EXPECT_EQ(zansPolyGFRoots_8u(reinterpret_cast<const PolyGFContext_8u*>(zeros.data()), out, &count),
              StatusContextMismatch);
    EXPECT_EQ(zansPolyGFRoots_8u(reinterpret_cast<const PolyGFContext_8u*>(field.get()), out, &count),
              StatusContextMismatch);
    EXPECT_EQ(count, -1);
    for (uint8_t v : out) EXPECT_EQ(v, 0xEE);
}
