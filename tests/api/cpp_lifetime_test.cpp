// SPDX-License-Identifier: Apache-2.0 OR MIT
// Objects of the C++ layer keep their field's record alive: an encoder,
// decoder, code or polynomial made from a Field that is gone by the time it
// is used still works. Under AddressSanitizer (the sanitize stage) a read of
// the freed record would fail these tests.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "zandi.hpp"

namespace {

using zandi::Code;
using zandi::Decoder;
using zandi::Encoder;
using zandi::Field;
using zandi::FirstRootExponent;
using zandi::Poly;
using Bytes = std::vector<std::uint8_t>;

struct Coders {
    Encoder encoder;
    Decoder euclid;
    Decoder berlekampMassey;
};

// The field is a local variable: it is destroyed on return.
Coders makeCoders(unsigned polynomial, int n, int k) {
    const Field field(polynomial);
    const Code code{field, n, k, FirstRootExponent{1}};
    return {Encoder(code), Decoder(code, zandi::Algorithm::euclid), Decoder(code)};
}

Poly makePoly(unsigned polynomial, std::initializer_list<std::uint8_t> coefficients) {
    const Field field(polynomial);
    return Poly(field, coefficients);
}

Bytes randomMessage(std::mt19937& random, int k) {
    Bytes m(static_cast<std::size_t>(k));
    for (std::uint8_t& b : m) b = static_cast<std::uint8_t>(random());
    return m;
}

// Both decoder paths: GF(256) takes the tower path, GF(32) the general one.
TEST(CppLifetime, CodersFromAFactoryOutliveTheirField) {
    std::mt19937 random(13);
    const struct {
        unsigned polynomial;
        int n, k;
    } cases[] = {{0x11D, 255, 223}, {0x11D, 100, 80}, {0x25, 31, 21}};
    for (const auto& c : cases) {
        Coders coders = makeCoders(c.polynomial, c.n, c.k);
        const unsigned order = 1u << coders.encoder.code().fieldDegree();
        Bytes message = randomMessage(random, c.k);
        for (std::uint8_t& b : message) b = static_cast<std::uint8_t>(b % order);
        const Bytes codeword = coders.encoder.encode(message);
        for (Decoder* decoder : {&coders.euclid, &coders.berlekampMassey}) {
            Bytes word = codeword;
            word[1] ^= 1;
            word[static_cast<std::size_t>(c.n - 1)] ^= 1;
            EXPECT_TRUE(decoder->decode(word, std::vector<std::int32_t>{5}).corrected());
            EXPECT_EQ(word, codeword);
        }
        // The code inside an encoder still names a live field.
        EXPECT_TRUE(coders.encoder.code().gf().valid());
        EXPECT_EQ(coders.encoder.code().gf().mul(2, 3), 6);
    }
}

TEST(CppLifetime, PolynomialsOutliveTheirField) {
    const Poly a = makePoly(0x13, {6, 1, 1});  // (x + 2)(x + 3) over GF(16)
    const Poly b = makePoly(0x13, {2, 1});
    EXPECT_EQ(a.roots(), (Bytes{2, 3}));
    EXPECT_EQ(a(2), 0);
    const Poly q = a / b;  // results belong to a's field, kept alive too
    EXPECT_EQ(q.coefficients(), (Bytes{3, 1}));
    EXPECT_EQ((q * b).coefficients(), a.coefficients());
    EXPECT_EQ(Poly::gcd(a, b).coefficients(), (Bytes{2, 1}));
    EXPECT_EQ(q.derivative().coefficients(), (Bytes{1}));
    EXPECT_EQ(a.gf().polynomial(), 0x13u);
    EXPECT_EQ(q.gf().context(), a.gf().context());
}

// A Code or Poly from a temporary Field holds it; a Field's copies share one
// record; a copy that outlives the original keeps working.
TEST(CppLifetime, TemporaryAndCopiedFields) {
    const Code code{Field(0x11D), 255, 239};
    Encoder encoder(code);
    const Poly p(Field(0x11D), {1, 1});
    EXPECT_EQ(p(1), 0);

    auto original = std::make_unique<Field>(0x11D);
    const Field copy = *original;
    EXPECT_EQ(copy.context(), original->context());
    const Code fromCopy{copy, 255, 239};
    original.reset();
    Encoder second(fromCopy);
    std::mt19937 random(14);
    const Bytes message = randomMessage(random, 239);
    EXPECT_EQ(encoder.encode(message), second.encode(message));
    EXPECT_EQ(copy.exp(8), 0x1D);
}

}  // namespace
