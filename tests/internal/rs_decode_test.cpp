// SPDX-License-Identifier: Apache-2.0 OR MIT
// Both decoders on the general path: the codeword guarantee beyond the
// capacity, the Euclidean double-root case, exhaustive patterns over a field
// whose alpha is not x, the erasure list, argument checks, threads.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "field/gf.hpp"
#include "poly/poly_ops.hpp"
#include "rs/decode_general.hpp"
#include "rs/decode_stages.hpp"
#include "rs/decoder_context.hpp"
#include "table_solvers.hpp"
#include "rs_test_support.hpp"
#include "test_core.h"

using namespace zandi;
using rs_testing::Code;
using Bytes = std::vector<uint8_t>;

namespace {

const Solver kSolvers[] = {Solver::BerlekampMassey, Solver::Euclid};

// The pipeline's stages without the codeword test, as the decoder would run
// them if it trusted every locator whose roots it found: where it stops,
// and the word it would have stored.
enum class Outcome { Clean, RootsMissing, DoubleRoot, Corrected };
struct WithoutTest {
    Outcome outcome;
    Bytes word;
};

WithoutTest decodeWithoutCodewordTest(Code& code, Solver solver, const std::vector<int32_t>& erasures, const Bytes& received) {
    const FieldView f(reinterpret_cast<const GFRecord*>(code.field().get()));
    const int32_t n = code.n(), twoT = code.twoT(), rho = static_cast<int32_t>(erasures.size());
    Bytes r(static_cast<size_t>(n));
    for (int32_t e = 0; e < n; ++e) r[static_cast<size_t>(e)] = f.reduce(received[static_cast<size_t>(n - 1 - e)]);
    Bytes sSlots(static_cast<size_t>(rho + twoT + 1)), eSlots(static_cast<size_t>(twoT + 1)),
        lSlots(static_cast<size_t>(twoT + 1)), mSlots(static_cast<size_t>(twoT + 2)), powers(256);
    PolyView s{f.record, 0, rho + twoT + 1, sSlots.data()}, evaluator{f.record, 0, twoT + 1, eSlots.data()},
        locator{f.record, 0, twoT + 1, lSlots.data()}, modulus{f.record, 0, twoT + 2, mSlots.data()};
    computeSyndromes(f, r.data(), n - 1, decodeRoots(code.decodeRecord()), twoT, s);
    if (s.degree == 0) return {Outcome::Clean, received};
    int32_t count = 0;
    if (solver == Solver::BerlekampMassey) {
        locator.c[0] = 1;
        mulErasureFactors(f, locator, erasures.data(), rho, n);
        solveBerlekampMassey(f, s, twoT, rho, locator, evaluator);
        count = chienSearch(f, locator, powers.data());
        if (count != locator.degree) return {Outcome::RootsMissing, received};
    } else {
        modifySyndromes(f, s, erasures.data(), rho, n, twoT);
        solveEuclid(f, s, twoT, rho, evaluator, locator);
        count = chienSearch(f, locator, powers.data());
        if (count != locator.degree) return {Outcome::RootsMissing, received};
        count = euclidAddErasures(f, powers.data(), count, erasures.data(), rho, n, locator);
    }
    polyDerivative(f, locator, locator);
    if (!correctErrata(f, r.data(), locator, evaluator, powers.data(), count, code.firstRoot()))
        return {Outcome::DoubleRoot, received};
    return {Outcome::Corrected, Bytes(r.rbegin(), r.rend())};
}

struct Tally {
    int32_t refused = 0;     // a pipeline without the codeword test would have reported a non-codeword as corrected
    int32_t doubleRoot = 0;  // a locator root on a listed erasure (Euclid)
    int32_t corrected = 0;
    int32_t failed = 0;
};

// The rule: StatusOk exactly when the word left is a codeword (checked by a
// full recomputation of its syndromes with bitwise products), otherwise
// StatusDecodeFailure with the word byte-for-byte untouched.
void expectCodewordOrUntouched(Code& code, Solver solver, const std::vector<int32_t>& erasures,
                               const Bytes& received, Tally& tally) {
    const WithoutTest model = decodeWithoutCodewordTest(code, solver, erasures, received);
    Bytes word = received;
    const Status status = code.decode(solver, erasures.data(), static_cast<int32_t>(erasures.size()), word.data());
    const bool modelGivesCodeword = model.outcome == Outcome::Corrected && code.isCodeword(model.word.data());
    if (model.outcome == Outcome::Clean) {
        ASSERT_EQ(status, StatusOk);
        ASSERT_EQ(word, received);
    } else if (modelGivesCodeword) {
        ASSERT_EQ(status, StatusOk);
        ASSERT_EQ(word, model.word);
        ++tally.corrected;
    } else {
        ASSERT_EQ(status, StatusDecodeFailure);
        ASSERT_EQ(word, received);
        ++tally.failed;
        if (model.outcome == Outcome::Corrected) ++tally.refused;
        if (model.outcome == Outcome::DoubleRoot) ++tally.doubleRoot;
    }
    if (status == StatusOk) ASSERT_TRUE(code.isCodeword(word.data()));
}

// Syndromes S_1 .. S_2t of a word, by bitwise products.
std::vector<uint32_t> syndromesOf(const Code& code, const Bytes& word) {
    std::vector<uint32_t> s;
    uint32_t root = code.firstRoot();
    for (int32_t i = 0; i < code.twoT(); ++i) {
        uint32_t acc = 0;
        for (uint8_t b : word) acc = code.mulBits(acc, root) ^ b;
        s.push_back(acc);
        root = code.mulBits(root, code.field().alpha());
    }
    return s;
}

}  // namespace

