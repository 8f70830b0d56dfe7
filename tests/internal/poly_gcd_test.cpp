// SPDX-License-Identifier: Apache-2.0 OR MIT
// Greatest common divisor.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "poly_testing.hpp"

using namespace poly_testing;

namespace {

struct ZeroBlock {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0);
    PolyGFContext_8u* get() { return reinterpret_cast<PolyGFContext_8u*>(bytes.data()); }
};

// The monic polynomial of degree d whose lower coefficients are the base-q
// digits of `index`.
Coeffs monic(uint32_t q, int32_t d, uint32_t index) {
    Coeffs c(static_cast<size_t>(d) + 1, 0);
    for (int32_t i = 0; i < d; ++i, index /= q) c[i] = static_cast<uint8_t>(index % q);
    c[d] = 1;
    return c;
}

}  // namespace

TEST(PolyGcd, WorkedCases) {
    TestField binary(1, 0x3);
    TestField field(4, 0x13);
    const struct {
        const TestField* field;
        Coeffs a, b, gcd;
    } cases[] = {
        {&field, {0}, {0}, {0}},
        {&field, {1, 2, 0, 0}, {0}, {1, 2}},  // zero leading coefficients dropped
        {&field, {0, 0}, {3, 0, 1, 0}, {3, 0, 1}},
        {&field, {1, 2, 3}, {5}, {5}},        // a constant, not 1
        {&binary, {1, 0, 1}, {1, 1}, {1, 1}},  // x^2 + 1 and x + 1
        {&field, {1, 1}, {2, 2}, {2, 2}},     // not monic, and depends on the order
        {&field, {2, 2}, {1, 1}, {1, 1}},
        {&field, {6, 1, 1}, {0, 0, 1}, {7}},  // remainders x + 6, then 6^2 = 7
    };
    for (const auto& c : cases) {
        TestPoly a(*c.field, 5, c.a), b(*c.field, 5, c.b), g(*c.field, 5);
        ASSERT_EQ(zansPolyGFGCD_8u(a, b, g), StatusOk);
        EXPECT_EQ(g.coeffs(), c.gcd);
    }
}

// A result that is a copy of an operand takes that operand's field
// reference (here two contexts of the same field).
TEST(PolyGcd, ResultFieldFollowsTheOperandItCopies) {
    TestField fieldA(4, 0x13), fieldB(4, 0x13), fieldG(4, 0x13);
    TestPoly zero(fieldA, 3), b(fieldB, 3, {3, 0, 1}), g(fieldG, 3);
    ASSERT_EQ(zansPolyGFGCD_8u(zero, b, g), StatusOk);
    EXPECT_EQ(g.coeffs(), (Coeffs{3, 0, 1}));
    EXPECT_EQ(g.field(), fieldB.get());
    TestPoly a(fieldA, 3, {3, 0, 1}), zeroB(fieldB, 3), g2(fieldG, 3);
    ASSERT_EQ(zansPolyGFGCD_8u(a, zeroB, g2), StatusOk);
    EXPECT_EQ(g2.field(), fieldA.get());
}

// Over small fields: the gcd divides both operands, and every monic common
// divisor, found by trying every monic polynomial up to the smaller degree,
// divides the gcd.
TEST(PolyGcd, BruteForceOverSmallFields) {
    std::mt19937 rng(37);
    const struct {
        uint32_t poly;
        int32_t commonMax, cofactorMax;
    } fields[] = {{0x3, 3, 4}, {0x7, 2, 2}, {0xB, 2, 1}};
    for (const auto& sample : fields) {
        TestField field(degreeOfMask(sample.poly), sample.poly);
        const RefField ref(field);
        const uint32_t q = ref.q();
        for (int32_t trial = 0; trial < 25; ++trial) {
            const Coeffs common = randomPoly(rng, q, 1 + static_cast<int32_t>(rng() % sample.commonMax));
            const Coeffs ca = refMul(ref, common, randomPoly(rng, q, static_cast<int32_t>(rng() % (sample.cofactorMax + 1))));
            const Coeffs cb = refMul(ref, common, randomPoly(rng, q, static_cast<int32_t>(rng() % (sample.cofactorMax + 1))));
            TestPoly a(field, deg(ca), ca), b(field, deg(cb), cb), g(field, 10);
            ASSERT_EQ(zansPolyGFGCD_8u(a, b, g), StatusOk);
            const Coeffs gcd = g.coeffs();
            ASSERT_FALSE(isZero(gcd));
            EXPECT_TRUE(refDivides(ref, gcd, ca));
            EXPECT_TRUE(refDivides(ref, gcd, cb));
            EXPECT_TRUE(refDivides(ref, common, gcd));
            const int32_t top = std::min(deg(ca), deg(cb));
            for (int32_t d = 1; d <= top; ++d) {
                uint32_t count = 1;
                for (int32_t i = 0; i < d; ++i) count *= q;
                for (uint32_t index = 0; index < count; ++index) {
                    const Coeffs divisor = monic(q, d, index);
                    if (refDivides(ref, divisor, ca) && refDivides(ref, divisor, cb))
                        ASSERT_TRUE(refDivides(ref, divisor, gcd)) << "field " << sample.poly;
                }
            }
        }
    }
}

