// SPDX-License-Identifier: Apache-2.0 OR MIT
// The worked examples of the code RS(15, 11) over GF(16) with x^4 + x + 1,
// alpha = 2, first root 1, followed stage by stage through the internal
// operations, intermediate polynomials included.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "field/gf.hpp"
#include "poly/poly_ops.hpp"
#include "rs/decode_general.hpp"
#include "rs/decode_stages.hpp"
#include "rs/decoder_context.hpp"
#include "rs/encoder.hpp"
#include "table_solvers.hpp"
#include "rs_test_support.hpp"

using namespace zandi;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int32_t kN = 15, kTwoT = 4;

Bytes coefficients(const PolyView& p) { return Bytes(p.c, p.c + p.degree + 1); }

// The codeword of the message 00 .. 00 01.
const Bytes kCodeword = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x0F, 0x03, 0x01, 0x0C};

class WorkedExample : public ::testing::Test {
protected:
    rs_testing::Code code{0x13, 11, 1};
    FieldView f{reinterpret_cast<const GFRecord*>(code.field().get())};

    // Received area (power e at index e) and the syndrome polynomial of a word.
    Bytes received;
    uint8_t syndromeSlots[16] = {};
    PolyView syndromes{f.record, 0, 16, syndromeSlots};

    void receive(const Bytes& word) {
        received.assign(word.rbegin(), word.rend());
        computeSyndromes(f, received.data(), kN - 1, decodeRoots(code.decodeRecord()), kTwoT, syndromes);
    }
    // Errors at bytes 2 and 13 (values 05, 07).
    static Bytes twoErrors() {
        Bytes w = kCodeword;
        w[2] ^= 0x05;
        w[13] ^= 0x07;
        return w;
    }
    // Byte 0 in error, bytes 5 and 14 overwritten and listed as erasures.
    static Bytes errorAndErasures() {
        Bytes w = kCodeword;
        w[0] ^= 0x09;
        w[5] = 0x0A;
        w[14] = 0x00;
        return w;
    }
};

}  // namespace

