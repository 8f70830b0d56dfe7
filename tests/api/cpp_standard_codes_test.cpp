// SPDX-License-Identifier: Apache-2.0 OR MIT
// Standard codes by name (zandi_codes.hpp): the field map behind a root step
// is an isomorphism, the refusals, the presets against the standards' worked
// examples, interleaving, and — where libfec is at hand — identical
// codewords and identical corrections to libfec for codes with a root step,
// shortened codes and the CCSDS code in the dual basis.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "zandi_codes.hpp"

#ifdef ZANDI_HAVE_LIBFEC
extern "C" {
#include <fec.h>
}
#endif

namespace {

using zandi::CodeSpec;
using zandi::DecodeResult;
using zandi::Field;
using zandi::FieldMap;
using zandi::StandardCodec;
using zandi::Status;
using zandi::SymbolBasis;
using Bytes = std::vector<std::uint8_t>;
using Positions = std::vector<std::int32_t>;

Bytes randomBytes(std::mt19937& random, std::size_t size, unsigned order) {
    Bytes b(size);
    for (std::uint8_t& v : b) v = static_cast<std::uint8_t>(random() % order);
    return b;
}

// `count` distinct positions below n.
Positions randomPositions(std::mt19937& random, int n, int count) {
    Positions all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
    std::shuffle(all.begin(), all.end(), random);
    all.resize(static_cast<std::size_t>(std::min(n, count)));
    return all;
}

// Errors at positions[0 .. errors-1] (nonzero values); the erasures after
// them are overwritten with random values, which may leave some unchanged.
struct Damage {
    Positions errors, erasures;
};
Damage damage(std::mt19937& random, Bytes& word, int errors, int erasures, unsigned order) {
    const Positions p = randomPositions(random, static_cast<int>(word.size()), errors + erasures);
    Damage d{Positions(p.begin(), p.begin() + std::min<std::size_t>(p.size(), static_cast<std::size_t>(errors))),
             Positions(p.begin() + std::min<std::size_t>(p.size(), static_cast<std::size_t>(errors)), p.end())};
    for (const std::int32_t e : d.errors)
        word[static_cast<std::size_t>(e)] ^= static_cast<std::uint8_t>(1 + random() % (order - 1));
    for (const std::int32_t e : d.erasures)
        word[static_cast<std::size_t>(e)] = static_cast<std::uint8_t>(random() % order);
    return d;
}

// What a decode changed, as (position, XOR value) pairs.
std::set<std::pair<int, int>> changes(const Bytes& before, const Bytes& after) {
    std::set<std::pair<int, int>> c;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) c.insert({static_cast<int>(i), before[i] ^ after[i]});
    return c;
}
std::set<std::pair<int, int>> reported(const DecodeResult& r) {
    std::set<std::pair<int, int>> c;
    for (const zandi::Correction& x : r.corrections) c.insert({x.position, x.value});
    return c;
}

// ---- The field map ----------------------------------------------------------------

// phi is a bijection that keeps every sum and every product, sends
// beta = x^step to 2, and its inverse undoes it: checked on all pairs.
TEST(FieldMap, IsAnIsomorphismOnAllProducts) {
    struct Case {
        unsigned polynomial, step;
    } cases[] = {{0x7, 2},    {0xB, 3},    {0xB, 6},    {0x13, 2},   {0x13, 7},   {0x13, 14},  {0x25, 5},
                 {0x25, 30},  {0x43, 5},   {0x43, 62},  {0x89, 9},   {0x83, 100}, {0x187, 11}, {0x11D, 2},
                 {0x11D, 254}, {0x12D, 7}, {0x171, 128}, {0x187, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "polynomial 0x" << c.polynomial << std::dec << " step "
                                        << c.step);
        const Field source(c.polynomial);
        const FieldMap phi(c.polynomial, c.step);
        const Field& target = phi.target();
        ASSERT_EQ(target.degree(), source.degree());
        ASSERT_EQ(target.primitiveElement(), 2);
        EXPECT_EQ(phi(source.exp(c.step)), 2);
        const unsigned q = source.order();
        std::set<int> images;
        for (unsigned a = 0; a < q; ++a) {
            const std::uint8_t fa = phi(static_cast<std::uint8_t>(a));
            images.insert(fa);
            ASSERT_EQ(phi.inverse(fa), a);
            for (unsigned b = 0; b < q; ++b) {
                const std::uint8_t fb = phi(static_cast<std::uint8_t>(b));
                ASSERT_EQ(phi(source.mul(a, b)), target.mul(fa, fb)) << a << " * " << b;
                ASSERT_EQ(phi(static_cast<std::uint8_t>(a ^ b)), fa ^ fb);
                ASSERT_EQ(phi.inverse(target.mul(a, b)), source.mul(phi.inverse(static_cast<std::uint8_t>(a)),
                                                                    phi.inverse(static_cast<std::uint8_t>(b))));
            }
        }
        EXPECT_EQ(images.size(), q);
        if (c.step == 1) EXPECT_EQ(target.polynomial(), c.polynomial);
    }
}

