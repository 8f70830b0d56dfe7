// SPDX-License-Identifier: Apache-2.0 OR MIT
// libfec, an independent Reed–Solomon implementation, as the oracle: the
// same codewords from both encoders, and the same corrected words from both
// of our decoders and libfec for every pattern within the capacity
// (2 errors + erasures <= n - k). libfec's alpha is x, so the fields are
// those where x is primitive and the first root is alpha^fcr.
#ifdef ZANDI_HAVE_LIBFEC

#include <gtest/gtest.h>

#include <random>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "rs_test_support.hpp"

using rs_testing::Code;
using zandi::Solver;
using Bytes = std::vector<uint8_t>;

namespace {

// A code of ours beside its libfec twin.
class TwinCodes {
public:
    TwinCodes(uint32_t poly, int32_t k, int32_t fcr)
        : code_(poly, k, static_cast<uint8_t>(exp(poly, fcr))),
          fec_(init_rs_char(code_.field().degree(), static_cast<int>(poly), fcr, 1, code_.twoT(), 0)) {}
    ~TwinCodes() { free_rs_char(fec_); }
    TwinCodes(const TwinCodes&) = delete;
    TwinCodes& operator=(const TwinCodes&) = delete;

    Code& code() { return code_; }
    bool ready() const { return fec_ != nullptr; }

    Bytes fecEncode(const Bytes& message) {
        Bytes codeword = message;
        codeword.resize(static_cast<size_t>(code_.n()));
        encode_rs_char(fec_, codeword.data(), codeword.data() + code_.k());
        return codeword;
    }
    // libfec writes the corrected positions back into the erasure array, so
    // it gets room for n - k of them.
    int fecDecode(Bytes& word, const std::vector<int32_t>& erasures) {
        std::vector<int> positions(static_cast<size_t>(code_.twoT()) + 1);
        std::copy(erasures.begin(), erasures.end(), positions.begin());
        return decode_rs_char(fec_, word.data(), positions.data(), static_cast<int>(erasures.size()));
    }

private:
    static uint32_t exp(uint32_t poly, int32_t e) {
        const int32_t m = rs_testing::degreeOfPolynomial(poly);
        uint32_t r = 1;
        for (int32_t i = 0; i < e; ++i) r = testing_support::slowMul(r, 2, poly, m);
        return r;
    }
    Code code_;
    void* fec_;
};

struct FecCase {
    uint32_t poly;
    int32_t k;
};

// Fields of degree 3 to 8 (several per degree), high and low rates, odd and
// even n - k, 1 and n - 1 parity symbols.
const FecCase kCases[] = {
    {0xB, 3},     {0xB, 6},     {0xD, 1},     {0x13, 11},   {0x13, 8},    {0x19, 14},
    {0x25, 21},   {0x25, 2},    {0x3D, 30},   {0x43, 47},   {0x67, 40},   {0x89, 111},
    {0x83, 96},   {0x11D, 223}, {0x11D, 239}, {0x11D, 254}, {0x12D, 201}, {0x187, 128},
    {0x171, 100}, {0x11D, 1}};

// A pattern of `errors` random errors and `erasures` erased positions; some
// erasures land on error-free symbols (left unchanged), some are overwritten.
void corrupt(std::mt19937& rng, Bytes& word, int32_t order, int32_t errors, int32_t erasures,
             std::vector<int32_t>& erasureList) {
    const auto positions = rs_testing::distinctPositions(rng, static_cast<int32_t>(word.size()), errors + erasures);
    for (int32_t i = 0; i < errors; ++i) word[static_cast<size_t>(positions[static_cast<size_t>(i)])] ^= rs_testing::nonzeroSymbol(rng, order);
    erasureList.assign(positions.begin() + errors, positions.end());
    for (int32_t p : erasureList)
        if (rng() % 2) word[static_cast<size_t>(p)] = static_cast<uint8_t>(rng() % static_cast<uint32_t>(order));
}

}  // namespace