// Random words with more errors than the code allows, over small and large
// fields, odd and even n - k, with and without erasures, and words of random
// bytes. Each decode must give a codeword or leave the word untouched, and
// the cheap codeword test must agree with a full recomputation; among the
// inputs are words a pipeline without that test would report as corrected.
TEST(RSDecodeBeyondCapacity, SuccessOnlyForCodewords) {
    struct Case { uint32_t poly; int32_t k; uint8_t root; int32_t trials; };
    const Case cases[] = {{0xB, 3, 1, 1500}, {0xB, 4, 5, 1000}, {0x13, 11, 1, 1500}, {0x13, 6, 9, 800},
                          {0x25, 22, 3, 500}, {0x11B, 239, 1, 100}, {0x11D, 250, 2, 100}, {0x11D, 200, 7, 40}};
    std::mt19937 rng(1234);
    Tally tally[2];
    for (const Case& c : cases) {
        Code code(c.poly, c.k, c.root);
        const int32_t twoT = code.twoT();
        for (int32_t trial = 0; trial < c.trials; ++trial) {
            Bytes received = code.encode(code.randomMessage(rng));
            const int32_t rho = static_cast<int32_t>(rng() % static_cast<uint32_t>(twoT + 1));
            // Just beyond the capacity most of the time, far beyond sometimes.
            const int32_t least = (twoT - rho) / 2 + 1;
            int32_t errors = least + static_cast<int32_t>(rng() % 3);
            if (errors + rho > code.n()) errors = code.n() - rho;
            const auto positions = rs_testing::distinctPositions(rng, code.n(), errors + rho);
            for (int32_t i = 0; i < errors; ++i)
                received[static_cast<size_t>(positions[static_cast<size_t>(i)])] ^= rs_testing::nonzeroSymbol(rng, code.order());
            std::vector<int32_t> erasures(positions.begin() + errors, positions.end());
            if (trial % 10 == 0) {
                for (auto& b : received) b = static_cast<uint8_t>(rng() % static_cast<uint32_t>(code.order()));
            }
            for (int32_t s = 0; s < 2; ++s) {
                expectCodewordOrUntouched(code, kSolvers[s], erasures, received, tally[s]);
                if (::testing::Test::HasFatalFailure()) {
                    FAIL() << std::hex << c.poly << std::dec << " k " << c.k << " trial " << trial << " solver " << s;
                }
            }
        }
    }
    for (const Tally& t : tally) {
        EXPECT_GT(t.refused, 0);
        EXPECT_GT(t.failed, 0);
        EXPECT_GT(t.corrected, 0);  // beyond the capacity another codeword can be reached
    }
    EXPECT_EQ(tally[0].doubleRoot, 0);  // Berlekamp–Massey's locator roots are simple
}