// The CCSDS code: beta = alpha^11 over 0x187 has the minimal polynomial
// 0x15F, and phi(alpha) = 2^116 (11 * 116 = 1 mod 255).
TEST(FieldMap, CcsdsStepLandsInTheFieldOf0x15F) {
    const FieldMap phi(0x187, 11);
    EXPECT_EQ(phi.target().polynomial(), 0x15Fu);
    EXPECT_EQ(phi(2), phi.target().exp(116));
}

// ---- Refusals ---------------------------------------------------------------------

std::error_code creating(const CodeSpec& description) {
    std::error_code ec;
    const StandardCodec codec = StandardCodec::create(description, ec);
    EXPECT_EQ(codec.valid(), !ec);
    return ec;
}

TEST(StandardCodec, RefusesARootStepSharingAFactorWith2mMinus1) {
    // 255 = 3 * 5 * 17, 63 = 3^2 * 7, 15 = 3 * 5; a step of 0 or 2^m - 1 is
    // no step at all.
    const std::pair<unsigned, unsigned> refused[] = {{0x11D, 3},  {0x11D, 5},   {0x11D, 17}, {0x11D, 51},
                                                     {0x11D, 0},  {0x11D, 255}, {0x187, 85}, {0x43, 21},
                                                     {0x43, 9},   {0x13, 6},    {0x13, 10},  {0x25, 31}};
    for (const auto& [polynomial, step] : refused) {
        const int n = static_cast<int>(Field(polynomial).order()) - 1;
        EXPECT_EQ(creating({polynomial, n, n - 4, 1, step}), Status::badArgument) << polynomial << " " << step;
    }
    try {
        StandardCodec codec(CodeSpec{0x11D, 255, 223, 1, 3});
        ADD_FAILURE() << "no exception";
    } catch (const zandi::Error& e) {
        EXPECT_EQ(e.status(), Status::badArgument);
        EXPECT_NE(std::string(e.what()).find("shares a factor"), std::string::npos) << e.what();
    }
    // GF(32): 31 is prime, every step 1 .. 30 gives a code.
    for (unsigned step = 1; step < 31; ++step) EXPECT_FALSE(creating({0x25, 31, 27, 3, step})) << step;
}

TEST(StandardCodec, RefusesWhatIsNoCode) {
    EXPECT_EQ(creating({0x11B, 255, 223, 1, 1}), Status::badArgument);  // irreducible, x not primitive
    EXPECT_EQ(creating({0x11D, 255, 223, 112, 11, SymbolBasis::dual}), Status::badArgument);  // dual: 0x187 only
    EXPECT_EQ(creating({0x11D, 256, 223}), Status::outOfRange);
    EXPECT_EQ(creating({0x11D, 100, 100}), Status::outOfRange);
    EXPECT_EQ(creating({0x11D, 100, 0}), Status::outOfRange);
    EXPECT_EQ(creating({0x13, 16, 8}), Status::outOfRange);
    EXPECT_TRUE(creating({0x1FF, 255, 223}));   // reducible
    EXPECT_TRUE(creating({0x3FF, 255, 223}));   // beyond degree 8
    EXPECT_FALSE(creating({0x11D, 2, 1, 300, 7}));  // the first root is taken mod 255
}