TEST(RSLibfec, SameCodewords) {
    std::mt19937 rng(21);
    for (const auto& c : kCases) {
        const int32_t n = (1 << rs_testing::degreeOfPolynomial(c.poly)) - 1;
        TwinCodes twins(c.poly, c.k, static_cast<int32_t>(rng() % static_cast<uint32_t>(n)));
        ASSERT_TRUE(twins.ready());
        for (int32_t trial = 0; trial < 4; ++trial) {
            const Bytes message = twins.code().randomMessage(rng);
            ASSERT_EQ(twins.code().encode(message), twins.fecEncode(message)) << std::hex << c.poly << " k " << c.k;
        }
    }
}

TEST(RSLibfec, SameCorrectionsWithinCapacity) {
    std::mt19937 rng(33);
    for (const auto& c : kCases) {
        const int32_t n = (1 << rs_testing::degreeOfPolynomial(c.poly)) - 1;
        TwinCodes twins(c.poly, c.k, static_cast<int32_t>(rng() % static_cast<uint32_t>(n)));
        Code& code = twins.code();
        const int32_t twoT = code.twoT();
        const int32_t trials = n > 200 ? 12 : 40;
        for (int32_t trial = 0; trial < trials; ++trial) {
            const Bytes codeword = code.encode(code.randomMessage(rng));
            const int32_t erasures = static_cast<int32_t>(rng() % static_cast<uint32_t>(twoT + 1));
            // Every other trial at the capacity exactly.
            const int32_t most = (twoT - erasures) / 2;
            const int32_t errors = trial % 2 ? most : static_cast<int32_t>(rng() % static_cast<uint32_t>(most + 1));
            Bytes received = codeword;
            std::vector<int32_t> list;
            corrupt(rng, received, code.order(), errors, erasures, list);

            Bytes fec = received;
            ASSERT_GE(twins.fecDecode(fec, list), 0);
            ASSERT_EQ(fec, codeword);
            for (Solver s : {Solver::BerlekampMassey, Solver::Euclid}) {
                Bytes ours = received;
                ASSERT_EQ(code.decode(s, list.data(), erasures, ours.data()), StatusOk)
                    << std::hex << c.poly << std::dec << " k " << c.k << " errors " << errors << " erasures " << erasures;
                ASSERT_EQ(ours, fec);
            }
        }
    }
}

// Errors and erasures at the first and last positions (power n - 1, found
// first by the Chien search, and power 0, found last), and t errors there.
TEST(RSLibfec, FirstAndLastPositions) {
    std::mt19937 rng(8);
    for (const auto& c : {FecCase{0x13, 11}, FecCase{0x11D, 223}, FecCase{0x25, 29}}) {
        TwinCodes twins(c.poly, c.k, 3);
        Code& code = twins.code();
        const int32_t n = code.n(), t = code.twoT() / 2;
        const Bytes codeword = code.encode(code.randomMessage(rng));
        struct Pattern { std::vector<int32_t> errors, erasures; };
        std::vector<int32_t> edgeErrors;
        for (int32_t i = 0; i < t; ++i) edgeErrors.push_back(i % 2 ? n - 1 - i / 2 : i / 2);
        const Pattern patterns[] = {
            {{0}, {}}, {{n - 1}, {}}, {{0, n - 1}, {}}, {{}, {0, n - 1}}, {{0}, {n - 1}}, {edgeErrors, {}}};
        for (const Pattern& p : patterns) {
            if (2 * p.errors.size() + p.erasures.size() > static_cast<size_t>(code.twoT())) continue;
            Bytes received = codeword;
            for (int32_t e : p.errors) received[static_cast<size_t>(e)] ^= rs_testing::nonzeroSymbol(rng, code.order());
            for (int32_t e : p.erasures) received[static_cast<size_t>(e)] ^= 1;
            Bytes fec = received;
            ASSERT_GE(twins.fecDecode(fec, p.erasures), 0);
            ASSERT_EQ(fec, codeword);
            for (Solver s : {Solver::BerlekampMassey, Solver::Euclid}) {
                Bytes ours = received;
                ASSERT_EQ(code.decode(s, p.erasures.data(), static_cast<int32_t>(p.erasures.size()), ours.data()), StatusOk);
                ASSERT_EQ(ours, codeword);
            }
        }
    }
}

#endif  // ZANDI_HAVE_LIBFEC
