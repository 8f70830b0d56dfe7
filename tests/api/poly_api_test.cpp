// SPDX-License-Identifier: Apache-2.0 OR MIT
// Polynomials through the shared library: a round of the operations as a
// caller uses them, and Sub as the second name of Add.
#include <gtest/gtest.h>

#include <vector>

#include "zandi.h"

namespace {

struct Block {
    std::vector<uint8_t> bytes;
    explicit Block(int32_t size) : bytes(static_cast<size_t>(size), 0) {}
    PolyGFContext_8u* poly() { return reinterpret_cast<PolyGFContext_8u*>(bytes.data()); }
    GFContext_8u* field() { return reinterpret_cast<GFContext_8u*>(bytes.data()); }
};

Block newPoly(const GFContext_8u* field, int32_t maxDegree) {
    int32_t size = 0;
    EXPECT_EQ(zansPolyGFGetSize_8u(maxDegree, &size), StatusOk);
    Block b(size);
    EXPECT_EQ(zansPolyGFInit_8u(field, maxDegree, b.poly()), StatusOk);
    return b;
}

std::vector<uint8_t> coefficientsOf(PolyGFContext_8u* p) {
    uint8_t* c = nullptr;
    int32_t degree = -1;
    EXPECT_EQ(zansPolyGFGetRef_8u(&c, &degree, nullptr, p), StatusOk);
    return std::vector<uint8_t>(c, c + degree + 1);
}

}  // namespace

TEST(PolyApi, ProductRootsQuotientAndGcd) {
    int32_t size = 0;
    ASSERT_EQ(zansGFGetSize_8u(4, &size), StatusOk);
    Block field(size);
    const uint8_t x4x1[] = {1, 1, 0, 0, 1};
    ASSERT_EQ(zansGFInit_8u(4, x4x1, field.field()), StatusOk);

    // A Block's bytes stay where they were initialised when it is returned.
    Block a = newPoly(field.field(), 4), b = newPoly(field.field(), 4), p = newPoly(field.field(), 4);
    Block q = newPoly(field.field(), 4), r = newPoly(field.field(), 4);
    const uint8_t xPlus2[] = {2, 1}, xPlus3[] = {3, 1};
    ASSERT_EQ(zansPolyGFSetCoeffs_8u(xPlus2, 1, a.poly()), StatusOk);
    ASSERT_EQ(zansPolyGFSetCoeffs_8u(xPlus3, 1, b.poly()), StatusOk);
    ASSERT_EQ(zansPolyGFMul_8u(a.poly(), b.poly(), p.poly()), StatusOk);
    EXPECT_EQ(coefficientsOf(p.poly()), (std::vector<uint8_t>{6, 1, 1}));

    uint8_t roots[2] = {0, 0};
    int32_t count = 0;
    ASSERT_EQ(zansPolyGFRoots_8u(p.poly(), roots, &count), StatusOk);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(roots[0], 2);
    EXPECT_EQ(roots[1], 3);

    ASSERT_EQ(zansPolyGFDiv_8u(p.poly(), a.poly(), q.poly(), r.poly()), StatusOk);
    EXPECT_EQ(coefficientsOf(q.poly()), (std::vector<uint8_t>{3, 1}));
    EXPECT_EQ(coefficientsOf(r.poly()), (std::vector<uint8_t>{0}));
    ASSERT_EQ(zansPolyGFGCD_8u(p.poly(), b.poly(), r.poly()), StatusOk);
    EXPECT_EQ(coefficientsOf(r.poly()), (std::vector<uint8_t>{3, 1}));
    EXPECT_EQ(zansPolyGFDiv_8u(p.poly(), a.poly(), p.poly(), r.poly()), StatusBadArgument);
}

TEST(PolyApi, SubIsAdd) {
    int32_t size = 0;
    ASSERT_EQ(zansGFGetSize_8u(4, &size), StatusOk);
    Block field(size);
    const uint8_t x4x1[] = {1, 1, 0, 0, 1};
    ASSERT_EQ(zansGFInit_8u(4, x4x1, field.field()), StatusOk);
    Block a = newPoly(field.field(), 3), b = newPoly(field.field(), 3);
    Block d1 = newPoly(field.field(), 2), d2 = newPoly(field.field(), 2);
    const uint8_t ca[] = {1, 2, 3}, cb[] = {4, 5, 6, 7};
    ASSERT_EQ(zansPolyGFSetCoeffs_8u(ca, 2, a.poly()), StatusOk);
    ASSERT_EQ(zansPolyGFSetCoeffs_8u(cb, 3, b.poly()), StatusOk);
    Block zeros(64);
    const struct {
        PolyGFContext_8u* a;
        PolyGFContext_8u* b;
    } cases[] = {
        {a.poly(), a.poly()},      // fits
        {a.poly(), b.poly()},      // degree 3 into 3 slots
        {a.poly(), zeros.poly()},  // wrong identifier
        {nullptr, b.poly()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zansPolyGFAdd_8u(c.a, c.b, d1.poly()), zansPolyGFSub_8u(c.a, c.b, d2.poly()));
        EXPECT_EQ(d1.bytes, d2.bytes);
    }
}