TEST(StandardCodec, RefusesBadBuffersAndSymbolsOutsideTheField) {
    StandardCodec codec(CodeSpec{0x13, 15, 9, 2, 7});
    Bytes codeword(15);
    std::error_code ec;
    codec.encode(Bytes(8), codeword, ec);
    EXPECT_EQ(ec, Status::badArgument);
    Bytes shortCodeword(14);
    codec.encode(Bytes(9), shortCodeword, ec);
    EXPECT_EQ(ec, Status::badArgument);
    Bytes message(9, 3);
    message[4] = 16;
    codec.encode(message, codeword, ec);
    EXPECT_EQ(ec, Status::outOfRange);
    Bytes word(15, 0);
    word[14] = 0x10;
    const Bytes received = word;
    codec.decode(word, ec);
    EXPECT_EQ(ec, Status::outOfRange);
    EXPECT_EQ(word, received);
    word[14] = 0;
    codec.decode(word, Positions{15}, ec);
    EXPECT_EQ(ec, Status::badArgument);

    StandardCodec moved = std::move(codec);
    EXPECT_TRUE(moved.valid());
    EXPECT_FALSE(codec.valid());  // NOLINT(bugprone-use-after-move): a moved-from codec refuses work
    codec.decode(word, ec);
    EXPECT_EQ(ec, Status::nullPointer);
    EXPECT_TRUE(moved.decode(word).clean());
}

// ---- Codes of their own ---------------------------------------------------------------

// Any root step, basis and shortening: encoding gives a word the codec
// finds clean; errors and erasures within the radius are repaired and
// reported exactly as the XOR differences, in the caller's symbols.
TEST(StandardCodec, RepairsWithinTheRadiusAndReportsInTheStandardsSymbols) {
    std::mt19937 random(14);
    const CodeSpec descriptions[] = {zandi::codes::ccsds(),        zandi::codes::ccsds(100), zandi::codes::ccsdsE8(),
                              zandi::codes::dvb(),          zandi::codes::atsc(),     zandi::codes::qr(26, 16),
                              zandi::codes::dataMatrix(8, 3), {0x13, 15, 9, 2, 7},    {0x25, 20, 11, 30, 3},
                              {0x89, 127, 100, 5, 9}};
    for (const CodeSpec& description : descriptions) {
        SCOPED_TRACE(testing::Message() << "poly " << description.polynomial << " n " << description.n << " k "
                                        << description.k);
        for (const zandi::Algorithm algorithm : {zandi::Algorithm::berlekampMassey, zandi::Algorithm::euclid}) {
            StandardCodec codec(description, algorithm);
            const unsigned order = codec.internalField().order();
            const int parity = description.n - description.k;
            for (int trial = 0; trial < 30; ++trial) {
                const Bytes message = randomBytes(random, static_cast<std::size_t>(description.k), order);
                Bytes codeword(static_cast<std::size_t>(description.n));
                codec.encode(message, codeword);
                ASSERT_TRUE(std::equal(message.begin(), message.end(), codeword.begin()));
                Bytes copy = codeword;
                ASSERT_TRUE(codec.decode(copy).clean());

                const int erasures = static_cast<int>(random() % static_cast<unsigned>(parity + 1));
                const int errors = static_cast<int>(random() % static_cast<unsigned>((parity - erasures) / 2 + 1));
                Bytes word = codeword;
                const Damage d = damage(random, word, errors, erasures, order);
                const Bytes received = word;
                const DecodeResult r = codec.decode(word, d.erasures);
                ASSERT_FALSE(r.uncorrectable());
                EXPECT_EQ(word, codeword);
                EXPECT_EQ(reported(r), changes(received, codeword));
                for (const zandi::Correction& c : r.corrections)
                    EXPECT_EQ(c.erasure, std::count(d.erasures.begin(), d.erasures.end(), c.position) == 1);
            }
        }
    }
}

