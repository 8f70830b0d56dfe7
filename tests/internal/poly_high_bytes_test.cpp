// SPDX-License-Identifier: Apache-2.0 OR MIT
// Coefficient bytes not below the field's order (a caller can store any byte
// through GetRef or SetCoeffs) act as their low m bits in every operation,
// and results are stored reduced.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "poly_testing.hpp"

using namespace poly_testing;

namespace {

Coeffs randomBytes(std::mt19937& rng, int32_t degree) {
    Coeffs c(static_cast<size_t>(degree) + 1);
    for (auto& v : c) v = static_cast<uint8_t>(rng());
    return c;
}
Coeffs reduced(Coeffs c, uint32_t q) {
    for (auto& v : c) v = static_cast<uint8_t>(v & (q - 1));
    return c;
}

// The same operation on the raw and on the reduced operands gives the same
// result, and the result is reduced.
void expectSameResult(const TestPoly& raw, const TestPoly& clean, uint32_t q, const char* what) {
    EXPECT_EQ(raw.coeffs(), clean.coeffs()) << what;
    for (uint8_t v : raw.coeffs()) EXPECT_LT(v, q) << what;
}

}  // namespace

TEST(PolyHighBytes, ActAsTheirLowBitsEverywhere) {
    std::mt19937 rng(53);
    for (uint32_t poly : {0x3u, 0x13u, 0x25u}) {
        TestField field(degreeOfMask(poly), poly);
        const uint32_t q = static_cast<uint32_t>(field.order());
        for (int32_t trial = 0; trial < 20; ++trial) {
            const Coeffs ra = randomBytes(rng, static_cast<int32_t>(rng() % 10));
            const Coeffs rb = randomBytes(rng, 1 + static_cast<int32_t>(rng() % 5));
            TestPoly a(field, 9, ra), b(field, 9, rb);
            TestPoly ca(field, 9, reduced(ra, q)), cb(field, 9, reduced(rb, q));
            TestPoly out1(field, 30), out2(field, 30), out3(field, 30), out4(field, 30);

            ASSERT_EQ(zansPolyGFCopy_8u(a, out1), StatusOk);
            ASSERT_EQ(zansPolyGFCopy_8u(ca, out2), StatusOk);
            expectSameResult(out1, out2, q, "copy");
            ASSERT_EQ(zansPolyGFAdd_8u(a, b, out1), StatusOk);
            ASSERT_EQ(zansPolyGFAdd_8u(ca, cb, out2), StatusOk);
            expectSameResult(out1, out2, q, "add");
            ASSERT_EQ(zansPolyGFShlC_8u(a, 3, out1), StatusOk);
            ASSERT_EQ(zansPolyGFShlC_8u(ca, 3, out2), StatusOk);
            expectSameResult(out1, out2, q, "shl");
            ASSERT_EQ(zansPolyGFShrC_8u(a, 1, out1), StatusOk);
            ASSERT_EQ(zansPolyGFShrC_8u(ca, 1, out2), StatusOk);
            expectSameResult(out1, out2, q, "shr");
            ASSERT_EQ(zansPolyGFDerive_8u(a, out1), StatusOk);
            ASSERT_EQ(zansPolyGFDerive_8u(ca, out2), StatusOk);
            expectSameResult(out1, out2, q, "derive");
            ASSERT_EQ(zansPolyGFMul_8u(a, b, out1), StatusOk);
            ASSERT_EQ(zansPolyGFMul_8u(ca, cb, out2), StatusOk);
            expectSameResult(out1, out2, q, "mul");
            ASSERT_EQ(zansPolyGFDiv_8u(a, b, out1, out3), StatusOk);
            ASSERT_EQ(zansPolyGFDiv_8u(ca, cb, out2, out4), StatusOk);
            expectSameResult(out1, out2, q, "quotient");
            expectSameResult(out3, out4, q, "remainder");
            ASSERT_EQ(zansPolyGFMod_8u(a, b, out1), StatusOk);
            ASSERT_EQ(zansPolyGFMod_8u(ca, cb, out2), StatusOk);
            expectSameResult(out1, out2, q, "mod");
            ASSERT_EQ(zansPolyGFGCD_8u(a, b, out1), StatusOk);
            ASSERT_EQ(zansPolyGFGCD_8u(ca, cb, out2), StatusOk);
            expectSameResult(out1, out2, q, "gcd");

            for (uint32_t x = 0; x < q; ++x) {
                uint8_t v1 = 0, v2 = 1;
                ASSERT_EQ(zansPolyGFValue_8u(a, x, &v1), StatusOk);
                ASSERT_EQ(zansPolyGFValue_8u(ca, x, &v2), StatusOk);
                EXPECT_EQ(v1, v2);
            }
            uint8_t r1[256], r2[256];
            int32_t n1 = -1, n2 = -2;
            ASSERT_EQ(zansPolyGFRoots_8u(a, r1, &n1), StatusOk);
            ASSERT_EQ(zansPolyGFRoots_8u(ca, r2, &n2), StatusOk);
            ASSERT_EQ(n1, n2);
            EXPECT_EQ(Coeffs(r1, r1 + n1), Coeffs(r2, r2 + n2));
        }
    }
}
