// SPDX-License-Identifier: Apache-2.0 OR MIT
// Encoder context, generator polynomial and systematic encoding.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "rs_test_support.hpp"
#include "test_core.h"

using rs_testing::Code;
using testing_support::TestField;
using Bytes = std::vector<uint8_t>;

TEST(RSEncodeSize, FormulaAndRange) {
    const struct { int32_t n, k; Status status; int32_t size; } cases[] = {
        {15, 11, StatusOk, 45},          {255, 223, StatusOk, 73},        {255, 1, StatusOk, 295},
        {2, 1, StatusOk, 42},            {100, 50, StatusOk, 91},         {1, 1, StatusOutOfRange, -1},
        {256, 200, StatusOutOfRange, -1}, {15, 15, StatusOutOfRange, -1}, {15, 0, StatusOutOfRange, -1},
        {-3, 1, StatusOutOfRange, -1}};
    for (const auto& c : cases) {
        int32_t size = -1;
        EXPECT_EQ(zansRSEncodeGetSize_8u(c.n, c.k, &size), c.status) << c.n << "," << c.k;
        EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(zansRSEncodeGetSize_8u(1, 1, nullptr), StatusNullPointer);
}

// Each case fails one check; an earlier check wins over a later one, and a
// failed Init leaves every byte of the context as it was.
TEST(RSEncodeInit, ChecksInOrderWriteNothing) {
    TestField gf16(4, 0x13), gf256(8, 0x11D), gf2(1, 0x3);
    Bytes wrongId(gf16.order() * 2 + 28);
    std::memcpy(wrongId.data(), gf16.get(), wrongId.size());
    wrongId[0] ^= 1;
    const auto* badField = reinterpret_cast<const GFContext_8u*>(wrongId.data());
    const struct { int32_t n, k; const GFContext_8u* field; uint32_t root; bool nullContext; Status status; } cases[] = {
        {15, 11, nullptr, 1, false, StatusNullPointer},
        {15, 11, gf16, 1, true, StatusNullPointer},
        {300, 0, badField, 0, false, StatusContextMismatch},
        {254, 200, gf256, 0, false, StatusOutOfRange},
        {15, 0, gf16, 0, false, StatusOutOfRange},
        {15, 15, gf16, 1, false, StatusOutOfRange},
        {1, 1, gf2, 1, false, StatusOutOfRange},
        {1, 0, gf2, 1, false, StatusOutOfRange},
        {15, 11, gf16, 0, false, StatusBadArgument},
        {15, 11, gf16, 16, false, StatusBadArgument},
        {15, 11, gf16, 0x310, false, StatusBadArgument},  // low 8 bits: 0x10
        {15, 11, gf16, 0x100, false, StatusBadArgument},  // low 8 bits: 0
    };
    for (const auto& c : cases) {
        Bytes context(400, 0xCD);
        auto* ctx = c.nullContext ? nullptr : reinterpret_cast<RSEncodeContext_8u*>(context.data());
        EXPECT_EQ(zansRSEncodeInit_8u(c.n, c.k, c.field, c.root, ctx), c.status) << c.n << "," << c.k;
        EXPECT_EQ(context, Bytes(400, 0xCD));
    }
    // Only the low 8 bits of the first root count.
    Bytes a(45), b(45);
    ASSERT_EQ(zansRSEncodeInit_8u(15, 11, gf16, 0x203, reinterpret_cast<RSEncodeContext_8u*>(a.data())), StatusOk);
    ASSERT_EQ(zansRSEncodeInit_8u(15, 11, gf16, 0x03, reinterpret_cast<RSEncodeContext_8u*>(b.data())), StatusOk);
    EXPECT_EQ(a, b);
}

TEST(RSEncodeBuffer, SizeAndChecks) {
    Code code(0x11D, 223, 1);
    int32_t size = -1;
    EXPECT_EQ(zansRSEncodeGetBufferSize_8u(code.encoder(), &size), StatusOk);
    EXPECT_EQ(size, 287);
    size = -1;
    EXPECT_EQ(zansRSEncodeGetBufferSize_8u(nullptr, &size), StatusNullPointer);
    EXPECT_EQ(zansRSEncodeGetBufferSize_8u(code.encoder(), nullptr), StatusNullPointer);
    EXPECT_EQ(zansRSEncodeGetBufferSize_8u(reinterpret_cast<const RSEncodeContext_8u*>(code.decoder()), &size),
              StatusContextMismatch);
    EXPECT_EQ(size, -1);
}

TEST(RSEncode, ChecksInOrderWriteNothing) {
    Code code(0x13, 11, 1);
    Bytes message(11, 1), codeword(15, 0xEE), work(19, 0x77);
    auto* badContext = reinterpret_cast<const RSEncodeContext_8u*>(code.decoder());
    EXPECT_EQ(zansRSEncode_8u(nullptr, codeword.data(), code.encoder(), work.data()), StatusNullPointer);
    EXPECT_EQ(zansRSEncode_8u(message.data(), nullptr, code.encoder(), work.data()), StatusNullPointer);
    EXPECT_EQ(zansRSEncode_8u(message.data(), codeword.data(), nullptr, work.data()), StatusNullPointer);
    EXPECT_EQ(zansRSEncode_8u(message.data(), codeword.data(), code.encoder(), nullptr), StatusNullPointer);
    EXPECT_EQ(zansRSEncode_8u(message.data(), codeword.data(), badContext, work.data()), StatusContextMismatch);
    EXPECT_EQ(codeword, Bytes(15, 0xEE));
    EXPECT_EQ(work, Bytes(19, 0x77));
}

// Every sample field of degree 2 and up, several first roots and rates: the
// codeword starts with the message and vanishes at every root (checked with
// bitwise products), which fixes the parity uniquely.
TEST(RSEncode, SystematicCodewordsVanishAtEveryRoot) {
    std::mt19937 rng(11);
    for (uint32_t poly : testing_support::sampleFieldPolynomials()) {
        const int32_t m = rs_testing::degreeOfPolynomial(poly);
        if (m < 2) continue;
        const int32_t n = (1 << m) - 1;
        for (int32_t k : {1, n / 2, n - 1}) {
            if (k < 1) continue;
            const uint8_t root = rs_testing::nonzeroSymbol(rng, 1 << m);
            Code code(poly, k, root);
            for (int32_t trial = 0; trial < 3; ++trial) {
                const Bytes message = code.randomMessage(rng);
                const Bytes codeword = code.encode(message);
                ASSERT_TRUE(std::equal(message.begin(), message.end(), codeword.begin()));
                ASSERT_TRUE(code.isCodeword(codeword.data())) << poly << " k " << k << " root " << int(root);
            }
        }
    }
}

// n - k = 1: the single parity symbol is m(x) x mod (x + r) = r m(r).
TEST(RSEncode, SingleParitySymbol) {
    Code code(0x25, 30, 7);
    std::mt19937 rng(5);
    const Bytes message = code.randomMessage(rng);
    uint32_t value = 0;
    for (uint8_t b : message) value = code.mulBits(value, 7) ^ b;
    EXPECT_EQ(code.encode(message)[30], code.mulBits(value, 7));
}

// The codeword never depends on what the work buffer held: an all-zero
// message gives the zero word, leading zero symbols stay, whatever the
// buffer's contents.
TEST(RSEncode, IndependentOfWorkBufferContents) {
    Code code(0x11D, 223, 1);
    std::mt19937 rng(3);
    Bytes message = code.randomMessage(rng);
    std::fill(message.begin(), message.begin() + 40, 0);
    for (const Bytes& msg : {Bytes(223, 0), message}) {
        Bytes first;
        for (uint8_t fill : {0x00, 0xFF, 0x5A}) {
            Bytes work(287, fill), codeword(255, 0x33);
            ASSERT_EQ(zansRSEncode_8u(msg.data(), codeword.data(), code.encoder(), work.data()), StatusOk);
            if (first.empty()) first = codeword;
            EXPECT_EQ(codeword, first);
        }
        EXPECT_TRUE(std::equal(msg.begin(), msg.end(), first.begin()));
        EXPECT_TRUE(code.isCodeword(first.data()));
    }
}

// The allowed overlaps: message = codeword, and either (or both) at the
// start of a work buffer of exactly the reported size.
TEST(RSEncode, InPlaceCases) {
    Code code(0x19, 9, 3);
    std::mt19937 rng(9);
    const Bytes message = code.randomMessage(rng);
    const Bytes expected = code.encode(message);
    const size_t workSize = 2 * 15 - 9;
    auto encodeInto = [&](const uint8_t* msg, uint8_t* cw, uint8_t* work) {
        EXPECT_EQ(zansRSEncode_8u(msg, cw, code.encoder(), work), StatusOk);
        return Bytes(cw, cw + 15);
    };
    {
        Bytes work(workSize, 0x99), same = message;
        same.resize(15);
        EXPECT_EQ(encodeInto(same.data(), same.data(), work.data()), expected) << "message = codeword";
    }
    {
        Bytes work(workSize, 0x99), codeword(15);
        std::copy(message.begin(), message.end(), work.begin());
        EXPECT_EQ(encodeInto(work.data(), codeword.data(), work.data()), expected) << "message in work";
    }
    {
        Bytes work(workSize, 0x99);
        EXPECT_EQ(encodeInto(message.data(), work.data(), work.data()), expected) << "codeword in work";
    }
    {
        Bytes work(workSize, 0x99);
        std::copy(message.begin(), message.end(), work.begin());
        EXPECT_EQ(encodeInto(work.data(), work.data(), work.data()), expected) << "all at one address";
    }
}

// Bytes above the field's order are read as their low m bits; the codeword
// holds reduced symbols.
TEST(RSEncode, SymbolsReadAsLowBits) {
    Code code(0x13, 11, 1);
    std::mt19937 rng(1);
    const Bytes message = code.randomMessage(rng);
    Bytes dirty = message;
    for (auto& b : dirty) b = static_cast<uint8_t>(b | (rng() & 0xF0));
    EXPECT_EQ(code.encode(dirty), code.encode(message));
}

TEST(RSEncode, AllocatesNothing) {
    Code code(0x11D, 200, 2);
    std::mt19937 rng(2);
    const Bytes message = code.randomMessage(rng);
    const int32_t before = zanTestAllocations();
    code.encode(message);
    EXPECT_EQ(zanTestAllocations(), before);
}