// Words far from any codeword, with erasure lists that repeat positions:
// each decode either leaves a word the codec finds clean, changed exactly
// where it reports, or reports uncorrectable and leaves the word as it was.
TEST(StandardCodec, BeyondTheRadiusEndsInACodewordOrLeavesTheWord) {
    std::mt19937 random(21);
    const CodeSpec descriptions[] = {zandi::codes::ccsds(60), {0x13, 15, 10, 5, 7}, {0xB, 7, 2, 6, 3},
                              {0x187, 40, 31, 3, 2}};
    for (const CodeSpec& description : descriptions) {
        StandardCodec codec(description);
        const unsigned order = codec.internalField().order();
        int corrected = 0;
        for (int trial = 0; trial < 400; ++trial) {
            const Bytes received = randomBytes(random, static_cast<std::size_t>(description.n), order);
            Positions erasures = randomPositions(random, description.n, static_cast<int>(random() % 4));
            if (!erasures.empty()) erasures.push_back(erasures.front());
            Bytes word = received;
            const DecodeResult r = codec.decode(word, erasures);
            if (r.uncorrectable()) {
                EXPECT_EQ(word, received);
                continue;
            }
            ++corrected;
            EXPECT_EQ(reported(r), changes(received, word));
            Bytes again = word;
            EXPECT_TRUE(codec.decode(again).clean());
        }
        if (order <= 16) EXPECT_GT(corrected, 0) << description.n;  // small fields reach a codeword often
    }
}

// In-place encoding: the message is the front of the codeword buffer.
TEST(StandardCodec, EncodesInPlace) {
    std::mt19937 random(15);
    StandardCodec codec(zandi::codes::ccsds());
    const Bytes message = randomBytes(random, 223, 256);
    Bytes buffer = message;
    buffer.resize(255);
    codec.encode(zandi::span<const std::uint8_t>(buffer.data(), 223), buffer);
    EXPECT_EQ(buffer, codec.encode(message));
}

// ---- Presets against the standards' worked examples -------------------------------------

// QR Code, "01234567" in a 1-M symbol: 16 data codewords, 10 error
// correction codewords.
TEST(Presets, QrWorkedExample) {
    const Bytes data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                        0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    const Bytes parity = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    StandardCodec codec(zandi::codes::qr(26, 16));
    const Bytes codeword = codec.encode(data);
    EXPECT_EQ(Bytes(codeword.begin() + 16, codeword.end()), parity);
}

// Data Matrix ECC 200, "123456" in a 10x10 symbol: data codewords
// 142 164 186, error codewords 114 25 5 88 102.
TEST(Presets, DataMatrixWorkedExample) {
    StandardCodec codec(zandi::codes::dataMatrix(8, 3));
    EXPECT_EQ(codec.encode(Bytes{142, 164, 186}), (Bytes{142, 164, 186, 114, 25, 5, 88, 102}));
}

TEST(Presets, StateTheStandardsParameters) {
    const CodeSpec c = zandi::codes::ccsds();
    EXPECT_EQ(c.polynomial, 0x187u);
    EXPECT_EQ(c.n - c.k, 32);
    EXPECT_EQ(c.firstRootExponent, 112u);  // j = 128 - E with E = 16
    EXPECT_EQ(c.rootStep, 11u);
    EXPECT_EQ(c.basis, SymbolBasis::dual);
    EXPECT_EQ(zandi::codes::ccsdsE8().firstRootExponent, 120u);
    EXPECT_EQ(zandi::codes::ccsds(200).k, 168);
    for (int depth = 0; depth <= 9; ++depth)
        EXPECT_EQ(zandi::codes::ccsdsInterleaveDepth(depth), depth == 8 || (depth >= 1 && depth <= 5)) << depth;
}

// ---- The dual basis -------------------------------------------------------------------

