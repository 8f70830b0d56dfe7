// SPDX-License-Identifier: Apache-2.0 OR MIT
// Element arithmetic, the built-in binary field and the factor table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "field/binary_field.hpp"
#include "field/gf.hpp"
#include "fields.hpp"
#include "frame/records.hpp"
#include "zandi.h"

using namespace testing_support;

namespace {
int32_t degreeOf(uint32_t poly) {
    int32_t m = 0;
    while ((poly >> (m + 1)) != 0) ++m;
    return m;
}
// Product in the field as the tests define it: bitwise for m >= 2; for
// m = 1 (x + 1 or x) the elements 0 and 1 multiply as bits.
uint32_t refMul(uint32_t a, uint32_t b, uint32_t poly, int32_t m) {
    return m == 1 ? (a & b) : slowMul(a, b, poly, m);
}
}  // namespace

TEST(FieldSize, Formula) {
    const struct { int32_t degree; Status status; int32_t size; } cases[] = {
        {1, StatusOk, 32}, {4, StatusOk, 60}, {8, StatusOk, 540},
        {0, StatusOutOfRange, -1}, {9, StatusOutOfRange, -1}, {-1, StatusOutOfRange, -1}};
    for (const auto& c : cases) {
        int32_t size = -1;
        EXPECT_EQ(zansGFGetSize_8u(c.degree, &size), c.status);
        EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(zansGFGetSize_8u(0, nullptr), StatusNullPointer);
}

// Every pair of elements of every sample field: product, quotient, sum,
// inverse and power against brute force.
TEST(FieldArithmetic, EveryPairMatchesBruteForce) {
    for (uint32_t poly : sampleFieldPolynomials()) {
        const int32_t m = degreeOf(poly);
        TestField field(m, poly);
        const uint32_t q = 1u << m;
        for (uint32_t a = 0; a < q; ++a) {
            uint8_t r = 0xEE;
            if (a != 0) {
                ASSERT_EQ(zansGFInv_8u(a, &r, field), StatusOk);
                ASSERT_EQ(refMul(r, a, poly, m), 1u) << poly << " inv " << a;
            }
            // a^e by repeated products for small e, both signs.
            uint32_t power = 1;
            for (int32_t e = 0; e < 20; ++e) {
                ASSERT_EQ(zansGFPow_8u(a, e, &r, field), StatusOk);
                ASSERT_EQ(r, a == 0 ? 0u : power) << poly << " " << a << "^" << e;
                power = refMul(power, a, poly, m);
            }
            for (uint32_t b = 0; b < q; ++b) {
                ASSERT_EQ(zansGFMul_8u(a, b, &r, field), StatusOk);
                ASSERT_EQ(r, refMul(a, b, poly, m)) << poly << " " << a << "*" << b;
                ASSERT_EQ(zansGFAdd_8u(a, b, &r, field), StatusOk);
                ASSERT_EQ(r, a ^ b);
                if (b != 0) {
                    ASSERT_EQ(zansGFDiv_8u(a, b, &r, field), StatusOk);
                    ASSERT_EQ(refMul(r, b, poly, m), a);
                }
            }
        }
    }
}

TEST(FieldArithmetic, WorkedTablesOfX4PlusXPlus1) {
    TestField field(4, 0x13);
    const uint8_t exp[16] = {1, 2, 4, 8, 3, 6, 12, 11, 5, 10, 7, 14, 15, 13, 9, 1};
    const uint8_t log[16] = {255, 0, 1, 4, 2, 8, 5, 10, 3, 14, 9, 7, 6, 13, 11, 12};
    const auto* rec = reinterpret_cast<const zandi::GFRecord*>(field.get());
    EXPECT_EQ(std::memcmp(zandi::gfExpTable(rec), exp, 16), 0);
    EXPECT_EQ(std::memcmp(zandi::gfLogTable(rec), log, 16), 0);
    uint8_t r = 0;
    EXPECT_EQ(zansGFExpAlpha_8u(15, &r, field), StatusOk);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(zansGFExpAlpha_8u(16, &r, field), StatusOutOfRange);
    EXPECT_EQ(zansGFAdd_8u(5, 16, &r, field), StatusOutOfRange);
}

TEST(FieldArithmetic, WorkedCasesOf0x11D) {
    TestField field(8, 0x11D);
    uint8_t r = 0;
    EXPECT_EQ(zansGFMul_8u(2, 128, &r, field), StatusOk);
    EXPECT_EQ(r, 0x1D);
    EXPECT_EQ(zansGFExpAlpha_8u(8, &r, field), StatusOk);
    EXPECT_EQ(r, 0x1D);
    EXPECT_EQ(zansGFExpAlpha_8u(255, &r, field), StatusOk);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(zansGFLogAlpha_8u(1, &r, field), StatusOk);
    EXPECT_EQ(r, 0);
    // Element arguments use only their low 8 bits.
    EXPECT_EQ(zansGFMul_8u(0x102, 0xF80, &r, field), StatusOk);
    EXPECT_EQ(r, 0x1D);
}

// Powers for extreme exponents equal alpha^((log a * (e mod N)) mod N).
TEST(FieldArithmetic, PowerOfAnyExponent) {
    for (uint32_t poly : {0x7u, 0x13u, 0x11Du, 0x11Bu}) {
        const int32_t m = degreeOf(poly);
        TestField field(m, poly);
        const int64_t n = (1 << m) - 1;
        const int32_t exponents[] = {0, 1, -1, -2, static_cast<int32_t>(n), static_cast<int32_t>(-n),
                                     INT32_MAX, INT32_MIN, INT32_MIN + 1, 123456789, -987654321};
        for (uint32_t a = 1; a <= static_cast<uint32_t>(n); ++a) {
            uint8_t la = 0;
            ASSERT_EQ(zansGFLogAlpha_8u(a, &la, field), StatusOk);
            for (int32_t e : exponents) {
                const int64_t em = ((static_cast<int64_t>(e) % n) + n) % n;
                uint8_t want = 0, got = 0;
                ASSERT_EQ(zansGFExpAlpha_8u(static_cast<uint32_t>((la * em) % n), &want, field), StatusOk);
                ASSERT_EQ(zansGFPow_8u(a, e, &got, field), StatusOk);
                ASSERT_EQ(got, want) << poly << " " << a << "^" << e;
            }
            uint8_t inv = 0, pw = 0;
            ASSERT_EQ(zansGFInv_8u(a, &inv, field), StatusOk);
            ASSERT_EQ(zansGFPow_8u(a, -1, &pw, field), StatusOk);
            ASSERT_EQ(pw, inv);
        }
        uint8_t r = 9;
        EXPECT_EQ(zansGFPow_8u(0, 0, &r, field), StatusOk);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(zansGFPow_8u(0, -5, &r, field), StatusOk);
        EXPECT_EQ(r, 0);
    }
}

// Every check of every element operation, in order, with nothing written.
TEST(FieldArithmetic, ChecksInOrderWriteNothing) {
    TestField field(4, 0x13);
    std::vector<uint8_t> poly(40, 0);
    const uint32_t polyId = CtxIdPolyGF;
    std::memcpy(poly.data(), &polyId, 4);
    const auto* wrong = reinterpret_cast<const GFContext_8u*>(poly.data());
    std::vector<uint8_t> zeros(60, 0);
    const auto* zeroed = reinterpret_cast<const GFContext_8u*>(zeros.data());

    using Binary = Status(ZANDI_CALL*)(uint32_t, uint32_t, uint8_t*, const GFContext_8u*);
    using Unary = Status(ZANDI_CALL*)(uint32_t, uint8_t*, const GFContext_8u*);
    const Binary binaries[] = {zansGFAdd_8u, zansGFSub_8u, zansGFMul_8u, zansGFDiv_8u};
    const Unary unaries[] = {zansGFInv_8u, zansGFNeg_8u, zansGFExpAlpha_8u, zansGFLogAlpha_8u};
    for (Binary op : binaries) {
        uint8_t r = 0xA5;
        EXPECT_EQ(op(1, 1, nullptr, field), StatusNullPointer);
        EXPECT_EQ(op(99, 1, &r, nullptr), StatusNullPointer);
        EXPECT_EQ(op(99, 1, &r, wrong), StatusContextMismatch);
        EXPECT_EQ(op(99, 1, &r, zeroed), StatusContextMismatch);
        EXPECT_EQ(op(16, 0, &r, field), StatusOutOfRange);
        EXPECT_EQ(op(1, 16, &r, field), StatusOutOfRange);
        EXPECT_EQ(r, 0xA5);
    }
    for (Unary op : unaries) {
        uint8_t r = 0xA5;
        EXPECT_EQ(op(1, nullptr, field), StatusNullPointer);
        EXPECT_EQ(op(99, &r, wrong), StatusContextMismatch);
        EXPECT_EQ(op(16, &r, field), StatusOutOfRange);
        EXPECT_EQ(r, 0xA5);
    }
    uint8_t r = 0xA5;
    EXPECT_EQ(zansGFDiv_8u(0, 0, &r, field), StatusDivideByZero);
    EXPECT_EQ(zansGFDiv_8u(3, 0, &r, field), StatusDivideByZero);
    EXPECT_EQ(zansGFInv_8u(0, &r, field), StatusDivideByZero);
    EXPECT_EQ(zansGFLogAlpha_8u(0, &r, field), StatusBadArgument);
    EXPECT_EQ(zansGFPow_8u(16, 1, &r, field), StatusOutOfRange);
    EXPECT_EQ(zansGFPow_8u(1, 1, &r, wrong), StatusContextMismatch);
    EXPECT_EQ(zansGFPow_8u(1, 1, nullptr, wrong), StatusNullPointer);
    EXPECT_EQ(r, 0xA5);
    // Neg is the identity; Div(0, b) is 0; Div(a, a) is 1.
    EXPECT_EQ(zansGFNeg_8u(7, &r, field), StatusOk);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(zansGFDiv_8u(0, 5, &r, field), StatusOk);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(zansGFDiv_8u(9, 9, &r, field), StatusOk);
    EXPECT_EQ(r, 1);
}

TEST(BinaryField, ContentsAndArithmetic) {
    const zandi::GFRecord* b = zandi::binaryField();
    EXPECT_EQ(b->identifier, static_cast<uint32_t>(CtxIdGF));
    EXPECT_EQ(b->degree, 1);
    EXPECT_EQ(b->order, 2);
    EXPECT_EQ(b->polynomial, 3u);
    EXPECT_EQ(b->primitiveElement, 2);
    const uint8_t* e = zandi::gfExpTable(b);
    const uint8_t* l = zandi::gfLogTable(b);
    EXPECT_EQ(e[0], 1);
    EXPECT_EQ(e[1], 1);
    EXPECT_EQ(l[0], 255);
    EXPECT_EQ(l[1], 0);
    const auto* ctx = reinterpret_cast<const GFContext_8u*>(b);
    uint8_t r = 0;
    EXPECT_EQ(zansGFMul_8u(1, 1, &r, ctx), StatusOk);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(zansGFInv_8u(1, &r, ctx), StatusOk);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(zansGFAdd_8u(1, 2, &r, ctx), StatusOutOfRange);
}

// Rows 1..32 against trial division; rows outside give nothing.
TEST(FactorTable, RowsAreThePrimeFactors) {
    for (int32_t e = 1; e <= 32; ++e) {
        const uint64_t value = (1ull << e) - 1;
        std::vector<uint32_t> want{1};
        uint64_t rest = value;
        for (uint64_t d = 2; d * d <= rest; ++d) {
            if (rest % d == 0) {
                want.push_back(static_cast<uint32_t>(d));
                while (rest % d == 0) rest /= d;
            }
        }
        if (rest > 1 && rest != value) want.push_back(static_cast<uint32_t>(rest));
        want.push_back(static_cast<uint32_t>(value));
        int32_t length = -1;
        const uint32_t* row = zandi::factorTableRow(e, &length);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(length, static_cast<int32_t>(want.size())) << e;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), row)) << e;
    }
    int32_t length = -1;
    const uint32_t* row20 = zandi::factorTableRow(20, &length);
    const uint32_t want20[] = {1, 3, 5, 11, 31, 41, 1048575};
    ASSERT_EQ(length, 7);
    EXPECT_TRUE(std::equal(want20, want20 + 7, row20));
    for (int32_t e : {0, 33, -1}) {
        length = -1;
        EXPECT_EQ(zandi::factorTableRow(e, &length), nullptr);
        EXPECT_EQ(length, 0);
    }
}

TEST(BinaryFieldProduct, MatchesBruteForce) {
    for (uint32_t poly : sampleFieldPolynomials()) {
        const int32_t m = degreeOf(poly);
        if (m < 2) continue;
        for (uint32_t a = 0; a < (1u << m); ++a)
            for (uint32_t b = 0; b < (1u << m); ++b)
                ASSERT_EQ(zandi::binaryFieldProduct(a, b, poly, m), slowMul(a, b, poly, m));
    }
}
