// SPDX-License-Identifier: Apache-2.0 OR MIT
// Product, division with remainder, and remainder.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "poly_testing.hpp"

using namespace poly_testing;

namespace {

struct ZeroBlock {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0);
    PolyGFContext_8u* get() { return reinterpret_cast<PolyGFContext_8u*>(bytes.data()); }
};

// A context header claiming an enormous degree, backed by a single slot:
// any call that trusted a wrapped-around size check would run past it.
struct HugeDegreeHeader {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(zandi::kPolyHeaderSize + 1, 0);
    explicit HugeDegreeHeader(const GFContext_8u* field) {
        auto* r = reinterpret_cast<zandi::PolyRecord*>(bytes.data());
        r->identifier = CtxIdPolyGF;
        r->capacity = INT32_MAX;
        r->degree = INT32_MAX - 1;
        zandi::setPolyField(r, reinterpret_cast<const zandi::GFRecord*>(field));
    }
    PolyGFContext_8u* get() { return reinterpret_cast<PolyGFContext_8u*>(bytes.data()); }
};

}  // namespace

TEST(PolyMul, MatchesReferenceInAndOutOfPlace) {
    std::mt19937 rng(29);
    for (uint32_t poly : identityFieldPolynomials()) {
        TestField field(degreeOfMask(poly), poly);
        const RefField ref(field);
        for (int32_t trial = 0; trial < 25; ++trial) {
            const Coeffs ca = randomPoly(rng, ref.q(), static_cast<int32_t>(rng() % 12));
            const Coeffs cb = randomPoly(rng, ref.q(), static_cast<int32_t>(rng() % 12));
            const Coeffs expected = refMul(ref, ca, cb);
            TestPoly a(field, 40, ca), b(field, 40, cb), p(field, 40);
            ASSERT_EQ(zansPolyGFMul_8u(a, b, p), StatusOk);
            EXPECT_EQ(p.coeffs(), expected) << "field " << poly;
            ASSERT_EQ(zansPolyGFMul_8u(a, b, a), StatusOk);  // P = A
            EXPECT_EQ(a.coeffs(), expected);
            ASSERT_EQ(zansPolyGFMul_8u(a, b, b), StatusOk);  // P = B, A now the product
            EXPECT_EQ(b.coeffs(), refMul(ref, expected, cb));
            a.set(ca);
            ASSERT_EQ(zansPolyGFMul_8u(a, a, a), StatusOk);  // A * A into A
            EXPECT_EQ(a.coeffs(), refMul(ref, ca, ca));
        }
    }
}

// The capacity check uses recorded degrees; the product is normalised.
TEST(PolyMul, CapacityFromRecordedDegrees) {
    TestField field(4, 0x13);
    TestPoly zero(field, 0), b(field, 2, {1, 2, 3});
    TestPoly p2(field, 1), p3(field, 2);
    expectStatusUntouched(StatusCapacityExceeded, {&zero, &b, &p2}, [&] { return zansPolyGFMul_8u(zero, b, p2); });
    ASSERT_EQ(zansPolyGFMul_8u(zero, b, p3), StatusOk);
    EXPECT_EQ(p3.coeffs(), (Coeffs{0}));

    TestPoly padded(field, 3, {2, 1, 0, 0});  // degree 3, true degree 1
    TestPoly p5(field, 4), p6(field, 5);
    expectStatusUntouched(StatusCapacityExceeded, {&padded, &b, &p5},
                          [&] { return zansPolyGFMul_8u(padded, b, p5); });
    ASSERT_EQ(zansPolyGFMul_8u(padded, b, p6), StatusOk);
    EXPECT_EQ(p6.degree(), 3);
    EXPECT_EQ(p6.coeffs(), refMul(RefField(field), {2, 1}, {1, 2, 3}));

    // deg A + deg B near 2^32 is refused, not wrapped.
    HugeDegreeHeader huge(field);
    EXPECT_EQ(zansPolyGFMul_8u(huge.get(), huge.get(), p6), StatusCapacityExceeded);
}

