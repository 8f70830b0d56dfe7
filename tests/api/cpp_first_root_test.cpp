// SPDX-License-Identifier: Apache-2.0 OR MIT
// The first root of a Code as an element and as an exponent: the two forms
// name the same code, the exponent is taken modulo 2^m - 1, and a code built
// from either form encodes and decodes identically. (The same codewords as
// libfec's fcr are checked where libfec is linked, in the internal tests.)
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zandi.hpp"

namespace {

using zandi::Code;
using zandi::Encoder;
using zandi::Field;
using zandi::FirstRootExponent;
using Bytes = std::vector<std::uint8_t>;

TEST(CppFirstRoot, ExponentAndElementNameTheSameRoot) {
    for (const unsigned polynomial : {0x7u, 0x13u, 0x11Du, 0x11Bu}) {
        const Field field(polynomial);
        const int period = static_cast<int>(field.order()) - 1;
        const int n = period;
        for (int b = 0; b < period; ++b) {
            const Code byExponent{field, n, n - 2, FirstRootExponent{b}};
            EXPECT_EQ(byExponent.firstRoot(), field.exp(static_cast<std::uint32_t>(b)));
            EXPECT_EQ(byExponent.firstRootExponent(), b);
            const Code byElement{field, n, n - 2, zandi::FirstRoot{field.exp(static_cast<std::uint32_t>(b))}};
            EXPECT_EQ(byElement.firstRootExponent(), b);
            // Modulo 2^m - 1, negative exponents included.
            EXPECT_EQ((Code{field, n, n - 2, FirstRootExponent{b + period}}).firstRoot(), byExponent.firstRoot());
            EXPECT_EQ((Code{field, n, n - 2, FirstRootExponent{b - 3 * period}}).firstRoot(), byExponent.firstRoot());
        }
    }
    // Over 0x11B alpha is 3, not x: the exponent counts powers of alpha.
    const Field aes(0x11B);
    EXPECT_EQ((Code{aes, 255, 223, FirstRootExponent{1}}).firstRoot(), 3u);
}

TEST(CppFirstRoot, BothFormsEncodeAndDecodeAlike) {
    std::mt19937 random(15);
    const Field field(0x11D);
    for (const int b : {0, 1, 112, 254}) {
        Encoder byExponent(Code{field, 204, 188, FirstRootExponent{b}});
        Encoder byElement(Code{field, 204, 188, zandi::FirstRoot{field.exp(static_cast<std::uint32_t>(b))}});
        zandi::Decoder decoder(Code{field, 204, 188, FirstRootExponent{b}});
        Bytes message(188);
        for (std::uint8_t& v : message) v = static_cast<std::uint8_t>(random());
        const Bytes codeword = byExponent.encode(message);
        EXPECT_EQ(codeword, byElement.encode(message));
        Bytes word = codeword;
        word[17] ^= 0x80;
        EXPECT_TRUE(decoder.decode(word).corrected());
        EXPECT_EQ(word, codeword);
    }
}

}  // namespace