// The two tables are inverse GF(2)-linear bijections, and the defining
// property holds: the dual form of each basis element l_i of the dual basis
// (the element whose dual form has the single bit 7 - i) satisfies
// Tr(l_i gamma^j) = [i = j].
TEST(DualBasis, IsTheDualOfThePowersOfAlpha117) {
    const zandi::DualBasis basis = zandi::ccsdsDualBasis();
    const Field field(0x187);
    for (unsigned a = 0; a < 256; ++a) {
        ASSERT_EQ(basis.fromDual[basis.toDual[a]], a);
        for (unsigned b = 0; b < 256; b += 17)
            ASSERT_EQ(basis.toDual[a ^ b], basis.toDual[a] ^ basis.toDual[b]);
    }
    const std::uint8_t gamma = field.exp(117);
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t l = basis.fromDual[1u << (7 - i)];
        for (int j = 0; j < 8; ++j) {
            std::uint8_t t = field.mul(l, field.pow(gamma, j)), trace = 0;
            for (int s = 0; s < 8; ++s, t = field.mul(t, t)) trace ^= t;
            EXPECT_EQ(trace, i == j ? 1 : 0) << i << " " << j;
        }
    }
}

// ---- Interleaving -----------------------------------------------------------------------

// A frame is the message followed by the interleaved parity; column j is
// the codeword of the message symbols j, j + I, ...; a burst of 16 * I
// symbols costs each codeword at most 16 and is repaired, with frame
// positions in the report.
TEST(Interleaving, CcsdsDepthsRepairABurstOf16PerCodeword) {
    std::mt19937 random(16);
    for (const int length : {255, 120}) {
        StandardCodec codec(zandi::codes::ccsds(length));
        const std::size_t n = static_cast<std::size_t>(codec.length());
        const std::size_t k = static_cast<std::size_t>(codec.messageLength());
        for (const int depth : zandi::codes::ccsdsInterleaveDepths) {
            SCOPED_TRACE(testing::Message() << "length " << length << " depth " << depth);
            const std::size_t d = static_cast<std::size_t>(depth);
            const Bytes message = randomBytes(random, k * d, 256);
            Bytes frame(n * d);
            codec.encodeInterleaved(message, depth, frame);
            ASSERT_TRUE(std::equal(message.begin(), message.end(), frame.begin()));
            for (std::size_t j = 0; j < d; ++j) {
                Bytes column(k), word(n);
                for (std::size_t i = 0; i < k; ++i) column[i] = message[i * d + j];
                for (std::size_t i = 0; i < n; ++i) word[i] = frame[i * d + j];
                ASSERT_EQ(word, codec.encode(column));
            }
            const Bytes sent = frame;
            const std::size_t start = random() % (n * d - 16 * d + 1);
            for (std::size_t i = start; i < start + 16 * d; ++i)
                frame[i] ^= static_cast<std::uint8_t>(1 + random() % 255);
            const Bytes received = frame;
            const std::vector<DecodeResult> results = codec.decodeInterleaved(frame, depth);
            ASSERT_EQ(results.size(), d);
            std::set<std::pair<int, int>> all;
            for (std::size_t j = 0; j < d; ++j) {
                EXPECT_TRUE(results[j].corrected());
                for (const zandi::Correction& c : results[j].corrections) {
                    EXPECT_EQ(static_cast<std::size_t>(c.position) % d, j);
                    all.insert({c.position, c.value});
                }
            }
            EXPECT_EQ(frame, sent);
            EXPECT_EQ(all, changes(received, sent));
        }
    }
}