TEST_F(WorkedExample, GeneratorAndParity) {
    uint8_t g[5];
    buildGenerator(f, 1, kTwoT, g);
    EXPECT_EQ(Bytes(g, g + 5), (Bytes{0x0C, 0x01, 0x03, 0x0F, 0x01}));
    EXPECT_EQ(code.encode({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), kCodeword);
    const Bytes parity = {0x03, 0x03, 0x0C, 0x0C};
    const Bytes codeword = code.encode({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_EQ(Bytes(codeword.begin() + 11, codeword.end()), parity);
}

// Berlekamp–Massey without erasures. Running the solver with 2t = r stops it
// after step r, which shows the locator after every step.
TEST_F(WorkedExample, BerlekampMasseyTwoErrors) {
    receive(twoErrors());
    ASSERT_EQ(coefficients(syndromes), (Bytes{0x01, 0x02, 0x08, 0x0B, 0x04}));
    const Bytes afterStep[] = {{0x01, 0x02}, {0x01, 0x04}, {0x01, 0x04, 0x0F}, {0x01, 0x0D, 0x0D}};
    uint8_t locatorSlots[5], evaluatorSlots[5];
    for (int32_t r = 1; r <= kTwoT; ++r) {
        PolyView s{f.record, trueDegree(f, syndromeSlots, r), 5, syndromeSlots};
        PolyView locator{f.record, 0, r + 1, locatorSlots}, evaluator{f.record, 0, r + 1, evaluatorSlots};
        locatorSlots[0] = 1;
        solveBerlekampMassey(f, s, r, 0, locator, evaluator);
        EXPECT_EQ(coefficients(locator), afterStep[r - 1]) << "after step " << r;
        if (r < kTwoT) continue;

        EXPECT_EQ(coefficients(evaluator), (Bytes{0x01, 0x0F, 0x0C}));
        uint8_t powers[4];
        ASSERT_EQ(chienSearch(f, locator, powers), 2);
        EXPECT_EQ(Bytes(powers, powers + 2), (Bytes{12, 1}));
        EXPECT_TRUE(evaluatorFitsLocator(evaluator, locator));
        polyDerivative(f, locator, locator);
        EXPECT_EQ(coefficients(locator), Bytes{0x0D});
        Bytes corrected = received;
        ASSERT_TRUE(correctErrata(f, corrected.data(), locator, evaluator, powers, 2, 1));
        EXPECT_EQ(corrected[12] ^ received[12], 0x05);
        EXPECT_EQ(corrected[1] ^ received[1], 0x07);
        EXPECT_EQ(Bytes(corrected.rbegin(), corrected.rend()), kCodeword);
    }
}

TEST_F(WorkedExample, BerlekampMasseyWithErasures) {
    receive(errorAndErasures());
    ASSERT_EQ(coefficients(syndromes), (Bytes{0x01, 0x0F, 0x09, 0x0C, 0x0E}));
    const int32_t erasures[] = {5, 14};
    const Bytes afterStep[] = {{0x01, 0x07, 0x07, 0x01}, {0x01, 0x02, 0x06, 0x05}};
    uint8_t locatorSlots[5], evaluatorSlots[5];
    for (int32_t r = 3; r <= kTwoT; ++r) {
        PolyView s{f.record, trueDegree(f, syndromeSlots, r), 5, syndromeSlots};
        PolyView locator{f.record, 0, r + 1, locatorSlots}, evaluator{f.record, 0, r + 1, evaluatorSlots};
        locatorSlots[0] = 1;
        mulErasureFactors(f, locator, erasures, 2, kN);
        EXPECT_EQ(coefficients(locator), (Bytes{0x01, 0x0B, 0x0A}));
        solveBerlekampMassey(f, s, r, 2, locator, evaluator);
        EXPECT_EQ(coefficients(locator), afterStep[r - 3]) << "after step " << r;
        if (r < kTwoT) continue;
        EXPECT_EQ(coefficients(evaluator), (Bytes{0x01, 0x0D, 0x02, 0x0C}));
        uint8_t powers[4];
        ASSERT_EQ(chienSearch(f, locator, powers), 3);
        EXPECT_EQ(Bytes(powers, powers + 3), (Bytes{14, 9, 0}));
    }
}

TEST_F(WorkedExample, BerlekampMasseySingleError) {
    Bytes w = kCodeword;
    w[3] ^= 0x07;
    receive(w);
    uint8_t locatorSlots[5] = {1}, evaluatorSlots[5];
    PolyView locator{f.record, 0, 5, locatorSlots}, evaluator{f.record, 0, 5, evaluatorSlots};
    solveBerlekampMassey(f, syndromes, kTwoT, 0, locator, evaluator);
    EXPECT_EQ(coefficients(locator), (Bytes{0x01, 0x0E}));
    uint8_t powers[4];
    ASSERT_EQ(chienSearch(f, locator, powers), 1);
    EXPECT_EQ(powers[0], 11);
}

// Euclid's areas as the general path lays them out.
struct EuclidAreas {
    uint8_t evaluatorSlots[5], locatorSlots[5], modulusSlots[6];
    PolyView evaluator, locator, modulus;
    explicit EuclidAreas(const GFRecord* f)
        : evaluator{f, 0, 5, evaluatorSlots}, locator{f, 0, 5, locatorSlots}, modulus{f, 0, 6, modulusSlots} {}
};

TEST_F(WorkedExample, EuclidTwoErrors) {
    receive(twoErrors());
    EuclidAreas a(f.record);
    modifySyndromes(f, syndromes, nullptr, 0, kN, kTwoT);
    EXPECT_EQ(coefficients(syndromes), (Bytes{0x01, 0x02, 0x08, 0x0B, 0x04}));
    solveEuclid(f, syndromes, kTwoT, 0, a.evaluator, a.locator);
    EXPECT_EQ(coefficients(a.locator), (Bytes{0x0A, 0x0B, 0x0B}));
    EXPECT_EQ(coefficients(a.evaluator), (Bytes{0x0A, 0x0C, 0x01}));
    uint8_t powers[6];
    ASSERT_EQ(chienSearch(f, a.locator, powers), 2);
    EXPECT_EQ(Bytes(powers, powers + 2), (Bytes{12, 1}));
    polyDerivative(f, a.locator, a.locator);
    EXPECT_EQ(coefficients(a.locator), Bytes{0x0B});
    Bytes corrected = received;
    ASSERT_TRUE(correctErrata(f, corrected.data(), a.locator, a.evaluator, powers, 2, 1));
    EXPECT_EQ(Bytes(corrected.rbegin(), corrected.rend()), kCodeword);
}

TEST_F(WorkedExample, EuclidWithErasures) {
    receive(errorAndErasures());
    EuclidAreas a(f.record);
    const int32_t erasures[] = {5, 14};
    modifySyndromes(f, syndromes, erasures, 2, kN, kTwoT);
    EXPECT_EQ(coefficients(syndromes), (Bytes{0x01, 0x04, 0x00, 0x0C, 0x06}));
    solveEuclid(f, syndromes, kTwoT, 2, a.evaluator, a.locator);
    EXPECT_EQ(coefficients(a.locator), (Bytes{0x0E, 0x07}));
    EXPECT_EQ(coefficients(a.evaluator), (Bytes{0x0E, 0x0A, 0x0F, 0x04}));
    uint8_t powers[7];
    ASSERT_EQ(chienSearch(f, a.locator, powers), 1);
    ASSERT_EQ(euclidAddErasures(f, powers, 1, erasures, 2, kN, a.locator), 3);
    EXPECT_EQ(Bytes(powers, powers + 3), (Bytes{14, 9, 0}));
    EXPECT_EQ(coefficients(a.locator), (Bytes{0x0E, 0x0F, 0x02, 0x03}));
}

// The same words through both exported decoders.
TEST_F(WorkedExample, BothDecodersRestoreTheCodeword) {
    const int32_t erasures[] = {5, 14};
    for (Solver s : {Solver::BerlekampMassey, Solver::Euclid}) {
        Bytes w = twoErrors();
        EXPECT_EQ(code.decode(s, nullptr, 0, w.data()), StatusOk);
        EXPECT_EQ(w, kCodeword);
        w = errorAndErasures();
        EXPECT_EQ(code.decode(s, erasures, 2, w.data()), StatusOk);
        EXPECT_EQ(w, kCodeword);
        // Three equal errors at 1, 4 and 9 lie beyond the capacity.
        w = kCodeword;
        for (int32_t p : {1, 4, 9}) w[static_cast<size_t>(p)] ^= 0x01;
        const Bytes before = w;
        EXPECT_EQ(code.decode(s, nullptr, 0, w.data()), StatusDecodeFailure);
        EXPECT_EQ(w, before);
    }
}