TEST(PolyMul, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    TestPoly a(field, 2, {1, 2, 3}), b(field, 2, {4, 5, 6}), p(field, 3);
    ZeroBlock zeros;
    PolyGFContext_8u* bad = zeros.get();
    EXPECT_EQ(zansPolyGFMul_8u(a, b, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFMul_8u(nullptr, bad, p), StatusNullPointer);
    EXPECT_EQ(zansPolyGFMul_8u(bad, nullptr, p), StatusNullPointer);
    expectStatusUntouched(StatusContextMismatch, {&a, &b, &p}, [&] { return zansPolyGFMul_8u(bad, b, p); });
    expectStatusUntouched(StatusContextMismatch, {&a, &b, &p}, [&] { return zansPolyGFMul_8u(a, bad, p); });
    expectStatusUntouched(StatusContextMismatch, {&a, &b}, [&] { return zansPolyGFMul_8u(a, b, bad); });
    expectStatusUntouched(StatusCapacityExceeded, {&a, &b, &p}, [&] { return zansPolyGFMul_8u(a, b, p); });
}

TEST(PolyDiv, WorkedCases) {
    TestField binary(1, 0x3);
    TestField field(4, 0x13);
    const struct {
        const TestField* field;
        Coeffs a, b, q, r;
    } cases[] = {
        {&binary, {1, 1, 0, 1}, {1, 1}, {0, 1, 1}, {1}},  // x^3 + x + 1 = (x^2 + x)(x + 1) + 1
        {&binary, {1, 1, 0}, {1, 1}, {1, 0}, {0}},        // quotient keeps degree 1
        {&field, {6, 3, 12}, {3}, {2, 1, 4}, {0}},        // constant divisor: A / 3
        {&field, {6, 3, 12}, {0}, {0}, {0}},              // zero divisor
        {&field, {5, 7, 0}, {1, 2, 3, 4}, {0}, {5, 7, 0}},  // deg A < deg B: R = A as recorded
        {&field, {6, 1, 1}, {6, 1, 1}, {1}, {0}},
    };
    for (const auto& c : cases) {
        TestPoly a(*c.field, 5, c.a), b(*c.field, 5, c.b), q(*c.field, 5), r(*c.field, 5);
        ASSERT_EQ(zansPolyGFDiv_8u(a, b, q, r), StatusOk);
        EXPECT_EQ(q.coeffs(), c.q);
        EXPECT_EQ(r.coeffs(), c.r);
        TestPoly r2(*c.field, 5);
        ASSERT_EQ(zansPolyGFMod_8u(a, b, r2), StatusOk);
        EXPECT_EQ(r2.coeffs(), c.r);
    }
    // The remainder alone is zero for every constant divisor, 0 included.
    TestField f8(8, 0x11D);
    TestPoly a(f8, 4, {1, 2, 3, 4, 5}), r(f8, 0);
    for (uint8_t c : {0, 1, 77}) {
        TestPoly b(f8, 0, {c});
        ASSERT_EQ(zansPolyGFMod_8u(a, b, r), StatusOk);
        EXPECT_EQ(r.coeffs(), (Coeffs{0}));
    }
}

// A = Q B + R with deg R < deg B, and Q, R equal to a bitwise reference.
TEST(PolyDiv, IdentityOnRandomPolynomials) {
    std::mt19937 rng(31);
    for (uint32_t poly : identityFieldPolynomials()) {
        TestField field(degreeOfMask(poly), poly);
        const RefField ref(field);
        for (int32_t trial = 0; trial < 40; ++trial) {
            const int32_t da = static_cast<int32_t>(rng() % 16), db = static_cast<int32_t>(rng() % 9);
            const Coeffs ca = randomPoly(rng, ref.q(), da), cb = randomPoly(rng, ref.q(), db);
            TestPoly a(field, da, ca), b(field, db, cb);
            TestPoly q(field, da + 1), r(field, db), r2(field, db);
            ASSERT_EQ(zansPolyGFDiv_8u(a, b, q, r), StatusOk);
            EXPECT_EQ(refAdd(refMul(ref, q.coeffs(), cb), r.coeffs()), trim(ca));
            if (db > 0) EXPECT_LT(r.degree(), db);
            if (db == 0) EXPECT_EQ(r.coeffs(), (Coeffs{0}));
            Coeffs rq, rr;
            refDivMod(ref, ca, cb, rq, rr);
            EXPECT_EQ(trim(q.coeffs()), rq);
            EXPECT_EQ(trim(r.coeffs()), rr);
            ASSERT_EQ(zansPolyGFMod_8u(a, b, r2), StatusOk);
            EXPECT_EQ(r2.coeffs(), r.coeffs());
        }
    }
}

// Capacities from recorded degrees: R needs deg B + 1 slots, Q deg A - deg B + 1.
TEST(PolyDiv, CapacityBoundaries) {
    TestField field(4, 0x13);
    TestPoly a(field, 6, {1, 2, 3, 4, 5, 6, 7}), b(field, 3, {1, 0, 0, 1});
    TestPoly q3(field, 2), q4(field, 3), r3(field, 2), r4(field, 3);
    expectStatusUntouched(StatusCapacityExceeded, {&a, &b, &q3, &r4},
                          [&] { return zansPolyGFDiv_8u(a, b, q3, r4); });
    expectStatusUntouched(StatusCapacityExceeded, {&a, &b, &q4, &r3},
                          [&] { return zansPolyGFDiv_8u(a, b, q4, r3); });
    expectStatusUntouched(StatusCapacityExceeded, {&a, &b, &r3}, [&] { return zansPolyGFMod_8u(a, b, r3); });
    EXPECT_EQ(zansPolyGFDiv_8u(a, b, q4, r4), StatusOk);
    EXPECT_EQ(zansPolyGFMod_8u(a, b, r4), StatusOk);
    // deg A < deg B: the difference is negative and any quotient fits.
    TestPoly q1(field, 0), r7(field, 6);
    EXPECT_EQ(zansPolyGFDiv_8u(b, a, q1, r7), StatusOk);
    EXPECT_EQ(q1.coeffs(), (Coeffs{0}));
    EXPECT_EQ(r7.coeffs(), b.coeffs());
}

// A divisor recorded with zero leading coefficients is divided at its true
// degree, so the quotient needs deg A - (true deg B) + 1 slots; the
// remainder still needs deg B + 1 (recorded).
TEST(PolyDiv, DivisorWithZeroLeadingCoefficients) {
    TestField field(8, 0x11D);
    const RefField ref(field);
    const Coeffs ca = {9, 8, 7, 6, 5, 4};
    TestPoly a(field, 5, ca), b(field, 3, {3, 200, 0, 0});
    TestPoly q3(field, 2), q5(field, 4), r3(field, 2), r4(field, 3);
    expectStatusUntouched(StatusCapacityExceeded, {&a, &b, &q3, &r4},
                          [&] { return zansPolyGFDiv_8u(a, b, q3, r4); });
    expectStatusUntouched(StatusCapacityExceeded, {&a, &b, &q5, &r3},
                          [&] { return zansPolyGFDiv_8u(a, b, q5, r3); });
    ASSERT_EQ(zansPolyGFDiv_8u(a, b, q5, r4), StatusOk);
    Coeffs rq, rr;
    refDivMod(ref, ca, {3, 200}, rq, rr);
    EXPECT_EQ(q5.coeffs(), rq);
    EXPECT_EQ(r4.coeffs(), rr);
    EXPECT_EQ(q5.degree(), 4);
    ASSERT_EQ(zansPolyGFMod_8u(a, b, r4), StatusOk);
    EXPECT_EQ(r4.coeffs(), rr);

    // A divisor whose slots are all zero is the zero polynomial.
    TestPoly zero(field, 3, {0, 0, 0, 0}), q6(field, 5);
    ASSERT_EQ(zansPolyGFDiv_8u(a, zero, q6, r4), StatusOk);
    EXPECT_EQ(q6.coeffs(), (Coeffs{0}));
    EXPECT_EQ(r4.coeffs(), (Coeffs{0}));
}

// The results keep the fields they were initialised with; the arithmetic is
// the dividend's.
TEST(PolyDiv, ResultsKeepTheirFieldReferences) {
    TestField field(4, 0x13);
    TestField other(4, 0x13);
    TestPoly a(field, 3, {1, 2, 3, 4}), b(other, 1, {5, 6});
    TestPoly q(other, 3), r(other, 3), p(other, 6);
    ASSERT_EQ(zansPolyGFDiv_8u(a, b, q, r), StatusOk);
    ASSERT_EQ(zansPolyGFMul_8u(a, b, p), StatusOk);
    EXPECT_EQ(q.field(), other.get());
    EXPECT_EQ(r.field(), other.get());
    EXPECT_EQ(p.field(), other.get());
}

// An output that is also an input, or a quotient that is the remainder:
// refused before anything is written, after the identifiers and before the
// capacities.
TEST(PolyDiv, AliasedOutputsAreRefused) {
    TestField field(4, 0x13);
    TestPoly a(field, 4, {1, 2, 3, 4, 5}), b(field, 2, {1, 1, 1}), q(field, 4), r(field, 4);
    TestPoly tiny(field, 0, {3});
    ZeroBlock zeros;
    const struct {
        TestPoly* q;
        TestPoly* r;
    } divCases[] = {{&a, &r}, {&b, &r}, {&q, &a}, {&q, &b}, {&q, &q}, {&a, &a}, {&tiny, &tiny}};
    for (const auto& c : divCases)
        expectStatusUntouched(StatusBadArgument, {&a, &b, &q, &r, &tiny},
                              [&] { return zansPolyGFDiv_8u(a, b, *c.q, *c.r); });
    for (TestPoly* out : {&a, &b})
        expectStatusUntouched(StatusBadArgument, {&a, &b}, [&] { return zansPolyGFMod_8u(a, b, *out); });
    expectStatusUntouched(StatusBadArgument, {&a}, [&] { return zansPolyGFMod_8u(a, a, a); });
    // The identifiers come first.
    EXPECT_EQ(zansPolyGFDiv_8u(a, zeros.get(), a, r), StatusContextMismatch);
    EXPECT_EQ(zansPolyGFMod_8u(zeros.get(), b, b), StatusContextMismatch);
    // A dividend that is also the divisor is only read.
    ASSERT_EQ(zansPolyGFDiv_8u(a, a, q, r), StatusOk);
    EXPECT_EQ(q.coeffs(), (Coeffs{1}));
    EXPECT_EQ(r.coeffs(), (Coeffs{0}));
}

TEST(PolyDiv, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    TestPoly a(field, 4, {1, 2, 3, 4, 5}), b(field, 2, {1, 1, 1}), q(field, 2), r(field, 2);
    ZeroBlock zeros;
    PolyGFContext_8u* bad = zeros.get();
    EXPECT_EQ(zansPolyGFDiv_8u(nullptr, bad, bad, bad), StatusNullPointer);
    EXPECT_EQ(zansPolyGFDiv_8u(bad, nullptr, bad, bad), StatusNullPointer);
    EXPECT_EQ(zansPolyGFDiv_8u(bad, bad, nullptr, bad), StatusNullPointer);
    EXPECT_EQ(zansPolyGFDiv_8u(bad, bad, bad, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFMod_8u(nullptr, bad, bad), StatusNullPointer);
    EXPECT_EQ(zansPolyGFMod_8u(bad, nullptr, bad), StatusNullPointer);
    EXPECT_EQ(zansPolyGFMod_8u(bad, bad, nullptr), StatusNullPointer);
    const std::initializer_list<const TestPoly*> all = {&a, &b, &q, &r};
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFDiv_8u(bad, b, q, r); });
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFDiv_8u(a, bad, q, r); });
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFDiv_8u(a, b, bad, r); });
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFDiv_8u(a, b, q, bad); });
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFMod_8u(bad, b, r); });
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFMod_8u(a, bad, r); });
    expectStatusUntouched(StatusContextMismatch, all, [&] { return zansPolyGFMod_8u(a, b, bad); });
    // The remainder needs deg B + 1 = 3 slots.
    TestPoly r1(field, 1);
    expectStatusUntouched(StatusCapacityExceeded, {&a, &b, &q, &r1}, [&] { return zansPolyGFDiv_8u(a, b, q, r1); });
    expectStatusUntouched(StatusCapacityExceeded, {&a, &b, &r1}, [&] { return zansPolyGFMod_8u(a, b, r1); });
}
