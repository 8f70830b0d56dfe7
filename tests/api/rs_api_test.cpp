// SPDX-License-Identifier: Apache-2.0 OR MIT
// The Reed–Solomon functions through the shipped library and its public
// header only: the typical use over GF(256), and the worked examples of
// RS(15, 11), for both decoders. These also run where the internal tests
// cannot link the library's objects directly.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zandi.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ApiCode {
    Bytes field, encoder, decoder, encodeWork, bmWork, eeWork;
    int32_t n = 0, k = 0;

    ApiCode(const Bytes& polynomial, int32_t messageLength, uint32_t firstRoot) {
        const int32_t m = static_cast<int32_t>(polynomial.size()) - 1;
        n = (1 << m) - 1;
        k = messageLength;
        int32_t size = 0;
        EXPECT_EQ(zansGFGetSize_8u(m, &size), StatusOk);
        field.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansGFInit_8u(m, polynomial.data(), gf()), StatusOk);
        EXPECT_EQ(zansRSEncodeGetSize_8u(n, k, &size), StatusOk);
        encoder.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansRSEncodeInit_8u(n, k, gf(), firstRoot, enc()), StatusOk);
        EXPECT_EQ(zansRSEncodeGetBufferSize_8u(enc(), &size), StatusOk);
        encodeWork.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansRSDecodeGetSize_8u(n, k, &size), StatusOk);
        decoder.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansRSDecodeInit_8u(n, k, gf(), firstRoot, dec()), StatusOk);
        EXPECT_EQ(zansRSDecodeBMGetBufferSize_8u(dec(), &size), StatusOk);
        bmWork.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansRSDecodeEEGetBufferSize_8u(dec(), &size), StatusOk);
        eeWork.resize(static_cast<size_t>(size));
    }
    GFContext_8u* gf() { return reinterpret_cast<GFContext_8u*>(field.data()); }
    RSEncodeContext_8u* enc() { return reinterpret_cast<RSEncodeContext_8u*>(encoder.data()); }
    RSDecodeContext_8u* dec() { return reinterpret_cast<RSDecodeContext_8u*>(decoder.data()); }

    Bytes encode(const Bytes& message) {
        Bytes codeword(static_cast<size_t>(n));
        EXPECT_EQ(zansRSEncode_8u(message.data(), codeword.data(), enc(), encodeWork.data()), StatusOk);
        return codeword;
    }
    Status decodeBM(const int32_t* list, int32_t count, Bytes& word) {
        return zansRSDecodeBM_8u(list, count, word.data(), dec(), bmWork.data());
    }
    Status decodeEE(const int32_t* list, int32_t count, Bytes& word) {
        return zansRSDecodeEE_8u(list, count, word.data(), dec(), eeWork.data());
    }
};

}  // namespace

// x^8 + x^4 + x^3 + x^2 + 1, RS(255, 223), first root 1: the sizes, then 16
// errors, and 32 erasures, corrected by both decoders.
TEST(RSApi, TypicalUseOverGF256) {
    ApiCode code({1, 0, 1, 1, 1, 0, 0, 0, 1}, 223, 1);
    EXPECT_EQ(code.encoder.size(), 73u);
    EXPECT_EQ(code.encodeWork.size(), 287u);
    EXPECT_EQ(code.decoder.size(), 1254u);
    EXPECT_EQ(code.bmWork.size(), 639u);
    EXPECT_EQ(code.eeWork.size(), 671u);
    std::mt19937 rng(255);
    Bytes message(223);
    for (auto& b : message) b = static_cast<uint8_t>(rng());
    const Bytes codeword = code.encode(message);
    ASSERT_TRUE(std::equal(message.begin(), message.end(), codeword.begin()));

    Bytes errors = codeword;
    for (int32_t i = 0; i < 16; ++i) errors[static_cast<size_t>(i * 15 + 3)] ^= static_cast<uint8_t>(1 + i);
    std::vector<int32_t> list;
    Bytes erased = codeword;
    for (int32_t i = 0; i < 32; ++i) {
        list.push_back(i * 7 + 1);
        erased[static_cast<size_t>(i * 7 + 1)] = 0;
    }
    for (bool euclid : {false, true}) {
        Bytes w = errors;
        EXPECT_EQ(euclid ? code.decodeEE(nullptr, 0, w) : code.decodeBM(nullptr, 0, w), StatusOk);
        EXPECT_EQ(w, codeword);
        w = erased;
        EXPECT_EQ(euclid ? code.decodeEE(list.data(), 32, w) : code.decodeBM(list.data(), 32, w), StatusOk);
        EXPECT_EQ(w, codeword);
    }
}

TEST(RSApi, WorkedExamplesOfRS15) {
    ApiCode code({1, 1, 0, 0, 1}, 11, 1);
    const Bytes expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x0F, 0x03, 0x01, 0x0C};
    ASSERT_EQ(code.encode({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), expected);
    const Bytes other = code.encode({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_EQ(Bytes(other.begin() + 11, other.end()), (Bytes{0x03, 0x03, 0x0C, 0x0C}));

    const int32_t erasures[] = {5, 14};
    for (bool euclid : {false, true}) {
        auto decode = [&](const int32_t* list, int32_t count, Bytes& w) {
            return euclid ? code.decodeEE(list, count, w) : code.decodeBM(list, count, w);
        };
        Bytes w = expected;
        w[2] ^= 0x05;
        w[13] ^= 0x07;
        EXPECT_EQ(decode(nullptr, 0, w), StatusOk);
        EXPECT_EQ(w, expected);
        w = expected;
        w[0] ^= 0x09;
        w[5] = 0x0A;
        w[14] = 0x00;
        EXPECT_EQ(decode(erasures, 2, w), StatusOk);
        EXPECT_EQ(w, expected);
        w = expected;
        for (size_t p : {1, 4, 9}) w[p] ^= 0x01;
        const Bytes before = w;
        EXPECT_EQ(decode(nullptr, 0, w), StatusDecodeFailure);
        EXPECT_EQ(w, before);
        const int32_t outside[] = {15};
        EXPECT_EQ(decode(outside, 1, w), StatusBadArgument);
        EXPECT_EQ(w, before);
    }
}
