// SPDX-License-Identifier: Apache-2.0 OR MIT
// Decoder context: size, root table at its aligned place, work-buffer sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rs/decoder_context.hpp"
#include "rs_test_support.hpp"

using rs_testing::Code;
using testing_support::TestField;
using Bytes = std::vector<uint8_t>;

TEST(RSDecodeSize, FormulaAndRange) {
    const struct { int32_t n, k; Status status; int32_t size; } cases[] = {
        {255, 223, StatusOk, 1254}, {15, 11, StatusOk, 1174},  {255, 239, StatusOk, 1174},
        {255, 238, StatusOk, 1254}, {255, 1, StatusOk, 2374},  {100, 99, StatusOk, 1174},
        {1, 1, StatusOutOfRange, -1}, {256, 1, StatusOutOfRange, -1}, {7, 7, StatusOutOfRange, -1},
        {7, 0, StatusOutOfRange, -1}};
    for (const auto& c : cases) {
        int32_t size = -1;
        EXPECT_EQ(zansRSDecodeGetSize_8u(c.n, c.k, &size), c.status) << c.n << "," << c.k;
        EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(zansRSDecodeGetSize_8u(15, 11, nullptr), StatusNullPointer);
}

TEST(RSDecodeInit, ChecksInOrderWriteNothing) {
    TestField gf16(4, 0x13), gf256(8, 0x11D);
    Bytes wrongId(60);
    std::memcpy(wrongId.data(), gf16.get(), wrongId.size());
    wrongId[3] ^= 0x80;
    const auto* badField = reinterpret_cast<const GFContext_8u*>(wrongId.data());
    const struct { int32_t n, k; const GFContext_8u* field; uint32_t root; bool nullContext; Status status; } cases[] = {
        {15, 11, nullptr, 1, false, StatusNullPointer},
        {15, 11, gf16, 1, true, StatusNullPointer},
        {0, 0, badField, 0, false, StatusContextMismatch},
        {255, 223, gf16, 1, false, StatusOutOfRange},
        {254, 223, gf256, 1, false, StatusOutOfRange},
        {15, 0, gf16, 1, false, StatusOutOfRange},
        {15, 15, gf16, 0, false, StatusOutOfRange},
        {15, 11, gf16, 0, false, StatusBadArgument},
        {15, 11, gf16, 16, false, StatusBadArgument},
        {15, 11, gf16, 0x400, false, StatusBadArgument},
    };
    for (const auto& c : cases) {
        Bytes context(1300, 0xCD);
        auto* ctx = c.nullContext ? nullptr : reinterpret_cast<RSDecodeContext_8u*>(context.data());
        EXPECT_EQ(zansRSDecodeInit_8u(c.n, c.k, c.field, c.root, ctx), c.status) << c.n << "," << c.k;
        EXPECT_EQ(context, Bytes(1300, 0xCD));
    }
}

// At every address offset 0..15: the root table starts at the first
// 16-byte-aligned address after the 44-byte header, holds firstRoot*alpha^i
// and zeros up to a multiple of 16, and stays inside the reported size.
TEST(RSDecodeInit, RootTableAlignedAtAnyAddress) {
    TestField gf256(8, 0x11D), gf16(4, 0x13);
    const struct { const TestField* field; int32_t n, k; uint8_t root; } cases[] = {
        {&gf16, 15, 11, 1}, {&gf256, 255, 239, 7}, {&gf256, 255, 238, 2}, {&gf256, 255, 1, 0x80}};
    for (const auto& c : cases) {
        int32_t size = 0;
        ASSERT_EQ(zansRSDecodeGetSize_8u(c.n, c.k, &size), StatusOk);
        const int32_t twoT = c.n - c.k, tableLength = zandi::roundUp16(twoT);
        for (int32_t offset = 0; offset < 16; ++offset) {
            Bytes block(static_cast<size_t>(size + 32), 0xEE);
            uint8_t* base = block.data() + offset;
            ASSERT_EQ(zansRSDecodeInit_8u(c.n, c.k, *c.field, c.root, reinterpret_cast<RSDecodeContext_8u*>(base)),
                      StatusOk);
            const auto* d = reinterpret_cast<const zandi::DecodeRecord*>(base);
            const uint8_t* roots = zandi::decodeRoots(d);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(roots) % 16, 0u);
            // Packed fields are copied out before gtest takes references to them.
            const uint32_t rootsOffset = d->rootsOffset;
            const int32_t knownField = d->knownFieldIndex;
            EXPECT_GE(rootsOffset, 44u);
            EXPECT_LT(rootsOffset, 60u);
            EXPECT_LE(static_cast<int32_t>(rootsOffset) + 5 * tableLength + 1024, size);
            if (c.field->degree() < 8) EXPECT_EQ(knownField, -1);  // no tower tables below degree 8
            rs_testing::Code ref(c.field->polynomial(), c.k, c.root);
            uint32_t r = c.root;
            for (int32_t i = 0; i < tableLength; ++i) {
                EXPECT_EQ(roots[i], i < twoT ? r : 0u) << "root " << i;
                r = ref.mulBits(r, c.field->alpha());
            }
            // Nothing past the reported size is written.
            for (size_t i = static_cast<size_t>(offset + size); i < block.size(); ++i) ASSERT_EQ(block[i], 0xEE);
        }
    }
}

TEST(RSDecodeBuffer, SizesAndChecks) {
    const struct { uint32_t poly; int32_t k; int32_t bm, ee; } cases[] = {
        {0x11D, 223, 639, 671}, {0x11D, 239, 479, 495}, {0x11D, 1, 2831, 3087},
        {0x13, 11, 191, 191},   {0xB, 3, 191, 191}};
    for (const auto& c : cases) {
        Code code(c.poly, c.k, 1);
        int32_t bm = -1, ee = -1;
        EXPECT_EQ(zansRSDecodeBMGetBufferSize_8u(code.decoder(), &bm), StatusOk);
        EXPECT_EQ(zansRSDecodeEEGetBufferSize_8u(code.decoder(), &ee), StatusOk);
        EXPECT_EQ(bm, c.bm);
        EXPECT_EQ(ee, c.ee);
    }
    Code code(0x13, 11, 1);
    const auto* encoder = reinterpret_cast<const RSDecodeContext_8u*>(code.encoder());
    for (auto query : {zansRSDecodeBMGetBufferSize_8u, zansRSDecodeEEGetBufferSize_8u}) {
        int32_t size = -1;
        EXPECT_EQ(query(nullptr, &size), StatusNullPointer);
        EXPECT_EQ(query(code.decoder(), nullptr), StatusNullPointer);
        EXPECT_EQ(query(encoder, &size), StatusContextMismatch);
        EXPECT_EQ(size, -1);
    }
}
