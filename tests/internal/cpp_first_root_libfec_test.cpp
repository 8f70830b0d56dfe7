// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C++ layer's first root given as an exponent is libfec's fcr: a code of
// init_rs_char(symsize, gfpoly, fcr, 1, nroots, pad) and
// Code(Field(gfpoly), n, k, FirstRootExponent{fcr}) with n = 2^symsize - 1 -
// pad give the same codewords byte for byte, and the same corrected words
// within the capacity. libfec's alpha is x, so the fields are those where x
// is primitive.
#ifdef ZANDI_HAVE_LIBFEC

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "zandi.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct FecCode {
    FecCode(int symsize, unsigned gfpoly, int fcr, int nroots, int pad)
        : rs(init_rs_char(symsize, static_cast<int>(gfpoly), fcr, 1, nroots, pad)) {}
    ~FecCode() {
        if (rs != nullptr) free_rs_char(rs);
    }
    FecCode(const FecCode&) = delete;
    FecCode& operator=(const FecCode&) = delete;
    void* rs;
};

TEST(CppFirstRootLibfec, ExponentFormGivesLibfecCodewords) {
    std::mt19937 random(16);
    const struct {
        unsigned gfpoly;
        int nroots, pad;
        std::vector<int> fcrs;
    } cases[] = {
        {0x13, 4, 0, {0, 1, 7, 14}},       {0x25, 6, 5, {0, 3, 30}},
        {0x11D, 32, 0, {0, 1, 112, 254}},  {0x11D, 16, 51, {0, 1, 120}},
        {0x187, 10, 100, {0, 5, 200}},     {0x12D, 1, 0, {0, 9}},
    };
    for (const auto& c : cases) {
        const zandi::Field field(c.gfpoly);
        ASSERT_EQ(field.primitiveElement(), 2);
        const int symsize = field.degree();
        const int n = (1 << symsize) - 1 - c.pad;
        const int k = n - c.nroots;
        for (const int fcr : c.fcrs) {
            FecCode fec(symsize, c.gfpoly, fcr, c.nroots, c.pad);
            ASSERT_NE(fec.rs, nullptr);
            const zandi::Code code{field, n, k, zandi::FirstRootExponent{fcr}};
            EXPECT_EQ(code.firstRootExponent(), fcr);
            zandi::Encoder encoder(code);
            zandi::Decoder decoder(code);
            for (int trial = 0; trial < 20; ++trial) {
                Bytes message(static_cast<std::size_t>(k));
                for (std::uint8_t& b : message) b = static_cast<std::uint8_t>(random() % field.order());
                Bytes fecWord = message;
                fecWord.resize(static_cast<std::size_t>(n));
                encode_rs_char(fec.rs, fecWord.data(), fecWord.data() + k);
                const Bytes codeword = encoder.encode(message);
                ASSERT_EQ(codeword, fecWord) << "gfpoly " << c.gfpoly << " fcr " << fcr;

                // Errors within the capacity: both repair the same word.
                std::vector<int> positions(static_cast<std::size_t>(n));
                std::iota(positions.begin(), positions.end(), 0);
                std::shuffle(positions.begin(), positions.end(), random);
                Bytes received = codeword;
                for (int i = 0; i < c.nroots / 2; ++i)
                    received[static_cast<std::size_t>(positions[static_cast<std::size_t>(i)])] ^=
                        static_cast<std::uint8_t>(1 + random() % (field.order() - 1));
                Bytes ours = received, theirs = received;
                EXPECT_FALSE(decoder.decode(ours).uncorrectable());
                EXPECT_GE(decode_rs_char(fec.rs, theirs.data(), nullptr, 0), 0);
                EXPECT_EQ(ours, theirs);
                EXPECT_EQ(ours, codeword);
            }
        }
    }
}

}  // namespace

#endif  // ZANDI_HAVE_LIBFEC