// Over larger fields: the gcd divides both, and the cofactors are coprime.
// G may be either operand.
TEST(PolyGcd, CofactorsCoprimeAndInPlace) {
    std::mt19937 rng(41);
    for (uint32_t poly : {0x25u, 0x11Du, 0x11Bu}) {
        TestField field(degreeOfMask(poly), poly);
        const RefField ref(field);
        for (int32_t trial = 0; trial < 20; ++trial) {
            const Coeffs common = randomPoly(rng, ref.q(), static_cast<int32_t>(rng() % 6));
            const Coeffs ca = refMul(ref, common, randomPoly(rng, ref.q(), static_cast<int32_t>(rng() % 12)));
            const Coeffs cb = refMul(ref, common, randomPoly(rng, ref.q(), static_cast<int32_t>(rng() % 12)));
            TestPoly a(field, 30, ca), b(field, 30, cb), g(field, 30);
            ASSERT_EQ(zansPolyGFGCD_8u(a, b, g), StatusOk);
            const Coeffs gcd = g.coeffs();
            Coeffs qa, qb, rest;
            refDivMod(ref, ca, gcd, qa, rest);
            ASSERT_TRUE(isZero(rest));
            refDivMod(ref, cb, gcd, qb, rest);
            ASSERT_TRUE(isZero(rest));
            TestPoly pa(field, 30, qa), pb(field, 30, qb), unit(field, 30);
            ASSERT_EQ(zansPolyGFGCD_8u(pa, pb, unit), StatusOk);
            EXPECT_EQ(unit.degree(), 0);
            EXPECT_FALSE(isZero(unit.coeffs()));

            ASSERT_EQ(zansPolyGFGCD_8u(a, b, a), StatusOk);  // G = A
            EXPECT_EQ(a.coeffs(), gcd);
            a.set(ca);
            ASSERT_EQ(zansPolyGFGCD_8u(a, b, b), StatusOk);  // G = B
            EXPECT_EQ(b.coeffs(), gcd);
        }
    }
}

TEST(PolyGcd, OperandAndResultLimits) {
    TestField field(8, 0x11D);
    const RefField ref(field);
    std::mt19937 rng(43);
    TestPoly b(field, 3, {1, 2, 3, 4});
    TestPoly g(field, 10);
    for (int32_t degree : {256, 300}) {
        TestPoly big(field, degree, randomPoly(rng, 256, degree));
        expectStatusUntouched(StatusOutOfRange, {&big, &b, &g}, [&] { return zansPolyGFGCD_8u(big, b, g); });
        expectStatusUntouched(StatusOutOfRange, {&big, &b, &g}, [&] { return zansPolyGFGCD_8u(b, big, g); });
    }
    // Degree 255 fits the working registers; so does a longer recorded
    // degree whose top slots are zero.
    const Coeffs c255 = randomPoly(rng, 256, 255);
    TestPoly top(field, 255, c255);
    ASSERT_EQ(zansPolyGFGCD_8u(top, b, g), StatusOk);
    EXPECT_TRUE(refDivides(ref, g.coeffs(), c255));
    Coeffs padded = c255;
    padded.resize(400, 0);
    TestPoly longRecord(field, 399, padded), g2(field, 10);
    ASSERT_EQ(zansPolyGFGCD_8u(longRecord, b, g2), StatusOk);
    EXPECT_EQ(g2.coeffs(), g.coeffs());

    // A zero operand passes the recorded-degree check, but the other
    // operand is the result and must fit.
    TestPoly zero(field, 0), five(field, 5, {1, 2, 3, 4, 5, 6}), g5(field, 4), g6(field, 5);
    expectStatusUntouched(StatusCapacityExceeded, {&zero, &five, &g5}, [&] { return zansPolyGFGCD_8u(zero, five, g5); });
    expectStatusUntouched(StatusCapacityExceeded, {&zero, &five, &g5}, [&] { return zansPolyGFGCD_8u(five, zero, g5); });
    ASSERT_EQ(zansPolyGFGCD_8u(zero, five, g6), StatusOk);
    EXPECT_EQ(g6.coeffs(), five.coeffs());
    TestPoly g1(field, 0, {7});
    ASSERT_EQ(zansPolyGFGCD_8u(zero, zero, g1), StatusOk);
    EXPECT_EQ(g1.coeffs(), (Coeffs{0}));
}

TEST(PolyGcd, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    // A recorded at degree 5 with slots 3..5 zero: G needs 5 slots
    // (the smaller recorded degree is 4), although the gcd has degree 2 at most.
    TestPoly a(field, 5, {1, 1, 1, 0, 0, 0}), b(field, 4, {1, 0, 0, 0, 1});
    TestPoly g4(field, 3), g5(field, 4);
    ZeroBlock zeros;
    PolyGFContext_8u* bad = zeros.get();
    EXPECT_EQ(zansPolyGFGCD_8u(nullptr, bad, bad), StatusNullPointer);
    EXPECT_EQ(zansPolyGFGCD_8u(bad, nullptr, bad), StatusNullPointer);
    EXPECT_EQ(zansPolyGFGCD_8u(bad, bad, nullptr), StatusNullPointer);
    const std::initializer_list<const TestPoly*> all = {&a, &b, &g4};
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFGCD_8u(bad, b, g4); });
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFGCD_8u(a, bad, g4); });
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFGCD_8u(a, b, bad); });
    expectStatusUntouched(StatusCapacityExceeded, all, [&] { return zansPolyGFGCD_8u(a, b, g4); });
    ASSERT_EQ(zansPolyGFGCD_8u(a, b, g5), StatusOk);  // x^2 + x + 1 and (x + 1)^4: coprime
    EXPECT_EQ(g5.degree(), 0);
    EXPECT_FALSE(isZero(g5.coeffs()));
}
