// SPDX-License-Identifier: Apache-2.0 OR MIT
// Polynomial context: size, initialisation, SetCoeffs, SetDegree, GetRef.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "poly_testing.hpp"

using namespace poly_testing;

namespace {

// A block of raw bytes passed as a context of the wrong kind.
struct RawBlock {
    std::vector<uint8_t> bytes;
    explicit RawBlock(size_t n, uint8_t fill = 0) : bytes(n, fill) {}
    PolyGFContext_8u* poly() { return reinterpret_cast<PolyGFContext_8u*>(bytes.data()); }
    const GFContext_8u* field() { return reinterpret_cast<const GFContext_8u*>(bytes.data()); }
};

}  // namespace

TEST(PolyContextSize, FormulaAndLimits) {
    const struct {
        int32_t maxDegree;
        Status status;
        int32_t size;
    } cases[] = {
        {0, StatusOk, 21},
        {5, StatusOk, 26},
        {255, StatusOk, 276},
        {INT32_MAX - 21, StatusOk, INT32_MAX},
        {INT32_MAX - 20, StatusBadArgument, -1},  // the size would not fit 32 bits
        {INT32_MAX, StatusBadArgument, -1},
        {-1, StatusBadArgument, -1},
        {INT32_MIN, StatusBadArgument, -1},
    };
    for (const auto& c : cases) {
        int32_t size = -1;
        EXPECT_EQ(zansPolyGFGetSize_8u(c.maxDegree, &size), c.status) << c.maxDegree;
        EXPECT_EQ(size, c.size) << c.maxDegree;
    }
    EXPECT_EQ(zansPolyGFGetSize_8u(-1, nullptr), StatusNullPointer);
}

TEST(PolyContextInit, HoldsTheZeroPolynomialOverTheGivenField) {
    TestField field(4, 0x13);
    TestField other(4, 0x19);
    RawBlock block(26, 0xA5);
    ASSERT_EQ(zansPolyGFInit_8u(field, 5, block.poly()), StatusOk);
    const auto* rec = reinterpret_cast<const zandi::PolyRecord*>(block.bytes.data());
    EXPECT_EQ(rec->identifier, static_cast<uint32_t>(CtxIdPolyGF));
    EXPECT_EQ(rec->capacity, 6);
    uint8_t* coefficients = nullptr;
    int32_t degree = -1;
    const GFContext_8u* fieldOut = nullptr;
    ASSERT_EQ(zansPolyGFGetRef_8u(&coefficients, &degree, &fieldOut, block.poly()), StatusOk);
    EXPECT_EQ(degree, 0);
    EXPECT_EQ(fieldOut, field.get());
    EXPECT_EQ(coefficients, block.bytes.data() + 20);
    EXPECT_EQ(coefficients[0], 0);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(coefficients[i], 0xA5) << "slot " << i;

    // Initialising again replaces the field and the polynomial.
    coefficients[0] = 9;
    ASSERT_EQ(zansPolyGFInit_8u(other, 5, block.poly()), StatusOk);
    ASSERT_EQ(zansPolyGFGetRef_8u(nullptr, &degree, &fieldOut, block.poly()), StatusOk);
    EXPECT_EQ(fieldOut, other.get());
    EXPECT_EQ(coefficients[0], 0);
}

// Pointers, then the maximum degree, then the field's identifier.
TEST(PolyContextInit, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    TestPoly polyAsField(field, 3);
    RawBlock zeros(64);
    RawBlock target(64, 0x5A);
    const std::vector<uint8_t> before = target.bytes;
    const struct {
        const GFContext_8u* field;
        int32_t maxDegree;
        PolyGFContext_8u* poly;
        Status status;
    } cases[] = {
        {nullptr, -1, target.poly(), StatusNullPointer},
        {field, 3, nullptr, StatusNullPointer},
        {zeros.field(), -1, target.poly(), StatusBadArgument},  // degree before identifier
        {field, INT32_MAX - 20, target.poly(), StatusBadArgument},
        {field, INT32_MIN, target.poly(), StatusBadArgument},
        {zeros.field(), 3, target.poly(), StatusContextMismatch},
        {reinterpret_cast<const GFContext_8u*>(polyAsField.get()), 3, target.poly(),
         StatusContextMismatch},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zansPolyGFInit_8u(c.field, c.maxDegree, c.poly), c.status) << c.maxDegree;
        EXPECT_EQ(target.bytes, before);
    }
}