// Erasures are frame positions: 32 erasures in each codeword of a depth-2
// frame (64 in a row) are exactly the capacity.
TEST(Interleaving, ErasuresAreFramePositions) {
    std::mt19937 random(17);
    StandardCodec codec(zandi::codes::ccsds());
    const Bytes message = randomBytes(random, 2 * 223, 256);
    Bytes frame(2 * 255);
    codec.encodeInterleaved(message, 2, frame);
    const Bytes sent = frame;
    Positions erasures;
    for (std::int32_t p = 300; p < 364; ++p) {
        erasures.push_back(p);
        frame[static_cast<std::size_t>(p)] = 0;
    }
    const std::vector<DecodeResult> results = codec.decodeInterleaved(frame, 2, erasures);
    EXPECT_EQ(frame, sent);
    for (const DecodeResult& r : results) EXPECT_FALSE(r.uncorrectable());

    std::error_code ec;
    codec.decodeInterleaved(frame, 3, erasures, zandi::Decoder::boundedDistance, ec);
    EXPECT_EQ(ec, Status::badArgument);  // the frame is not 3 codewords long
    codec.decodeInterleaved(frame, 2, Positions{510}, zandi::Decoder::boundedDistance, ec);
    EXPECT_EQ(ec, Status::badArgument);
    codec.encodeInterleaved(message, 0, frame, ec);
    EXPECT_EQ(ec, Status::badArgument);
    for (const int depth : {-1, 1 << 24, 0x7FFFFFFF}) {
        codec.encodeInterleaved(message, depth, frame, ec);
        EXPECT_EQ(ec, Status::badArgument) << depth;
        codec.decodeInterleaved(frame, depth, {}, zandi::Decoder::boundedDistance, ec);
        EXPECT_EQ(ec, Status::badArgument) << depth;
    }
    EXPECT_EQ(frame, sent);
}

#ifdef ZANDI_HAVE_LIBFEC

// ---- libfec as the oracle -------------------------------------------------------------

// libfec's decode reports the corrected positions in the erasure array (as
// positions of the shortened word) and returns their count, or -1.
struct FecResult {
    int count;
    Positions positions;
};

class FecCodec {
public:
    FecCodec(int symbolSize, unsigned polynomial, unsigned fcr, unsigned prim, int nroots, int pad)
        : rs_(init_rs_char(symbolSize, static_cast<int>(polynomial), static_cast<int>(fcr), static_cast<int>(prim),
                           nroots, pad)),
          nroots_(nroots) {}
    ~FecCodec() {
        if (rs_ != nullptr) free_rs_char(rs_);
    }
    FecCodec(const FecCodec&) = delete;
    FecCodec& operator=(const FecCodec&) = delete;
    bool ready() const { return rs_ != nullptr; }

    Bytes encode(const Bytes& message, std::size_t n) {
        Bytes codeword = message;
        codeword.resize(n);
        encode_rs_char(rs_, codeword.data(), codeword.data() + message.size());
        return codeword;
    }
    FecResult decode(Bytes& word, const Positions& erasures) {
        std::vector<int> positions(static_cast<std::size_t>(nroots_) + 1, 0);
        std::copy(erasures.begin(), erasures.end(), positions.begin());
        const int count = decode_rs_char(rs_, word.data(), positions.data(), static_cast<int>(erasures.size()));
        return {count, Positions(positions.begin(), positions.begin() + std::max(count, 0))};
    }

private:
    void* rs_;
    int nroots_;
};

// Compares one decode of ours with libfec's on the same received word.
// Within the capacity both must repair the word alike, with the same
// positions reported. Beyond it a word lies within the radius of at most
// one codeword: when either decoder reaches a codeword within the radius,
// the other must reach the same one.
void compareDecodes(StandardCodec& codec, const Bytes& received, const Damage& d, bool withinCapacity,
                    const std::function<FecResult(Bytes&, const Positions&)>& fecDecode) {
    Bytes ours = received, theirs = received;
    const DecodeResult r = codec.decode(ours, d.erasures);
    const FecResult f = fecDecode(theirs, d.erasures);
    if (withinCapacity) {
        ASSERT_FALSE(r.uncorrectable());
        ASSERT_GE(f.count, 0);
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(reported(r), changes(received, theirs));
        std::set<int> fecPositions(f.positions.begin(), f.positions.end()), ourPositions;
        for (const zandi::Correction& c : r.corrections) ourPositions.insert(c.position);
        EXPECT_EQ(ourPositions, fecPositions);
        return;
    }
    const int radius = (codec.parityLength() - static_cast<int>(d.erasures.size())) / 2;
    auto errorsOutsideErasures = [&](const Bytes& word) {
        int e = 0;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (word[i] != received[i] &&
                std::find(d.erasures.begin(), d.erasures.end(), static_cast<std::int32_t>(i)) == d.erasures.end())
                ++e;
        return e;
    };
    if (!r.uncorrectable()) {
        EXPECT_GE(f.count, 0);
        EXPECT_EQ(ours, theirs);
    } else if (f.count >= 0) {
        Bytes check = theirs;
        if (codec.decode(check).clean()) EXPECT_GT(errorsOutsideErasures(theirs), radius);
        EXPECT_EQ(ours, received);
    }
}

