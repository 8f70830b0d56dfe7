// SPDX-License-Identifier: Apache-2.0 OR MIT
// Copy, Add/Sub, ShlC, ShrC, Value and Derive.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "poly_testing.hpp"

using namespace poly_testing;

namespace {

// A zero-filled block: its identifier matches no context.
struct ZeroBlock {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0);
    PolyGFContext_8u* get() { return reinterpret_cast<PolyGFContext_8u*>(bytes.data()); }
};

}  // namespace

TEST(PolyCopy, NormalisesAndTakesTheSourceField) {
    TestField field(4, 0x13);
    TestField other(4, 0x13);  // same arithmetic, another context
    TestPoly src(field, 4, {7, 0, 3, 0, 0});
    TestPoly dst(other, 2);
    ASSERT_EQ(zansPolyGFCopy_8u(src, dst), StatusOk);
    EXPECT_EQ(dst.coeffs(), (Coeffs{7, 0, 3}));
    EXPECT_EQ(dst.field(), field.get());
    EXPECT_EQ(src.degree(), 4);  // the source is not normalised

    ASSERT_EQ(zansPolyGFCopy_8u(src, src), StatusOk);  // in place: a normalising no-op
    EXPECT_EQ(src.coeffs(), (Coeffs{7, 0, 3}));
}

TEST(PolyCopy, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    TestPoly src(field, 4, {7, 0, 3, 0, 0});
    TestPoly small(field, 1, {5, 5});  // normalised degree 2 needs 3 slots
    ZeroBlock zeros;
    EXPECT_EQ(zansPolyGFCopy_8u(nullptr, small), StatusNullPointer);
    EXPECT_EQ(zansPolyGFCopy_8u(zeros.get(), nullptr), StatusNullPointer);
    expectStatusUntouched(StatusContextMismatch, {&src}, [&] { return zansPolyGFCopy_8u(src, zeros.get()); });
    expectStatusUntouched(StatusContextMismatch, {&small}, [&] { return zansPolyGFCopy_8u(zeros.get(), small); });
    expectStatusUntouched(StatusCapacityExceeded, {&src, &small}, [&] { return zansPolyGFCopy_8u(src, small); });
}

TEST(PolyAdd, WorkedCasesAndCapacity) {
    TestField field(4, 0x13);
    TestPoly a(field, 2, {1, 0, 1});  // x^2 + 1
    TestPoly b(field, 2, {0, 1, 1});  // x^2 + x
    TestPoly sum(field, 4);
    ASSERT_EQ(zansPolyGFAdd_8u(a, b, sum), StatusOk);
    EXPECT_EQ(sum.coeffs(), (Coeffs{1, 1}));
    ASSERT_EQ(zansPolyGFAdd_8u(a, a, sum), StatusOk);
    EXPECT_EQ(sum.coeffs(), (Coeffs{0}));

    // The capacity check uses the recorded degrees, not the sum's.
    TestPoly four(field, 4, {1, 2, 3, 4, 5});
    TestPoly small(field, 3);
    TestPoly exact(field, 4);
    expectStatusUntouched(StatusCapacityExceeded, {&four, &small},
                          [&] { return zansPolyGFAdd_8u(four, four, small); });
    ASSERT_EQ(zansPolyGFAdd_8u(four, four, exact), StatusOk);
    EXPECT_EQ(exact.coeffs(), (Coeffs{0}));
}