// Upper syndromes zero, lower ones not: Euclid takes no step (sigma = 1, no
// root) and Berlekamp–Massey's locator is shorter than its length; both
// pipelines without the codeword test would report the unchanged word as corrected.
TEST(RSDecodeBeyondCapacity, UpperSyndromesZero) {
    Code code(0x13, 11, 1);
    std::mt19937 rng(77);
    int32_t found = 0;
    for (int32_t attempt = 0; attempt < 200000 && found < 5; ++attempt) {
        Bytes word = code.encode(code.randomMessage(rng));
        for (int32_t p : rs_testing::distinctPositions(rng, 15, 3 + static_cast<int32_t>(rng() % 4)))
            word[static_cast<size_t>(p)] ^= rs_testing::nonzeroSymbol(rng, 16);
        const auto s = syndromesOf(code, word);
        if (s[2] != 0 || s[3] != 0 || (s[0] == 0 && s[1] == 0)) continue;
        ++found;
        for (Solver solver : kSolvers) {
            const WithoutTest model = decodeWithoutCodewordTest(code, solver, {}, word);
            EXPECT_EQ(model.outcome, Outcome::Corrected);
            EXPECT_FALSE(code.isCodeword(model.word.data()));
            Bytes w = word;
            EXPECT_EQ(code.decode(solver, nullptr, 0, w.data()), StatusDecodeFailure);
            EXPECT_EQ(w, word);
        }
    }
    EXPECT_EQ(found, 5);
}

// A position listed twice gives the errata locator a double root: Euclid
// meets Lambda'(X^-1) = 0, Berlekamp–Massey misses a root. Both refuse and
// leave the word as it was.
TEST(RSDecodeBeyondCapacity, RepeatedErasure) {
    Code code(0x13, 11, 1);
    std::mt19937 rng(4);
    const Bytes codeword = code.encode(code.randomMessage(rng));
    Bytes word = codeword;
    word[7] ^= 0x03;
    word[3] ^= 0x0C;
    const std::vector<int32_t> list = {3, 3};
    EXPECT_EQ(decodeWithoutCodewordTest(code, Solver::Euclid, list, word).outcome, Outcome::DoubleRoot);
    for (Solver solver : kSolvers) {
        Bytes w = word;
        EXPECT_EQ(code.decode(solver, list.data(), 2, w.data()), StatusDecodeFailure);
        EXPECT_EQ(w, word);
    }
}

// A root of Euclid's sigma on a listed (distinct) erasure: the same refusal.
TEST(RSDecodeBeyondCapacity, EuclidRootOnAnErasure) {
    Code code(0xB, 3, 1);
    std::mt19937 rng(99);
    int32_t found = 0;
    for (int32_t attempt = 0; attempt < 100000 && found < 3; ++attempt) {
        Bytes word = code.encode(code.randomMessage(rng));
        const auto positions = rs_testing::distinctPositions(rng, 7, 4);
        for (int32_t i = 0; i < 3; ++i) word[static_cast<size_t>(positions[static_cast<size_t>(i)])] ^= rs_testing::nonzeroSymbol(rng, 8);
        const std::vector<int32_t> list = {positions[3]};
        if (decodeWithoutCodewordTest(code, Solver::Euclid, list, word).outcome != Outcome::DoubleRoot) continue;
        ++found;
        Bytes w = word;
        EXPECT_EQ(code.decode(Solver::Euclid, list.data(), 1, w.data()), StatusDecodeFailure);
        EXPECT_EQ(w, word);
    }
    EXPECT_EQ(found, 3);
}

// GF(16) on x^4 + x^3 + x^2 + x + 1, where x has order 5 and alpha = 3, so no
// libfec twin exists: every single and double error, every error beside two
// erasures, every set of four erasures is corrected by both decoders.
TEST(RSDecodeNonPrimitive, EveryCorrectablePattern) {
    Code code(0x1F, 11, 5);
    ASSERT_EQ(code.field().alpha(), 3);
    std::mt19937 rng(6);
    const Bytes codeword = code.encode(code.randomMessage(rng));
    auto expectRestored = [&](const Bytes& received, const std::vector<int32_t>& erasures) {
        for (Solver s : kSolvers) {
            Bytes w = received;
            ASSERT_EQ(code.decode(s, erasures.data(), static_cast<int32_t>(erasures.size()), w.data()), StatusOk);
            ASSERT_EQ(w, codeword);
        }
    };
    for (int32_t p = 0; p < 15; ++p)
        for (int32_t q = p; q < 15; ++q)
            for (uint8_t u = 1; u < 16; ++u)
                for (uint8_t v = 1; v < 16; ++v) {
                    if (p == q && v > 1) break;
                    Bytes w = codeword;
                    w[static_cast<size_t>(p)] ^= u;
                    if (q != p) w[static_cast<size_t>(q)] ^= v;
                    expectRestored(w, {});
                }
    for (int32_t a = 0; a < 15; ++a)
        for (int32_t b = a + 1; b < 15; ++b)
            for (int32_t p = 0; p < 15; ++p) {
                if (p == a || p == b) continue;
                Bytes w = codeword;
                w[static_cast<size_t>(p)] ^= rs_testing::nonzeroSymbol(rng, 16);
                w[static_cast<size_t>(a)] = static_cast<uint8_t>(rng() % 16);
                expectRestored(w, {a, b});
            }
    for (int32_t mask = 0; mask < (1 << 15); ++mask) {
        if (__builtin_popcount(static_cast<unsigned>(mask)) != 4) continue;
        std::vector<int32_t> list;
        Bytes w = codeword;
        for (int32_t p = 0; p < 15; ++p)
            if (mask & (1 << p)) {
                list.push_back(p);
                w[static_cast<size_t>(p)] = static_cast<uint8_t>(rng() % 16);
            }
        expectRestored(w, list);
    }
}