// (polynomial, fcr, prim, nroots, pad): root steps of every kind (small,
// large, even, the CCSDS 11), fields of degree 3 to 8, shortened and full.
struct FecCase {
    unsigned polynomial, fcr, prim;
    int nroots, pad;
};
const FecCase kFecCases[] = {
    {0xB, 1, 3, 2, 0},      {0xD, 0, 2, 4, 1},      {0x13, 3, 2, 4, 0},     {0x13, 0, 7, 6, 3},
    {0x19, 14, 11, 5, 2},   {0x25, 4, 3, 8, 5},     {0x25, 30, 29, 11, 0},  {0x43, 10, 5, 12, 0},
    {0x43, 1, 62, 7, 20},   {0x89, 2, 9, 20, 30},   {0x83, 126, 100, 33, 0}, {0x187, 112, 11, 32, 0},
    {0x187, 112, 11, 32, 100}, {0x11D, 1, 7, 16, 0}, {0x11D, 0, 13, 10, 200}, {0x12D, 5, 2, 20, 30},
    {0x171, 200, 254, 8, 50}, {0x11D, 0, 1, 16, 51}, {0x187, 0, 254, 1, 0},  {0x169, 77, 128, 64, 0},
};

// Both decoders, on the same received words.
TEST(LibfecOracle, SameCodewordsAndSameCorrectionsWithARootStep) {
    std::mt19937 random(18);
    for (const FecCase& c : kFecCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "poly 0x" << c.polynomial << std::dec << " fcr " << c.fcr
                                        << " prim " << c.prim << " nroots " << c.nroots << " pad " << c.pad);
        const Field field(c.polynomial);
        const int n = static_cast<int>(field.order()) - 1 - c.pad;
        FecCodec fec(field.degree(), c.polynomial, c.fcr, c.prim, c.nroots, c.pad);
        ASSERT_TRUE(fec.ready());
        const CodeSpec description{c.polynomial, n, n - c.nroots, c.fcr, c.prim};
        StandardCodec codec(description), euclid(description, zandi::Algorithm::euclid);
        for (int trial = 0; trial < 40; ++trial) {
            const Bytes message = randomBytes(random, static_cast<std::size_t>(n - c.nroots), field.order());
            const Bytes codeword = codec.encode(message);
            ASSERT_EQ(codeword, fec.encode(message, static_cast<std::size_t>(n)));

            // Half within the capacity, half just beyond it.
            const bool within = trial % 2 == 0;
            const int erasures = static_cast<int>(random() % static_cast<unsigned>(c.nroots + 1));
            const int room = (c.nroots - erasures) / 2;
            const int errors = within ? static_cast<int>(random() % static_cast<unsigned>(room + 1))
                                      : room + 1 + static_cast<int>(random() % 2);
            Bytes received = codeword;
            const Damage d = damage(random, received, errors, within ? erasures : std::min(erasures, n - errors),
                                    field.order());
            for (StandardCodec* decoder : {&codec, &euclid})
                compareDecodes(*decoder, received, d, within && errors <= n,
                               [&](Bytes& w, const Positions& e) { return fec.decode(w, e); });
        }
    }
}

// The dual-basis tables are libfec's Taltab (conventional -> dual) and
// Tal1tab (dual -> conventional).
TEST(LibfecOracle, DualBasisTablesMatch) {
    const zandi::DualBasis basis = zandi::ccsdsDualBasis();
    for (unsigned a = 0; a < 256; ++a) {
        EXPECT_EQ(basis.toDual[a], Taltab[a]) << a;
        EXPECT_EQ(basis.fromDual[a], Tal1tab[a]) << a;
    }
}

