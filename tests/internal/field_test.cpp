// Element arithmetic against brute-force polynomial-basis products.
#include <gtest/gtest.h>

#include "field/gf.hpp"
#include "fields.hpp"
#include "zandi.h"

using namespace testing_support;

TEST(FieldSize, Formula) {
    int32_t size = -1;
    const struct { int32_t degree; Status status; int32_t size; } cases[] = {
        {1, StatusOk, 32}, {4, StatusOk, 60}, {8, StatusOk, 540}, {0, StatusOutOfRange, -1}, {9, StatusOutOfRange, -1}};
    for (const auto& c : cases) {
        size = -1;
        EXPECT_EQ(zansGFGetSize_8u(c.degree, &size), c.status);
        EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(zansGFGetSize_8u(0, nullptr), StatusNullPointer);
}

TEST(FieldArithmetic, EveryPairMatchesBruteForce) {
    for (uint32_t poly : sampleFieldPolynomials()) {
        int32_t m = 0;
        while ((poly >> (m + 1)) != 0) ++m;
        TestField field(m, poly);
        const uint32_t q = 1u << m;
        for (uint32_t a = 0; a < q; ++a) {
            for (uint32_t b = 0; b < q; ++b) {
                uint8_t r = 0xEE;
                ASSERT_EQ(zansGFMul_8u(a, b, &r, field), StatusOk);
                ASSERT_EQ(r, m == 1 ? (a & b) : slowMul(a, b, poly, m)) << poly << " " << a << "*" << b;
                ASSERT_EQ(zansGFAdd_8u(a, b, &r, field), StatusOk);
                ASSERT_EQ(r, a ^ b);
                if (b != 0) {
                    ASSERT_EQ(zansGFDiv_8u(a, b, &r, field), StatusOk);
                    ASSERT_EQ(m == 1 ? (r & b) : slowMul(r, b, poly, m), a);
                }
            }
        }
    }
}