// GF(256) on 0x11B (alpha = 3): random patterns at the capacity, with
// erasures, on the general path.
TEST(RSDecodeNonPrimitive, DegreeEightAtCapacity) {
    Code code(0x11B, 223, 0x35);
    std::mt19937 rng(12);
    for (int32_t trial = 0; trial < 30; ++trial) {
        const Bytes codeword = code.encode(code.randomMessage(rng));
        const int32_t rho = static_cast<int32_t>(rng() % 33);
        const int32_t errors = (32 - rho) / 2;
        const auto positions = rs_testing::distinctPositions(rng, 255, errors + rho);
        Bytes w = codeword;
        for (int32_t i = 0; i < errors; ++i) w[static_cast<size_t>(positions[static_cast<size_t>(i)])] ^= rs_testing::nonzeroSymbol(rng, 256);
        const std::vector<int32_t> list(positions.begin() + errors, positions.end());
        for (int32_t p : list) w[static_cast<size_t>(p)] = static_cast<uint8_t>(rng());
        for (Solver s : kSolvers) {
            Bytes d = w;
            ASSERT_EQ(code.decode(s, list.data(), rho, d.data()), StatusOk);
            ASSERT_EQ(d, codeword);
        }
    }
}

// n - k = 1: the code detects a single error but cannot place it. Every
// word with a nonzero syndrome is turned into some codeword (Omega is always
// 1), so each decode of a random word returns StatusOk with a codeword.
TEST(RSDecodeSingleParity, EveryWordBecomesACodeword) {
    Code code(0x13, 14, 6);
    std::mt19937 rng(2);
    for (int32_t trial = 0; trial < 100; ++trial) {
        Bytes w(15);
        for (auto& b : w) b = static_cast<uint8_t>(rng() % 16);
        for (Solver s : kSolvers) {
            Bytes d = w;
            ASSERT_EQ(code.decode(s, nullptr, 0, d.data()), StatusOk);
            ASSERT_TRUE(code.isCodeword(d.data()));
            int32_t changed = 0;
            for (size_t i = 0; i < 15; ++i) changed += d[i] != w[i];
            ASSERT_LE(changed, 1);
        }
    }
}

// Each call fails one check, in the order pointers, identifier, erasure
// list; neither the word nor the work buffer is written.
TEST(RSDecodeArguments, ChecksInOrderWriteNothing) {
    Code code(0x13, 11, 1);
    Code other(0x13, 11, 1);
    const auto* encoder = reinterpret_cast<const RSDecodeContext_8u*>(other.encoder());
    const int32_t good[] = {1, 2}, outside[] = {1, 15}, negative[] = {-1}, five[] = {0, 1, 2, 3, 4};
    struct Case {
        const int32_t* list;
        int32_t count;
        bool nullWord, nullContext, nullWork, wrongContext;
        Status status;
    };
    const Case cases[] = {
        {nullptr, 0, true, false, false, false, StatusNullPointer},
        {outside, 2, false, true, false, false, StatusNullPointer},
        {outside, 2, false, false, true, false, StatusNullPointer},
        {outside, 2, false, false, false, true, StatusContextMismatch},
        {good, -1, false, false, false, false, StatusBadArgument},
        {five, 5, false, false, false, false, StatusBadArgument},
        {outside, 2, false, false, false, false, StatusBadArgument},
        {negative, 1, false, false, false, false, StatusBadArgument},
    };
    for (Solver s : kSolvers) {
        for (const Case& c : cases) {
            Bytes word(15, 0x42), work(191, 0x17);
            const RSDecodeContext_8u* ctx = c.nullContext ? nullptr : c.wrongContext ? encoder : code.decoder();
            uint8_t* w = c.nullWord ? nullptr : word.data();
            uint8_t* wb = c.nullWork ? nullptr : work.data();
            const Status status = s == Solver::Euclid ? zansRSDecodeEE_8u(c.list, c.count, w, ctx, wb)
                                                      : zansRSDecodeBM_8u(c.list, c.count, w, ctx, wb);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(word, Bytes(15, 0x42));
            EXPECT_EQ(work, Bytes(191, 0x17));
        }
    }
}