TEST(PolySetCoeffs, KeepsTheGivenDegreeAndTheSlotsAbove) {
    TestField field(4, 0x13);
    TestPoly p(field, 2);
    const uint8_t c[] = {1, 0, 0};
    ASSERT_EQ(zansPolyGFSetCoeffs_8u(c, 2, p), StatusOk);
    EXPECT_EQ(p.degree(), 2);  // not normalised
    EXPECT_EQ(p.coeffs(), (Coeffs{1, 0, 0}));

    TestPoly wide(field, 5, {1, 2, 3, 4, 5, 6});
    const uint8_t seven = 7;
    ASSERT_EQ(zansPolyGFSetCoeffs_8u(&seven, 0, wide), StatusOk);
    EXPECT_EQ(wide.degree(), 0);
    EXPECT_EQ(std::memcmp(wide.slots(), "\x07\x02\x03\x04\x05\x06", 6), 0);
}

TEST(PolySetCoeffs, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    TestPoly p(field, 2, {3, 2, 1});
    RawBlock zeros(64);
    RawBlock fieldBytes(64);
    std::memcpy(fieldBytes.bytes.data(), field.get(), 60);  // a field context as poly
    const uint8_t c[4] = {1, 2, 3, 4};
    const struct {
        const uint8_t* coefficients;
        int32_t degree;
        PolyGFContext_8u* poly;
        Status status;
    } cases[] = {
        {nullptr, 1, p, StatusNullPointer},
        {c, 1, nullptr, StatusNullPointer},
        {c, -1, zeros.poly(), StatusContextMismatch},
        {c, 1, fieldBytes.poly(), StatusContextMismatch},
        {c, 3, p, StatusBadArgument},  // capacity 3 holds degrees 0..2
        {c, -1, p, StatusBadArgument},
        {c, INT32_MAX, p, StatusBadArgument},
    };
    for (const auto& k : cases)
        expectStatusUntouched(k.status, {&p},
                              [&] { return zansPolyGFSetCoeffs_8u(k.coefficients, k.degree, k.poly); });
}

TEST(PolySetDegree, RaisingClearsLoweringKeeps) {
    TestField field(4, 0x13);
    TestPoly p(field, 5, {1, 2, 3});
    std::memset(p.slots() + 3, 0xEE, 3);
    ASSERT_EQ(zansPolyGFSetDegree_8u(5, p), StatusOk);
    EXPECT_EQ(p.coeffs(), (Coeffs{1, 2, 3, 0, 0, 0}));

    p.set({1, 2, 3, 4, 5, 6});
    ASSERT_EQ(zansPolyGFSetDegree_8u(1, p), StatusOk);
    EXPECT_EQ(p.coeffs(), (Coeffs{1, 2}));
    EXPECT_EQ(std::memcmp(p.slots(), "\x01\x02\x03\x04\x05\x06", 6), 0);  // slots kept
    ASSERT_EQ(zansPolyGFSetDegree_8u(3, p), StatusOk);
    EXPECT_EQ(p.coeffs(), (Coeffs{1, 2, 0, 0}));
    ASSERT_EQ(zansPolyGFSetDegree_8u(3, p), StatusOk);  // same degree: nothing cleared
    EXPECT_EQ(p.coeffs(), (Coeffs{1, 2, 0, 0}));
}

TEST(PolySetDegree, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    TestPoly p(field, 2, {3, 2});
    RawBlock zeros(64);
    EXPECT_EQ(zansPolyGFSetDegree_8u(1, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFSetDegree_8u(-1, zeros.poly()), StatusContextMismatch);
    for (int32_t degree : {3, -1, INT32_MAX, INT32_MIN})
        expectStatusUntouched(StatusBadArgument, {&p}, [&] { return zansPolyGFSetDegree_8u(degree, p); });
}

TEST(PolyGetRef, OptionalOutputsAndLiveSlots) {
    TestField field(4, 0x13);
    TestPoly p(field, 4, {1, 1, 1});
    EXPECT_EQ(zansPolyGFGetRef_8u(nullptr, nullptr, nullptr, p), StatusOk);
    int32_t degree = -1;
    ASSERT_EQ(zansPolyGFGetRef_8u(nullptr, &degree, nullptr, p), StatusOk);
    EXPECT_EQ(degree, 2);

    // The reported slots are the polynomial's own: x^2 + x + 1 becomes x^2 + 1.
    uint8_t* slots = nullptr;
    ASSERT_EQ(zansPolyGFGetRef_8u(&slots, nullptr, nullptr, p), StatusOk);
    slots[1] = 0;
    uint8_t value = 0;
    ASSERT_EQ(zansPolyGFValue_8u(p, 1, &value), StatusOk);
    EXPECT_EQ(value, 0);

    RawBlock zeros(64);
    const GFContext_8u* fieldOut = field;
    degree = -7;
    slots = nullptr;
    EXPECT_EQ(zansPolyGFGetRef_8u(&slots, &degree, &fieldOut, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFGetRef_8u(&slots, &degree, &fieldOut, zeros.poly()), StatusContextMismatch);
    EXPECT_EQ(slots, nullptr);
    EXPECT_EQ(degree, -7);
    EXPECT_EQ(fieldOut, field.get());
}