// The CCSDS preset against encode_rs_ccsds / decode_rs_ccsds, at full
// length and with virtual fill.
TEST(LibfecOracle, CcsdsDualBasisCodewordsAndCorrections) {
    std::mt19937 random(19);
    for (const int pad : {0, 1, 60, 222}) {
        SCOPED_TRACE(testing::Message() << "pad " << pad);
        const int n = 255 - pad, k = n - 32;
        StandardCodec codec(zandi::codes::ccsds(n));
        for (int trial = 0; trial < 60; ++trial) {
            const Bytes message = randomBytes(random, static_cast<std::size_t>(k), 256);
            Bytes fecCodeword = message;
            fecCodeword.resize(static_cast<std::size_t>(n));
            encode_rs_ccsds(fecCodeword.data(), fecCodeword.data() + k, pad);
            const Bytes codeword = codec.encode(message);
            ASSERT_EQ(codeword, fecCodeword);

            const bool within = trial % 2 == 0;
            const int erasures = static_cast<int>(random() % 33u);
            const int room = (32 - erasures) / 2;
            const int errors = within ? static_cast<int>(random() % static_cast<unsigned>(room + 1)) : room + 1;
            Bytes received = codeword;
            const Damage d = damage(random, received, errors, std::min(erasures, n - errors), 256);
            compareDecodes(codec, received, d, within, [&](Bytes& w, const Positions& e) {
                std::vector<int> positions(33, 0);
                std::copy(e.begin(), e.end(), positions.begin());
                const int count = decode_rs_ccsds(w.data(), positions.data(), static_cast<int>(e.size()), pad);
                return FecResult{count, Positions(positions.begin(), positions.begin() + std::max(count, 0))};
            });
        }
    }
}

// The other presets against libfec with the parameters the standards state;
// the CCSDS E = 8 code through libfec's general codec and its dual-basis
// tables.
TEST(LibfecOracle, PresetsMatch) {
    std::mt19937 random(20);
    struct Case {
        CodeSpec description;
        unsigned fcr, prim;
    } cases[] = {{zandi::codes::dvb(), 0, 1},          {zandi::codes::atsc(), 0, 1},
                 {zandi::codes::qr(134, 108), 0, 1},   {zandi::codes::dataMatrix(174, 112), 1, 1},
                 {zandi::codes::ccsdsE8(), 120, 11},   {zandi::codes::ccsdsE8(160), 120, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.description.n << " k " << c.description.k);
        const int nroots = c.description.n - c.description.k;
        FecCodec fec(8, c.description.polynomial, c.fcr, c.prim, nroots, 255 - c.description.n);
        ASSERT_TRUE(fec.ready());
        const bool dual = c.description.basis == SymbolBasis::dual;
        auto toFec = [&](Bytes w) {
            if (dual)
                for (std::uint8_t& s : w) s = Tal1tab[s];
            return w;
        };
        auto fromFec = [&](Bytes w) {
            if (dual)
                for (std::uint8_t& s : w) s = Taltab[s];
            return w;
        };
        StandardCodec codec(c.description);
        for (int trial = 0; trial < 40; ++trial) {
            const Bytes message = randomBytes(random, static_cast<std::size_t>(c.description.k), 256);
            const Bytes codeword = codec.encode(message);
            ASSERT_EQ(codeword, fromFec(fec.encode(toFec(message), static_cast<std::size_t>(c.description.n))));
            const int erasures = static_cast<int>(random() % static_cast<unsigned>(nroots + 1));
            const int errors = static_cast<int>(random() % static_cast<unsigned>((nroots - erasures) / 2 + 1));
            Bytes received = codeword;
            const Damage d = damage(random, received, errors, erasures, 256);
            compareDecodes(codec, received, d, true, [&](Bytes& w, const Positions& e) {
                Bytes converted = toFec(w);
                FecResult f = fec.decode(converted, e);
                w = fromFec(converted);
                return f;
            });
        }
    }
}

#endif  // ZANDI_HAVE_LIBFEC

}  // namespace