// A null list means no erasures whatever the count; a count of 0 means no
// erasures whatever the pointer; the list is read only up to its count; 2t
// erasures restore every erased symbol.
TEST(RSDecodeErasureList, CountAndPointerRules) {
    Code code(0x13, 11, 1);
    std::mt19937 rng(31);
    const Bytes codeword = code.encode(code.randomMessage(rng));
    Bytes twoErrors = codeword;
    twoErrors[4] ^= 0x09;
    twoErrors[10] ^= 0x01;
    for (Solver s : kSolvers) {
        Bytes w = twoErrors;
        EXPECT_EQ(code.decode(s, nullptr, 5, w.data()), StatusOk);
        EXPECT_EQ(w, codeword);
        // A block of zero entries: reading it at all is out of bounds.
        std::unique_ptr<int32_t[]> empty(new int32_t[0]);
        w = twoErrors;
        EXPECT_EQ(code.decode(s, empty.get(), 0, w.data()), StatusOk);
        EXPECT_EQ(w, codeword);
        // Entries past the count are neither checked nor used.
        const int32_t withTail[] = {4, 10, 99, -5};
        w = twoErrors;
        EXPECT_EQ(code.decode(s, withTail, 2, w.data()), StatusOk);
        EXPECT_EQ(w, codeword);
        // Exactly 2t erasures in a block of exactly that size.
        std::vector<int32_t> four = {0, 14, 6, 7};
        w = codeword;
        for (int32_t p : four) w[static_cast<size_t>(p)] = static_cast<uint8_t>(~w[static_cast<size_t>(p)] & 0x0F);
        EXPECT_EQ(code.decode(s, four.data(), 4, w.data()), StatusOk);
        EXPECT_EQ(w, codeword);
    }
}

// Symbols are read as their low m bits: a codeword with high bits set is
// left untouched (the clean-word return writes nothing), and a word with
// errors is stored corrected and reduced.
TEST(RSDecode, SymbolsReadAsLowBits) {
    Code code(0x13, 11, 1);
    std::mt19937 rng(8);
    const Bytes codeword = code.encode(code.randomMessage(rng));
    Bytes dirty = codeword;
    for (auto& b : dirty) b = static_cast<uint8_t>(b | (rng() & 0xF0));
    for (Solver s : kSolvers) {
        Bytes w = dirty;
        EXPECT_EQ(code.decode(s, nullptr, 0, w.data()), StatusOk);
        EXPECT_EQ(w, dirty);
        w = dirty;
        w[3] ^= 0x05;
        EXPECT_EQ(code.decode(s, nullptr, 0, w.data()), StatusOk);
        EXPECT_EQ(w, codeword);
    }
}

// The result never depends on what the work buffer held.
TEST(RSDecode, IndependentOfWorkBufferContents) {
    Code code(0x25, 21, 4);
    std::mt19937 rng(15);
    for (Solver s : kSolvers) {
        for (int32_t trial = 0; trial < 20; ++trial) {
            Bytes w = code.encode(code.randomMessage(rng));
            for (int32_t p : rs_testing::distinctPositions(rng, 31, 3 + trial % 5)) w[static_cast<size_t>(p)] ^= 1;
            const std::vector<int32_t> list = {static_cast<int32_t>(rng() % 31)};
            Bytes first;
            Status firstStatus = StatusOk;
            for (uint8_t fill : {0x00, 0xFF, 0x3C}) {
                Bytes work(static_cast<size_t>(code.workBufferSize(s)), fill), d = w;
                const Status st = decodeGeneral(s, list.data(), 1, d.data(), code.decodeRecord(), work.data());
                if (first.empty()) {
                    first = d;
                    firstStatus = st;
                }
                EXPECT_EQ(st, firstStatus);
                EXPECT_EQ(d, first);
            }
        }
    }
}

