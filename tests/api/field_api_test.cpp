// SPDX-License-Identifier: Apache-2.0 OR MIT
// Element operations through the shared library: Add and Sub are one
// implementation, statuses included.
#include <gtest/gtest.h>

#include <vector>

#include "zandi.h"

TEST(FieldApi, AddAndSubAgreeOnEveryInput) {
    const uint8_t coefficients[] = {1, 1, 0, 0, 1};  // x^4 + x + 1
    int32_t size = 0;
    ASSERT_EQ(zansGFGetSize_8u(4, &size), StatusOk);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    auto* field = reinterpret_cast<GFContext_8u*>(bytes.data());
    ASSERT_EQ(zansGFInit_8u(4, coefficients, field), StatusOk);
    for (uint32_t a = 0; a < 20; ++a) {
        for (uint32_t b = 0; b < 20; ++b) {
            uint8_t r1 = 0x55, r2 = 0x55;
            EXPECT_EQ(zansGFAdd_8u(a, b, &r1, field), zansGFSub_8u(a, b, &r2, field));
            EXPECT_EQ(r1, r2);
        }
    }
    uint8_t r = 0;
    EXPECT_EQ(zansGFSub_8u(1, 1, nullptr, field), StatusNullPointer);
    std::vector<uint8_t> zeros(64, 0);
    EXPECT_EQ(zansGFSub_8u(1, 1, &r, reinterpret_cast<const GFContext_8u*>(zeros.data())), StatusContextMismatch);
}