// One implementation under two names: equal results and statuses on sums,
// in-place sums and every failure.
TEST(PolyAdd, SubIsTheSameOperation) {
    TestField field(8, 0x11D);
    std::mt19937 rng(3);
    ZeroBlock zeros;
    for (int32_t trial = 0; trial < 40; ++trial) {
        const int32_t da = static_cast<int32_t>(rng() % 8), db = static_cast<int32_t>(rng() % 8);
        TestPoly a(field, da, randomPoly(rng, 256, da));
        TestPoly b(field, db, randomPoly(rng, 256, db));
        const int32_t room = static_cast<int32_t>(rng() % 8);
        TestPoly d1(field, room), d2(field, room);
        const Status s1 = zansPolyGFAdd_8u(a, b, d1);
        EXPECT_EQ(zansPolyGFSub_8u(a, b, d2), s1);
        EXPECT_EQ(d1.bytes(), d2.bytes());
    }
    TestPoly a(field, 2, {1, 2, 3});
    EXPECT_EQ(zansPolyGFSub_8u(a, a, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFSub_8u(a, zeros.get(), a), StatusContextMismatch);
}

TEST(PolyAdd, MatchesReferenceInAndOutOfPlace) {
    std::mt19937 rng(11);
    for (uint32_t poly : identityFieldPolynomials()) {
        TestField field(degreeOfMask(poly), poly);
        const uint32_t q = static_cast<uint32_t>(field.order());
        for (int32_t trial = 0; trial < 30; ++trial) {
            const int32_t da = static_cast<int32_t>(rng() % 10), db = static_cast<int32_t>(rng() % 10);
            const Coeffs ca = randomPoly(rng, q, da), cb = randomPoly(rng, q, db);
            const Coeffs expected = refAdd(ca, cb);
            TestPoly a(field, 10, ca), b(field, 10, cb), d(field, 10);
            ASSERT_EQ(zansPolyGFAdd_8u(a, b, d), StatusOk);
            EXPECT_EQ(d.coeffs(), expected);
            ASSERT_EQ(zansPolyGFAdd_8u(a, b, a), StatusOk);  // dst = A
            EXPECT_EQ(a.coeffs(), expected);
            a.set(ca);
            ASSERT_EQ(zansPolyGFAdd_8u(a, b, b), StatusOk);  // dst = B
            EXPECT_EQ(b.coeffs(), expected);
        }
    }
}

TEST(PolyAdd, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    TestPoly a(field, 2, {1, 2, 3}), b(field, 4, {1, 2, 3, 4, 5}), d(field, 3);
    ZeroBlock zeros;
    EXPECT_EQ(zansPolyGFAdd_8u(a, b, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFAdd_8u(nullptr, zeros.get(), d), StatusNullPointer);
    EXPECT_EQ(zansPolyGFAdd_8u(a, zeros.get(), nullptr), StatusNullPointer);
    PolyGFContext_8u* bad = zeros.get();
    expectStatusUntouched(StatusContextMismatch, {&a, &b, &d}, [&] { return zansPolyGFAdd_8u(bad, b, d); });
    expectStatusUntouched(StatusContextMismatch, {&a, &b, &d}, [&] { return zansPolyGFAdd_8u(a, bad, d); });
    expectStatusUntouched(StatusContextMismatch, {&a, &b}, [&] { return zansPolyGFAdd_8u(a, b, bad); });
    expectStatusUntouched(StatusCapacityExceeded, {&a, &b, &d}, [&] { return zansPolyGFAdd_8u(b, a, d); });
}

TEST(PolyShift, WorkedCases) {
    TestField field(4, 0x13);
    TestField other(4, 0x13);
    TestPoly zero(field, 0);
    TestPoly three(field, 2), four(field, 3);
    expectStatusUntouched(StatusCapacityExceeded, {&zero, &three},
                          [&] { return zansPolyGFShlC_8u(zero, 3, three); });
    ASSERT_EQ(zansPolyGFShlC_8u(zero, 3, four), StatusOk);  // zero, yet needs 4 slots
    EXPECT_EQ(four.coeffs(), (Coeffs{0}));

    // Shift 0 is a normalising copy that keeps the destination's field.
    TestPoly src(field, 3, {1, 2, 0, 0});
    TestPoly dst(other, 3);
    ASSERT_EQ(zansPolyGFShlC_8u(src, 0, dst), StatusOk);
    EXPECT_EQ(dst.coeffs(), (Coeffs{1, 2}));
    EXPECT_EQ(dst.field(), other.get());

    // A shift beyond the degree gives zero whatever the room.
    TestPoly one(field, 0, {9});
    ASSERT_EQ(zansPolyGFShrC_8u(src, 7, one), StatusOk);
    EXPECT_EQ(one.coeffs(), (Coeffs{0}));
    ASSERT_EQ(zansPolyGFShrC_8u(src, INT32_MAX, one), StatusOk);
    EXPECT_EQ(one.coeffs(), (Coeffs{0}));
}

// ShlC is a product with x^s, ShrC the quotient by x^s; in place too.
TEST(PolyShift, MatchesReferenceInAndOutOfPlace) {
    std::mt19937 rng(5);
    TestField field(5, 0x25);
    for (int32_t trial = 0; trial < 60; ++trial) {
        const int32_t degree = static_cast<int32_t>(rng() % 12);
        const int32_t shift = static_cast<int32_t>(rng() % 14);
        const Coeffs c = randomPoly(rng, 32, degree);
        Coeffs up(static_cast<size_t>(shift), 0);
        up.insert(up.end(), c.begin(), c.end());
        const Coeffs down = shift > degree ? Coeffs{0} : trim(Coeffs(c.begin() + shift, c.end()));

        TestPoly src(field, 30, c), dst(field, 30);
        ASSERT_EQ(zansPolyGFShlC_8u(src, shift, dst), StatusOk);
        EXPECT_EQ(dst.coeffs(), up);
        ASSERT_EQ(zansPolyGFShrC_8u(src, shift, dst), StatusOk);
        EXPECT_EQ(dst.coeffs(), down);
        ASSERT_EQ(zansPolyGFShlC_8u(src, shift, src), StatusOk);
        EXPECT_EQ(src.coeffs(), up);
        src.set(c);
        ASSERT_EQ(zansPolyGFShrC_8u(src, shift, src), StatusOk);
        EXPECT_EQ(src.coeffs(), down);
    }
}

TEST(PolyShift, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    TestPoly src(field, 3, {1, 2, 3, 4}), dst(field, 3, {5});
    ZeroBlock zeros;
    for (auto op : {zansPolyGFShlC_8u, zansPolyGFShrC_8u}) {
        EXPECT_EQ(op(src, -1, nullptr), StatusNullPointer);
        EXPECT_EQ(op(nullptr, -1, zeros.get()), StatusNullPointer);
        // The shift's sign is tested after both identifiers.
        expectStatusUntouched(StatusContextMismatch, {&dst}, [&] { return op(zeros.get(), -1, dst); });
        expectStatusUntouched(StatusContextMismatch, {&src}, [&] { return op(src, -1, zeros.get()); });
        for (int32_t shift : {-1, INT32_MIN})
            expectStatusUntouched(StatusNegativeShift, {&src, &dst}, [&] { return op(src, shift, dst); });
    }
    TestPoly two(field, 2);
    expectStatusUntouched(StatusCapacityExceeded, {&src, &two}, [&] { return zansPolyGFShlC_8u(src, 0, two); });
    // deg + shift is formed without overflow.
    expectStatusUntouched(StatusCapacityExceeded, {&src, &dst},
                          [&] { return zansPolyGFShlC_8u(src, INT32_MAX, dst); });
    TestPoly one(field, 0);
    expectStatusUntouched(StatusCapacityExceeded, {&src, &one}, [&] { return zansPolyGFShrC_8u(src, 2, one); });
    ASSERT_EQ(zansPolyGFShrC_8u(src, 3, one), StatusOk);
    EXPECT_EQ(one.coeffs(), (Coeffs{4}));
}

TEST(PolyValue, WorkedCasesAndPointRange) {
    TestField field(4, 0x13);
    TestPoly p(field, 2, {1, 1, 1});
    uint8_t v = 0;
    ASSERT_EQ(zansPolyGFValue_8u(p, 2, &v), StatusOk);
    EXPECT_EQ(v, 7);  // 4 + 2 + 1
    ASSERT_EQ(zansPolyGFValue_8u(p, 0x102, &v), StatusOk);  // low 8 bits: 2
    EXPECT_EQ(v, 7);

    TestPoly constant(field, 3, {9, 0, 0, 0});  // leading zero slots
    TestPoly lowZero(field, 2, {0, 5, 3});
    for (uint32_t x = 0; x < 16; ++x) {
        ASSERT_EQ(zansPolyGFValue_8u(constant, x, &v), StatusOk);
        EXPECT_EQ(v, 9);
    }
    ASSERT_EQ(zansPolyGFValue_8u(lowZero, 0, &v), StatusOk);
    EXPECT_EQ(v, 0);

    // A point that is not an element, like an element operation's argument.
    for (uint32_t point : {16u, 255u, 0x110u}) {
        v = 0xEE;
        EXPECT_EQ(zansPolyGFValue_8u(p, point, &v), StatusOutOfRange) << point;
        EXPECT_EQ(v, 0xEE);
    }
    ZeroBlock zeros;
    EXPECT_EQ(zansPolyGFValue_8u(p, 1, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFValue_8u(nullptr, 99, &v), StatusNullPointer);
    EXPECT_EQ(zansPolyGFValue_8u(zeros.get(), 99, &v), StatusContextMismatch);
    EXPECT_EQ(v, 0xEE);
}

TEST(PolyValue, MatchesReferenceEveryPoint) {
    std::mt19937 rng(17);
    for (uint32_t poly : identityFieldPolynomials()) {
        TestField field(degreeOfMask(poly), poly);
        const RefField ref(field);
        for (int32_t trial = 0; trial < 5; ++trial) {
            const Coeffs c = randomPoly(rng, ref.q(), static_cast<int32_t>(rng() % 9));
            TestPoly p(field, 8, c);
            for (uint32_t x = 0; x < ref.q(); ++x) {
                uint8_t v = 0;
                ASSERT_EQ(zansPolyGFValue_8u(p, x, &v), StatusOk);
                ASSERT_EQ(v, refEval(ref, c, static_cast<uint8_t>(x))) << poly << " at " << x;
            }
        }
    }
}

TEST(PolyDerive, WorkedCasesAndCapacity) {
    TestField field(4, 0x13);
    TestPoly d(field, 3);
    const struct {
        Coeffs src;
        Coeffs derivative;
    } cases[] = {
        {{1, 1, 1, 1}, {1, 0, 1}},  // x^3 + x^2 + x + 1 -> x^2 + 1
        {{1, 0, 1}, {0}},           // x^2 + 1 -> 0
        {{7}, {0}},
        {{3, 5, 9, 4}, {5, 0, 4}},  // 5 + 2*9x + 3*4x^2
    };
    for (const auto& c : cases) {
        TestPoly src(field, 3, c.src);
        ASSERT_EQ(zansPolyGFDerive_8u(src, d), StatusOk);
        EXPECT_EQ(d.coeffs(), c.derivative);
        ASSERT_EQ(zansPolyGFDerive_8u(src, src), StatusOk);  // in place
        EXPECT_EQ(src.coeffs(), c.derivative);
    }

    TestPoly four(field, 4, {1, 2, 3, 4, 5});
    TestPoly room4(field, 3), room3(field, 2);
    ASSERT_EQ(zansPolyGFDerive_8u(four, room4), StatusOk);  // the derivative needs 4 slots
    EXPECT_EQ(room4.coeffs(), (Coeffs{2, 0, 4}));
    expectStatusUntouched(StatusCapacityExceeded, {&four, &room3},
                          [&] { return zansPolyGFDerive_8u(four, room3); });
    ZeroBlock zeros;
    EXPECT_EQ(zansPolyGFDerive_8u(four, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFDerive_8u(nullptr, zeros.get()), StatusNullPointer);
    expectStatusUntouched(StatusContextMismatch, {&four}, [&] { return zansPolyGFDerive_8u(four, zeros.get()); });
    expectStatusUntouched(StatusContextMismatch, {&room3}, [&] { return zansPolyGFDerive_8u(zeros.get(), room3); });
}

// (a b)' = a' b + a b' on random polynomials over several fields.
TEST(PolyDerive, ProductRule) {
    std::mt19937 rng(23);
    for (uint32_t poly : identityFieldPolynomials()) {
        TestField field(degreeOfMask(poly), poly);
        const uint32_t q = static_cast<uint32_t>(field.order());
        for (int32_t trial = 0; trial < 20; ++trial) {
            TestPoly a(field, 20, randomPoly(rng, q, static_cast<int32_t>(rng() % 10)));
            TestPoly b(field, 20, randomPoly(rng, q, static_cast<int32_t>(rng() % 10)));
            TestPoly ab(field, 20), lhs(field, 20), da(field, 20), db(field, 20), t1(field, 20),
                t2(field, 20), rhs(field, 20);
            ASSERT_EQ(zansPolyGFMul_8u(a, b, ab), StatusOk);
            ASSERT_EQ(zansPolyGFDerive_8u(ab, lhs), StatusOk);
            ASSERT_EQ(zansPolyGFDerive_8u(a, da), StatusOk);
            ASSERT_EQ(zansPolyGFDerive_8u(b, db), StatusOk);
            ASSERT_EQ(zansPolyGFMul_8u(da, b, t1), StatusOk);
            ASSERT_EQ(zansPolyGFMul_8u(a, db, t2), StatusOk);
            ASSERT_EQ(zansPolyGFAdd_8u(t1, t2, rhs), StatusOk);
            EXPECT_EQ(lhs.coeffs(), rhs.coeffs()) << "field " << poly;
        }
    }
}