// A decoder context and a work buffer at every address offset 0..15.
TEST(RSDecode, ContextAndWorkBufferAtAnyAddress) {
    Code code(0x43, 47, 9);
    std::mt19937 rng(16);
    const Bytes codeword = code.encode(code.randomMessage(rng));
    Bytes received = codeword;
    for (int32_t p : rs_testing::distinctPositions(rng, 63, 6)) received[static_cast<size_t>(p)] ^= 0x21;
    const int32_t erasures[] = {0, 62, 30, 31};
    int32_t size = 0;
    ASSERT_EQ(zansRSDecodeGetSize_8u(63, 47, &size), StatusOk);
    for (int32_t offset = 0; offset < 16; ++offset) {
        Bytes contextBlock(static_cast<size_t>(size + offset));
        auto* context = reinterpret_cast<RSDecodeContext_8u*>(contextBlock.data() + offset);
        ASSERT_EQ(zansRSDecodeInit_8u(63, 47, code.field(), 9, context), StatusOk);
        for (Solver s : kSolvers) {
            Bytes workBlock(static_cast<size_t>(code.workBufferSize(s) + offset)), w = received;
            uint8_t* work = workBlock.data() + offset;
            const Status status = s == Solver::Euclid ? zansRSDecodeEE_8u(erasures, 4, w.data(), context, work)
                                                      : zansRSDecodeBM_8u(erasures, 4, w.data(), context, work);
            ASSERT_EQ(status, StatusOk);
            ASSERT_EQ(w, codeword);
        }
    }
}

// Several threads decode different words with one shared decoder context,
// each with its own work buffer, through the exports (the accelerated path
// for the degree-8 field, the general path for the other); the results
// equal those of one thread.
TEST(RSDecode, SharedContextAcrossThreads) {
    for (const auto& [poly, k] : {std::pair<uint32_t, int32_t>{0x11D, 223}, {0x89, 111}}) {
        Code code(poly, k, 1);
        const int32_t n = code.n();
        std::mt19937 rng(42);
        constexpr int32_t kWords = 48, kThreads = 4;
        std::vector<Bytes> words;
        std::vector<std::vector<int32_t>> lists;
        for (int32_t i = 0; i < kWords; ++i) {
            Bytes w = code.encode(code.randomMessage(rng));
            const int32_t errors = i % 24;  // up to beyond the capacity
            const auto positions = rs_testing::distinctPositions(rng, n, errors + 4);
            for (int32_t j = 0; j < errors; ++j)
                w[static_cast<size_t>(positions[static_cast<size_t>(j)])] ^= rs_testing::nonzeroSymbol(rng, n + 1);
            words.push_back(w);
            lists.emplace_back(positions.begin() + errors, positions.end());
        }
        const auto* context = reinterpret_cast<const RSDecodeContext_8u*>(code.decodeRecord());
        auto decodeAll = [&](int32_t first, int32_t step, std::vector<Bytes>& out, std::vector<Status>& status) {
            for (Solver s : kSolvers) {
                Bytes work(static_cast<size_t>(code.workBufferSize(s)));
                for (int32_t i = first; i < kWords; i += step) {
                    const size_t slot = static_cast<size_t>(i) * 2 + (s == Solver::Euclid);
                    out[slot] = words[static_cast<size_t>(i)];
                    const int32_t* list = lists[static_cast<size_t>(i)].data();
                    status[slot] = s == Solver::Euclid
                                       ? zansRSDecodeEE_8u(list, 4, out[slot].data(), context, work.data())
                                       : zansRSDecodeBM_8u(list, 4, out[slot].data(), context, work.data());
                }
            }
        };
        std::vector<Bytes> alone(kWords * 2), together(kWords * 2);
        std::vector<Status> aloneStatus(kWords * 2), togetherStatus(kWords * 2);
        decodeAll(0, 1, alone, aloneStatus);
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] { decodeAll(t, kThreads, together, togetherStatus); });
        for (auto& th : threads) th.join();
        EXPECT_EQ(together, alone) << poly;
        EXPECT_EQ(togetherStatus, aloneStatus) << poly;
    }
}

TEST(RSDecode, AllocatesNothing) {
    Code code(0x11D, 223, 1);
    std::mt19937 rng(3);
    Bytes w = code.encode(code.randomMessage(rng));
    for (int32_t p : rs_testing::distinctPositions(rng, 255, 20)) w[static_cast<size_t>(p)] ^= 0x5A;
    const int32_t erasures[] = {1, 2, 3};
    const int32_t before = zanTestAllocations();
    for (Solver s : kSolvers) {
        Bytes d = w;
        code.decode(s, erasures, 3, d.data());
        d = w;
        code.decode(s, nullptr, 0, d.data());
    }
    EXPECT_EQ(zanTestAllocations(), before);
}
