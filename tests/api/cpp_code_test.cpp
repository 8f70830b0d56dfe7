// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C++ Encoder and Decoder: against the C functions on random words,
// shortened codes against the full-length code with explicit zero padding,
// what a decode reports, and the correction radius.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <system_error>
#include <vector>

#include "zandi.hpp"

namespace {

using zandi::Algorithm;
using zandi::Code;
using zandi::Decoder;
using zandi::DecodeResult;
using zandi::Encoder;
using zandi::Field;
using zandi::Status;
using Bytes = std::vector<std::uint8_t>;

// The full-length code through the C interface only.
class CCode {
public:
    CCode(const Field& field, int k, unsigned firstRoot) : n_(static_cast<int>(field.order()) - 1), k_(k) {
        std::int32_t size = 0;
        zansRSEncodeGetSize_8u(n_, k_, &size);
        encoder_.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(zansRSEncodeInit_8u(n_, k_, field.context(), firstRoot, encoder()), StatusOk);
        zansRSEncodeGetBufferSize_8u(encoder(), &size);
        encodeWork_.resize(static_cast<std::size_t>(size));
        zansRSDecodeGetSize_8u(n_, k_, &size);
        decoder_.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(zansRSDecodeInit_8u(n_, k_, field.context(), firstRoot, decoder()), StatusOk);
        zansRSDecodeEEGetBufferSize_8u(decoder(), &size);  // the larger of the two
        decodeWork_.resize(static_cast<std::size_t>(size));
    }
    Bytes encode(const Bytes& message) {
        Bytes codeword(static_cast<std::size_t>(n_));
        EXPECT_EQ(zansRSEncode_8u(message.data(), codeword.data(), encoder(), encodeWork_.data()), StatusOk);
        return codeword;
    }
    ::Status decode(Algorithm algorithm, const std::vector<std::int32_t>& erasures, Bytes& word) {
        const std::int32_t* list = erasures.empty() ? nullptr : erasures.data();
        const auto count = static_cast<std::int32_t>(erasures.size());
        return algorithm == Algorithm::euclid
                   ? zansRSDecodeEE_8u(list, count, word.data(), decoder(), decodeWork_.data())
                   : zansRSDecodeBM_8u(list, count, word.data(), decoder(), decodeWork_.data());
    }

private:
    RSEncodeContext_8u* encoder() { return reinterpret_cast<RSEncodeContext_8u*>(encoder_.data()); }
    RSDecodeContext_8u* decoder() { return reinterpret_cast<RSDecodeContext_8u*>(decoder_.data()); }
    int n_, k_;
    Bytes encoder_, encodeWork_, decoder_, decodeWork_;
};

Bytes randomBytes(std::mt19937& random, std::size_t size, unsigned order) {
    Bytes b(size);
    for (std::uint8_t& v : b) v = static_cast<std::uint8_t>(random() % order);
    return b;
}

// `count` distinct positions below n.
std::vector<std::int32_t> randomPositions(std::mt19937& random, int n, int count) {
    std::vector<std::int32_t> all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
    std::shuffle(all.begin(), all.end(), random);
    all.resize(static_cast<std::size_t>(count));
    return all;
}

void damage(std::mt19937& random, Bytes& word, const std::vector<std::int32_t>& positions, unsigned order) {
    for (const std::int32_t p : positions)
        word[static_cast<std::size_t>(p)] ^= static_cast<std::uint8_t>(1 + random() % (order - 1));
}

// Fields, first roots and message lengths for the loops below.
struct CodeCase {
    unsigned polynomial;
    int k;
    unsigned firstRoot;
};
const CodeCase kFullCodes[] = {{0xB, 3, 1}, {0x13, 11, 1}, {0x13, 8, 7}, {0x25, 20, 2}, {0x11D, 223, 1},
                               {0x11B, 200, 3}, {0x11D, 250, 0x80}};

TEST(CppEncoder, FullLengthEqualsTheCEncoder) {
    std::mt19937 random(1);
    for (const CodeCase& c : kFullCodes) {
        const Field field(c.polynomial);
        const int n = static_cast<int>(field.order()) - 1;
        CCode reference(field, c.k, c.firstRoot);
        Encoder encoder(Code{field, n, c.k, zandi::FirstRoot{c.firstRoot}});
        for (int trial = 0; trial < 20; ++trial) {
            const Bytes message = randomBytes(random, static_cast<std::size_t>(c.k), field.order());
            EXPECT_EQ(encoder.encode(message), reference.encode(message));
        }
    }
}

// Within the capacity both answer alike; beyond it the C++ layer reports a
// C failure as uncorrectable with the word untouched, and a C success as the
// same correction unless it exceeds the radius.
TEST(CppDecoder, FullLengthAgreesWithTheCDecoders) {
    std::mt19937 random(2);
    for (const CodeCase& c : kFullCodes) {
        const Field field(c.polynomial);
        const int n = static_cast<int>(field.order()) - 1;
        const int parity = n - c.k;
        CCode reference(field, c.k, c.firstRoot);
        for (const Algorithm algorithm : {Algorithm::berlekampMassey, Algorithm::euclid}) {
            Decoder decoder(Code{field, n, c.k, zandi::FirstRoot{c.firstRoot}}, algorithm);
            for (int trial = 0; trial < 60; ++trial) {
                const Bytes sent = reference.encode(randomBytes(random, static_cast<std::size_t>(c.k), field.order()));
                const int erasureCount = static_cast<int>(random() % static_cast<unsigned>(parity + 1));
                const int errorCount = static_cast<int>(random() % static_cast<unsigned>(parity + 2));
                const auto positions = randomPositions(random, n, std::min(n, erasureCount + errorCount));
                const std::vector<std::int32_t> erasures(positions.begin(),
                                                         positions.begin() + std::min(erasureCount, n));
                Bytes received = sent;
                damage(random, received, positions, field.order());

                Bytes cWord = received;
                const ::Status cStatus = reference.decode(algorithm, erasures, cWord);
                Bytes word = received;
                const DecodeResult result = decoder.decode(word, erasures);
                if (cStatus != StatusOk) {
                    EXPECT_TRUE(result.uncorrectable());
                    EXPECT_EQ(word, received);
                } else if (result.uncorrectable()) {
                    // Only a correction beyond the radius may be refused.
                    int changed = 0;
                    for (int p = 0; p < n; ++p)
                        if (cWord[static_cast<std::size_t>(p)] != received[static_cast<std::size_t>(p)] &&
                            std::find(erasures.begin(), erasures.end(), p) == erasures.end())
                            ++changed;
                    EXPECT_GT(changed, decoder.radius(static_cast<int>(erasures.size())));
                    EXPECT_EQ(word, received);
                } else {
                    EXPECT_EQ(word, cWord);
                }
                if (2 * errorCount + erasureCount <= parity) {
                    EXPECT_EQ(cStatus, StatusOk);
                    EXPECT_FALSE(result.uncorrectable());
                    EXPECT_EQ(word, sent);
                }
            }
        }
    }
}

// The shortened code is the full-length code with zeros in front: the same
// parity, and the same corrections wherever the full decoder does not touch
// the zeros.
TEST(CppShortened, MatchesTheFullLengthCodeWithZeroPadding) {
    std::mt19937 random(3);
    struct Case {
        unsigned polynomial;
        int n, k;
        unsigned firstRoot;
    } cases[] = {{0x11D, 204, 188, 1}, {0x11D, 32, 28, 2}, {0x12D, 100, 61, 5}, {0x13, 9, 5, 1}, {0x25, 2, 1, 1}};
    for (const Case& c : cases) {
        const Field field(c.polynomial);
        const int full = static_cast<int>(field.order()) - 1;
        const int pad = full - c.n;
        CCode reference(field, c.k + pad, c.firstRoot);
        const Code code{field, c.n, c.k, zandi::FirstRoot{c.firstRoot}};
        EXPECT_EQ(code.shortening(), pad);
        Encoder encoder(code);
        for (const Algorithm algorithm : {Algorithm::berlekampMassey, Algorithm::euclid}) {
            Decoder decoder(code, algorithm);
            for (int trial = 0; trial < 60; ++trial) {
                const Bytes message = randomBytes(random, static_cast<std::size_t>(c.k), field.order());
                Bytes padded(static_cast<std::size_t>(pad), 0);
                padded.insert(padded.end(), message.begin(), message.end());
                const Bytes fullCodeword = reference.encode(padded);
                const Bytes codeword = encoder.encode(message);
                ASSERT_EQ(codeword, Bytes(fullCodeword.begin() + pad, fullCodeword.end()));

                const int parity = c.n - c.k;
                const int erasureCount = static_cast<int>(random() % static_cast<unsigned>(parity + 1));
                const int errorCount = static_cast<int>(random() % static_cast<unsigned>(parity + 2));
                const auto positions = randomPositions(random, c.n, std::min(c.n, erasureCount + errorCount));
                const std::vector<std::int32_t> erasures(positions.begin(),
                                                         positions.begin() + std::min(erasureCount, c.n));
                Bytes received = codeword;
                damage(random, received, positions, field.order());

                Bytes fullWord(static_cast<std::size_t>(pad), 0);
                fullWord.insert(fullWord.end(), received.begin(), received.end());
                std::vector<std::int32_t> shifted = erasures;
                for (std::int32_t& p : shifted) p += pad;
                const ::Status cStatus = reference.decode(algorithm, shifted, fullWord);
                const bool zerosTouched =
                    std::any_of(fullWord.begin(), fullWord.begin() + pad, [](std::uint8_t b) { return b != 0; });

                Bytes word = received;
                const DecodeResult result = decoder.decode(word, erasures, c.n);  // radius: everything
                if (cStatus != StatusOk || zerosTouched) {
                    EXPECT_TRUE(result.uncorrectable());
                    EXPECT_EQ(word, received);
                } else {
                    EXPECT_FALSE(result.uncorrectable());
                    EXPECT_EQ(word, Bytes(fullWord.begin() + pad, fullWord.end()));
                }
                if (2 * errorCount + erasureCount <= parity) EXPECT_EQ(word, codeword);
            }
        }
    }
}

// A received word that the full-length decoder turns into a codeword with a
// nonzero symbol among the virtual zeros is not a word of the shortened code.
TEST(CppShortened, CorrectionInTheVirtualZerosIsUncorrectable) {
    const Field field(0x11D);
    const int n = 204, k = 188, pad = 255 - n;
    CCode reference(field, k + pad, 1);
    Bytes padded(static_cast<std::size_t>(k + pad), 0);
    padded[10] = 0x5A;  // a symbol inside the virtual zeros
    padded[60] = 0x33;
    const Bytes fullCodeword = reference.encode(padded);
    // Sent as a shortened word, the symbol at 10 is lost: one error, inside
    // the padding, well within the capacity of the full code.
    const Bytes received(fullCodeword.begin() + pad, fullCodeword.end());
    for (const Algorithm algorithm : {Algorithm::berlekampMassey, Algorithm::euclid}) {
        Decoder decoder(Code{field, n, k}, algorithm);
        Bytes word = received;
        const DecodeResult result = decoder.decode(word, {}, n);
        EXPECT_TRUE(result.uncorrectable());
        EXPECT_TRUE(result.corrections.empty());
        EXPECT_EQ(word, received);
    }
}

// The code of digital video broadcasting: RS(204,188) over 0x11D with the
// first root alpha^0 corrects 8 errors anywhere, and reports them exactly.
TEST(CppShortened, Rs204Over0x11DCorrectsEightErrors) {
    std::mt19937 random(204);
    const Field field(0x11D);
    const Code code{field, 204, 188, zandi::FirstRoot{field.exp(0)}};
    Encoder encoder(code);
    for (const Algorithm algorithm : {Algorithm::berlekampMassey, Algorithm::euclid}) {
        Decoder decoder(code, algorithm);
        EXPECT_EQ(decoder.radius(), 8);
        for (int trial = 0; trial < 100; ++trial) {
            const Bytes codeword = encoder.encode(randomBytes(random, 188, 256));
            auto positions = randomPositions(random, 204, 8);
            if (trial == 0) positions = {0, 1, 2, 3, 200, 201, 202, 203};  // both ends
            Bytes word = codeword;
            damage(random, word, positions, 256);
            const Bytes received = word;
            const DecodeResult result = decoder.decode(word);
            ASSERT_TRUE(result.corrected());
            EXPECT_EQ(word, codeword);
            EXPECT_EQ(result.errorCount(), 8);
            EXPECT_EQ(result.erasureCount(), 0);
            std::sort(positions.begin(), positions.end());
            ASSERT_EQ(result.corrections.size(), 8u);
            for (std::size_t i = 0; i < 8; ++i) {
                const zandi::Correction& fix = result.corrections[i];
                EXPECT_EQ(fix.position, positions[i]);
                EXPECT_EQ(fix.value, received[static_cast<std::size_t>(fix.position)] ^
                                         codeword[static_cast<std::size_t>(fix.position)]);
                EXPECT_FALSE(fix.erasure);
            }
            // Nine errors are beyond the radius: detected, the word untouched.
            word = codeword;
            damage(random, word, randomPositions(random, 204, 9), 256);
            const Bytes nine = word;
            EXPECT_TRUE(decoder.decode(word).uncorrectable());
            EXPECT_EQ(word, nine);
        }
    }
}

TEST(CppDecoder, ReportsCleanWordsErasuresAndErrorsApart) {
    std::mt19937 random(4);
    const Field field(0x11D);
    const Code code{field, 255, 239};
    Encoder encoder(code);
    Decoder decoder(code);
    const Bytes codeword = encoder.encode(randomBytes(random, 239, 256));

    Bytes word = codeword;
    DecodeResult result = decoder.decode(word);
    EXPECT_TRUE(result.clean());
    EXPECT_TRUE(static_cast<bool>(result));
    EXPECT_TRUE(result.corrections.empty());

    // Erasures listed on correct symbols are no corrections.
    const std::vector<std::int32_t> listed = {5, 6, 7, 30};
    result = decoder.decode(word, listed);
    EXPECT_TRUE(result.clean());

    // Two listed erasures damaged, one repeated in the list, one unchanged;
    // three errors elsewhere: ρ = 3 leaves a radius of 6.
    word[5] ^= 0x11;
    word[6] ^= 0x22;
    word[100] ^= 1;
    word[101] ^= 2;
    word[254] ^= 3;
    result = decoder.decode(word, std::vector<std::int32_t>{6, 5, 7, 5});
    ASSERT_TRUE(result.corrected());
    EXPECT_EQ(word, codeword);
    EXPECT_EQ(result.erasureCount(), 2);
    EXPECT_EQ(result.errorCount(), 3);
    const std::vector<int> positions = {5, 6, 100, 101, 254};
    const std::vector<int> values = {0x11, 0x22, 1, 2, 3};
    const std::vector<bool> erasure = {true, true, false, false, false};
    ASSERT_EQ(result.corrections.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(result.corrections[i].position, positions[i]);
        EXPECT_EQ(result.corrections[i].value, values[i]);
        EXPECT_EQ(result.corrections[i].erasure, erasure[i]);
    }
}

TEST(CppDecoder, CorrectionRadius) {
    std::mt19937 random(5);
    const Field field(0x11D);
    const Code code{field, 255, 223};
    Encoder encoder(code);
    Decoder decoder(code, Algorithm::euclid);
    EXPECT_EQ(decoder.radius(0), 16);
    EXPECT_EQ(decoder.radius(5), 13);
    EXPECT_EQ(decoder.radius(32), 0);
    for (int errors = 0; errors <= 16; errors += 4) {
        for (const int erasures : {0, 6}) {
            const Bytes codeword = encoder.encode(randomBytes(random, 223, 256));
            const auto positions = randomPositions(random, 255, errors + erasures);
            const std::vector<std::int32_t> erased(positions.begin(), positions.begin() + erasures);
            Bytes received = codeword;
            damage(random, received, positions, 256);
            const int room = (32 - erasures) / 2;
            if (errors > room) continue;
            // One error fewer allowed than present: detected, not corrected.
            if (errors > 0) {
                Bytes word = received;
                const DecodeResult refused = decoder.decode(word, erased, errors - 1);
                EXPECT_TRUE(refused.uncorrectable());
                EXPECT_TRUE(refused.corrections.empty());
                EXPECT_EQ(word, received);
            }
            Bytes word = received;
            const DecodeResult accepted = decoder.decode(word, erased, errors);
            EXPECT_FALSE(accepted.uncorrectable());
            EXPECT_EQ(word, codeword);
            EXPECT_EQ(accepted.errorCount(), errors);
        }
    }
    // Radius 0: erasures only, any error makes the word uncorrectable.
    const Bytes codeword = encoder.encode(randomBytes(random, 223, 256));
    Bytes word = codeword;
    word[3] ^= 9;
    EXPECT_TRUE(decoder.decode(word, std::vector<std::int32_t>{3}, 0).corrected());
    EXPECT_EQ(word, codeword);
    word[4] ^= 9;
    EXPECT_TRUE(decoder.decode(word, std::vector<std::int32_t>{3}, 0).uncorrectable());
}

// With an odd number of parity symbols the decoders can reach a codeword
// one error beyond the bounded-distance radius; the default radius refuses
// it, an explicit larger one lets it through.
TEST(CppDecoder, DefaultRadiusRefusesCorrectionsBeyondHalfTheDistance) {
    std::mt19937 random(6);
    const Field field(0x13);
    const Code code{field, 15, 12};  // 3 parity symbols: radius 1
    Encoder encoder(code);
    CCode reference(field, 12, 1);
    for (const Algorithm algorithm : {Algorithm::berlekampMassey, Algorithm::euclid}) {
        Decoder decoder(code, algorithm);
        ASSERT_EQ(decoder.radius(), 1);
        int beyond = 0;
        for (int trial = 0; trial < 400; ++trial) {
            const Bytes codeword = encoder.encode(randomBytes(random, 12, 16));
            Bytes received = codeword;
            damage(random, received, randomPositions(random, 15, 2), 16);
            Bytes cWord = received;
            if (reference.decode(algorithm, {}, cWord) != StatusOk) continue;
            int changed = 0;
            for (std::size_t p = 0; p < 15; ++p) changed += cWord[p] != received[p];
            if (changed <= 1) continue;
            ++beyond;
            Bytes word = received;
            EXPECT_TRUE(decoder.decode(word).uncorrectable());
            EXPECT_EQ(word, received);
            EXPECT_TRUE(decoder.decode(word, {}, 2).corrected());
            EXPECT_EQ(word, cWord);
        }
        EXPECT_GT(beyond, 0) << "no correction beyond the radius met";
    }
}

TEST(CppDecoder, BadArgumentsInBothForms) {
    const Field field(0x13);
    const Code code{field, 15, 11};
    Decoder decoder(code);
    Bytes word(15, 0), shortWord(14, 0);
    struct Case {
        Bytes* word;
        std::vector<std::int32_t> erasures;
        int maxErrors;
    } cases[] = {
        {&shortWord, {}, Decoder::boundedDistance},
        {&word, {15}, Decoder::boundedDistance},
        {&word, {-1}, Decoder::boundedDistance},
        {&word, {}, -2},
    };
    for (Case& c : cases) {
        std::error_code ec;
        decoder.decode(*c.word, c.erasures, c.maxErrors, ec);
        EXPECT_EQ(ec, Status::badArgument);
        EXPECT_THROW(decoder.decode(*c.word, c.erasures, c.maxErrors), zandi::Error);
    }
    // Four erasures, two of them repeated, fit.
    std::error_code ec;
    EXPECT_TRUE(decoder.decode(word, std::vector<std::int32_t>{0, 1, 2, 3, 3, 0}, ec).clean());
    EXPECT_FALSE(ec);
    // Five erasures and four parity symbols: a question whose answer is
    // "uncorrectable", in both forms, the word untouched (even a clean one).
    const std::vector<std::int32_t> five = {0, 1, 2, 3, 4};
    for (const bool throwing : {false, true}) {
        Bytes damaged = word;
        damaged[2] ^= 7;
        const Bytes before = damaged;
        const DecodeResult r = throwing ? decoder.decode(damaged, five) : decoder.decode(damaged, five, ec);
        EXPECT_TRUE(r.uncorrectable());
        EXPECT_TRUE(r.corrections.empty());
        EXPECT_FALSE(ec);
        EXPECT_EQ(damaged, before);
        EXPECT_TRUE(decoder.decode(word, five, 0, ec).uncorrectable());
        EXPECT_FALSE(ec);
    }

    Encoder encoder(code);
    Bytes message(11, 0), codeword(15), longCodeword(16);
    encoder.encode(Bytes(10, 0), codeword, ec);
    EXPECT_EQ(ec, Status::badArgument);
    encoder.encode(message, longCodeword, ec);
    EXPECT_EQ(ec, Status::badArgument);
}

// A code that cannot work is refused where it is built, in both forms; an
// encoder or decoder of a refused (empty) code is refused too.
TEST(CppCode, UnusableCodesInBothForms) {
    const Field field(0x13);
    struct Case {
        int n, k;
        unsigned firstRoot;
        Status status;
    } cases[] = {{16, 11, 1, Status::outOfRange}, {1, 0, 1, Status::outOfRange},  {15, 15, 1, Status::outOfRange},
                 {15, 0, 1, Status::outOfRange},  {15, 11, 0, Status::badArgument}, {15, 11, 16, Status::badArgument}};
    for (const Case& c : cases) {
        std::error_code ec;
        const Code code = Code::create(field, c.n, c.k, zandi::FirstRoot{c.firstRoot}, ec);
        EXPECT_EQ(ec, c.status);
        EXPECT_EQ(code.check(), Status::nullPointer);
        const Encoder e = Encoder::create(code, ec);
        EXPECT_EQ(ec, Status::nullPointer);
        EXPECT_FALSE(e.valid());
        const Decoder d = Decoder::create(code, Algorithm::euclid, ec);
        EXPECT_EQ(ec, Status::nullPointer);
        EXPECT_FALSE(d.valid());
        EXPECT_THROW((Code{field, c.n, c.k, zandi::FirstRoot{c.firstRoot}}), zandi::Error);
        EXPECT_THROW(Encoder{code}, zandi::Error);
    }
    Field moved(0x13);
    Field taken = std::move(moved);
    std::error_code ec;
    Code::create(moved, 15, 11, zandi::FirstRoot{1}, ec);  // NOLINT(bugprone-use-after-move): no field
    EXPECT_EQ(ec, Status::nullPointer);
}

// Moving a field, encoder or decoder leaves every record where it was.
TEST(CppCode, MovedObjectsKeepWorking) {
    std::mt19937 random(8);
    Field original(0x11D);
    const Code code{original, 64, 48};
    Field field = std::move(original);  // the code refers to the record, which stays
    Encoder first(code);
    Decoder firstDecoder(code);
    std::vector<Encoder> encoders;
    std::vector<Decoder> decoders;
    encoders.push_back(std::move(first));
    decoders.push_back(std::move(firstDecoder));
    for (int i = 0; i < 8; ++i) {  // reallocations move the elements again
        encoders.push_back(Encoder(code));
        decoders.push_back(Decoder(code));
    }
    const Bytes message = randomBytes(random, 48, 256);
    const Bytes codeword = encoders.front().encode(message);
    Bytes word = codeword;
    word[0] ^= 1;
    word[63] ^= 2;
    EXPECT_TRUE(decoders.front().decode(word).corrected());
    EXPECT_EQ(word, codeword);
    EXPECT_EQ(encoders.back().encode(message), codeword);

    std::error_code ec;
    first.encode(message, word, ec);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(ec, Status::nullPointer);
    firstDecoder.decode(word, ec);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(ec, Status::nullPointer);
    EXPECT_EQ(field.degree(), 8);
}

}  // namespace
