// SPDX-License-Identifier: Apache-2.0 OR MIT
// The accelerated decoding path against the general path: for all 30
// fields of degree 8, random codes and words from clean to far beyond the
// capacity, both decoders and every kernel set this machine runs, the two
// paths must give the same status and the same bytes. Also the tower tables
// that Init builds, the choice of kernel set, and buffers at any address.
#include "rs/decode_tower.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "field/gf.hpp"
#include "rs/decode_general.hpp"
#include "rs/decode_table_backend.hpp"
#include "rs/decoder_context.hpp"
#include "kernel_sets.hpp"
#include "kernels/tower_kernels.hpp"
#include "rs_test_support.hpp"
#include "test_core.h"
#include "tower/known_fields.hpp"
#include "tower/tower_backend.hpp"
#include "tower/tower_context.hpp"
#include "tower_testing.hpp"
#include "zancore.h"

using namespace zandi;
using rs_testing::Code;
using tower_testing::runnableSets;
using tower_testing::setName;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t kGuard = 0x5A;
const Solver kSolvers[] = {Solver::BerlekampMassey, Solver::Euclid};

// A decoder context initialised at `offset` bytes past a 16-byte boundary
// under the user's cap of `set`; the constructor checks that Init chose it
// (or Scalar, for a field off the accelerated path).
class Decoder {
public:
    Decoder(const Code& code, KernelSet set, int32_t offset = 0) {
        int32_t size = 0;
        EXPECT_EQ(zansRSDecodeGetSize_8u(code.n(), code.k(), &size), StatusOk);
        size_ = size;
        block_.assign(static_cast<size_t>(size + 64), kGuard);
        uintptr_t p = (reinterpret_cast<uintptr_t>(block_.data()) + 31) & ~uintptr_t{15};
        base_ = reinterpret_cast<uint8_t*>(p) + offset;
        {
            const testing_support::KernelCap cap(kernelSetName(set));
            EXPECT_EQ(zansRSDecodeInit_8u(code.n(), code.k(), code.field(), code.firstRoot(), context()),
                      StatusOk);
        }
        EXPECT_EQ(decoderKernelSet(context()), hasTowerTables(record()) ? set : KernelSet::Scalar);
    }
    RSDecodeContext_8u* context() { return reinterpret_cast<RSDecodeContext_8u*>(base_); }
    const DecodeRecord* record() const { return reinterpret_cast<const DecodeRecord*>(base_); }
    const uint8_t* bytes() const { return base_; }
    int32_t size() const { return size_; }
    // No byte outside the reported size was written by Init.
    bool guardsIntact() const {
        for (size_t i = 0; i < block_.size(); ++i) {
            const ptrdiff_t pos = static_cast<ptrdiff_t>(i) - (base_ - block_.data());
            if ((pos < 0 || pos >= size_) && block_[i] != kGuard) return false;
        }
        return true;
    }

private:
    Bytes block_;
    uint8_t* base_ = nullptr;
    int32_t size_ = 0;
};

struct Result {
    Status status;
    Bytes word;
    bool operator==(const Result& o) const { return status == o.status && word == o.word; }
};

// One decode of a copy of `word` on the chosen path, with a work buffer of
// exactly the reported size at `offset` past a 16-byte boundary, full of
// garbage, with guard bytes on both sides that must stay intact.
Result decodeOn(bool tower, Solver solver, const Code& code, const DecodeRecord* d,
                const std::vector<int32_t>* erasures, int32_t count, const Bytes& word, std::mt19937& rng,
                int32_t offset = 0) {
    const int32_t size = solver == Solver::Euclid ? eeWorkBufferSize(code.n(), code.k())
                                                  : bmWorkBufferSize(code.n(), code.k());
    Bytes block(static_cast<size_t>(size + 64), kGuard);
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block.data()) + 31) & ~uintptr_t{15};
    uint8_t* work = reinterpret_cast<uint8_t*>(start) + offset;
    uint32_t x = rng() | 1u;  // xorshift garbage, cheap in unoptimised builds
    for (int32_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        work[i] = static_cast<uint8_t>(x);
    }
    Result r{StatusOk, word};
    const int32_t* list = erasures == nullptr ? nullptr : erasures->data();
    r.status = tower ? decodeTower(solver, list, count, r.word.data(), d, work)
                     : decodeGeneral(solver, list, count, r.word.data(), d, work);
    for (size_t i = 0; i < block.size(); ++i) {
        const ptrdiff_t pos = static_cast<ptrdiff_t>(i) - (work - block.data());
        if (pos < 0 || pos >= size) EXPECT_EQ(block[i], kGuard) << "work buffer byte " << pos << " written";
    }
    return r;
}

// A received word and its erasure list: `errors` symbols changed, `erased`
// positions listed (some on error positions, the rest on clean ones, their
// bytes overwritten at random), sometimes a position listed twice.
struct Received {
    Bytes word;
    std::vector<int32_t> erasures;
};

Received corrupt(const Bytes& codeword, int32_t errors, int32_t erased, bool repeat, std::mt19937& rng) {
    const int32_t n = static_cast<int32_t>(codeword.size());
    Received r{codeword, {}};
    const std::vector<int32_t> positions =
        rs_testing::distinctPositions(rng, n, std::min(n, errors + erased));
    const int32_t errorCount = std::min(errors, n);
    for (int32_t i = 0; i < errorCount; ++i)
        r.word[static_cast<size_t>(positions[static_cast<size_t>(i)])] ^= rs_testing::nonzeroSymbol(rng, 256);
    size_t next = static_cast<size_t>(errorCount);
    for (int32_t i = 0; i < erased; ++i) {
        // Every third erasure lies on an error position while there are some.
        if (i % 3 == 2 && i / 3 < errorCount) {
            r.erasures.push_back(positions[static_cast<size_t>(i / 3)]);
        } else if (next < positions.size()) {
            const int32_t p = positions[next++];
            r.erasures.push_back(p);
            r.word[static_cast<size_t>(p)] = static_cast<uint8_t>(rng());
        }
    }
    if (repeat && r.erasures.size() > 1) r.erasures.back() = r.erasures.front();
    return r;
}

// Both decoders on one received word: the general path once, the tower
// path with the context of every kernel set; returns the number of
// successful decodes that changed the word (to show the cases are real).
int32_t expectPathsAgree(const Code& code, const std::vector<const DecodeRecord*>& contexts,
                         const Received& r, std::mt19937& rng, const std::string& what) {
    int32_t corrected = 0;
    for (Solver solver : kSolvers) {
        const auto* list = r.erasures.empty() ? nullptr : &r.erasures;
        const int32_t count = static_cast<int32_t>(r.erasures.size());
        const std::string label = what + (solver == Solver::Euclid ? " EE" : " BM");
        const Result general = decodeOn(false, solver, code, contexts.front(), list, count, r.word, rng);
        if (general.status == StatusDecodeFailure) EXPECT_TRUE(general.word == r.word) << label;
        for (const DecodeRecord* d : contexts) {
            const Result tower = decodeOn(true, solver, code, d, list, count, r.word, rng);
            EXPECT_EQ(tower.status, general.status) << label << " set " << d->kernelSet;
            EXPECT_TRUE(tower.word == general.word) << label << " set " << d->kernelSet;
        }
        if (general.status == StatusOk && general.word != r.word) ++corrected;
    }
    return corrected;
}

// One decoder context per kernel set the machine runs.
struct DecoderPerSet {
    std::vector<std::unique_ptr<Decoder>> decoders;
    std::vector<const DecodeRecord*> records;
    explicit DecoderPerSet(const Code& code) {
        for (KernelSet set : runnableSets()) {
            decoders.push_back(std::make_unique<Decoder>(code, set));
            records.push_back(decoders.back()->record());
        }
    }
};

class TowerDecodeTest : public testing::TestWithParam<KernelSet> {};

}  // namespace

// Init records the best set the features allow, lowered by the user's cap
// and never raised by it; a field off the accelerated path records Scalar.
TEST(TowerKernelChoice, InitFollowsTheFeaturesAndTheCap) {
    const Code code(0x11D, 223, 1);
    const Code general(0x89, 100, 1);  // degree 7: the general path
    int32_t size = 0;
    ASSERT_EQ(zansRSDecodeGetSize_8u(255, 223, &size), StatusOk);
    Bytes context(static_cast<size_t>(size));
    auto* c = reinterpret_cast<RSDecodeContext_8u*>(context.data());
    const auto initUnder = [&](const Code& of, uint32_t features, const char* cap) {
        const testing_support::KernelCap capped(cap);
        zanTestSetCpuFeatures(true, features);
        EXPECT_EQ(zansRSDecodeInit_8u(of.n(), of.k(), of.field(), of.firstRoot(), c), StatusOk);
        zanTestSetCpuFeatures(false, 0);
        return decoderKernelSet(c);
    };
    const KernelSet best = bestKernelSet(zanTestRealCpuFeatures(), kTowerHighestSet);
    EXPECT_EQ(initUnder(code, ~0u, nullptr), best);
    EXPECT_EQ(initUnder(code, 0, nullptr), KernelSet::Scalar);
    EXPECT_EQ(initUnder(code, ~0u, "Scalar"), KernelSet::Scalar);
    EXPECT_EQ(initUnder(code, 0, "gfni"), KernelSet::Scalar);
    EXPECT_EQ(initUnder(code, ~0u, "avx-2"), best);
    EXPECT_EQ(initUnder(code, ~0u, "neon"), best);
    EXPECT_EQ(initUnder(general, ~0u, nullptr), KernelSet::Scalar);
    for (KernelSet set : runnableSets()) {
        EXPECT_EQ(initUnder(code, ~0u, kernelSetName(set)), set);
        // The features cap as the variable does; the lower of the two wins.
        EXPECT_EQ(initUnder(code, ZanCpuSSE2 | ZanCpuSSSE3, kernelSetName(set)),
                  set == KernelSet::Scalar ? KernelSet::Scalar : KernelSet::Ssse3);
    }
}

// Init on a degree-8 field records the entry and the kernel set, and builds
// both expanded tables at aligned places inside the reported size, at any
// context address; other fields stay on the general path.
TEST_P(TowerDecodeTest, InitBuildsTheExpandedTables) {
    const KnownField& entry = *knownFieldAt(findKnownField(0x12B));
    const TowerKernels& ref = kScalarKernels;
    for (int32_t k : {223, 238, 239, 1, 254}) {
        Code code(0x12B, k, 0x37);
        const int32_t L = roundUp16(code.twoT());
        for (int32_t offset = 0; offset < 16; offset += 5) {
            Decoder dec(code, GetParam(), offset);
            const DecodeRecord* d = dec.record();
            EXPECT_TRUE(dec.guardsIntact());
            const int32_t index = d->knownFieldIndex;
            const uint32_t set = d->kernelSet, towerOffset = d->expandedTowerExpOffset,
                           rootsOffset = d->expandedRootsOffset;
            EXPECT_EQ(index, findKnownField(0x12B));
            EXPECT_EQ(set, static_cast<uint32_t>(GetParam()));
            EXPECT_EQ(towerOffset, d->rootsOffset + static_cast<uint32_t>(L));
            EXPECT_EQ(rootsOffset, towerOffset + 1024);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(expandedTowerExp(d)) % 16, 0u);
            EXPECT_LE(static_cast<int32_t>(rootsOffset) + 4 * L, dec.size());

            alignas(16) uint8_t expected[1024];
            ref.expand(expected, entry.towerExp, 256);
            EXPECT_EQ(std::memcmp(expandedTowerExp(d), expected, 1024), 0);
            alignas(16) uint8_t towerRoots[256] = {};
            for (int32_t i = 0; i < L; ++i) {
                uint8_t image = 0;
                for (int32_t j = 0; j < 8; ++j)
                    if ((decodeRoots(d)[i] >> j) & 1) image ^= entry.toTowerMatrix[16 * j];
                towerRoots[i] = image;
            }
            alignas(16) uint8_t expandedExpected[1024];
            ref.expand(expandedExpected, towerRoots, L);
            EXPECT_EQ(std::memcmp(expandedRoots(d), expandedExpected, static_cast<size_t>(4 * L)), 0);
        }
    }
    Code small(0x13, 11, 1);
    Decoder general(small, GetParam());
    const int32_t index = general.record()->knownFieldIndex;
    const uint32_t towerOffset = general.record()->expandedTowerExpOffset;
    EXPECT_EQ(index, -1);
    EXPECT_EQ(towerOffset, 0u);
    EXPECT_FALSE(hasTowerTables(general.record()));
}

// The main differential test: every field polynomial, a random first root
// and code rate per field, words from clean to far beyond the capacity,
// every kernel set.
TEST(TowerDecode, SameResultsAsTheGeneralPathForEveryField) {
    std::mt19937 rng(7001);
    int32_t corrected = 0;
    for (int32_t index = 0; index < kKnownFieldCount; ++index) {
        const uint32_t poly = knownFieldAt(index)->polynomial;
        // Every other code has at most 64 parity symbols, the common case.
        const int32_t twoT = 1 + static_cast<int32_t>(rng() % (index % 2 == 0 ? 64u : 254u));
        const int32_t k = 255 - twoT;
        const uint8_t firstRoot = rs_testing::nonzeroSymbol(rng, 256);
        Code code(poly, k, firstRoot);
        DecoderPerSet sets(code);
        const Bytes codeword = code.encode(code.randomMessage(rng));
        for (int32_t round = 0; round < 14; ++round) {
            // Within the capacity for the first rounds, then up to 2t + 1
            // errors with up to 2t erasures; the last rounds are random words.
            const int32_t erased = static_cast<int32_t>(rng() % static_cast<uint32_t>(twoT + 1));
            const int32_t room = (twoT - erased) / 2;
            const int32_t errors = round < 6 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(room + 1))
                                             : static_cast<int32_t>(rng() % static_cast<uint32_t>(twoT + 2));
            Received r = corrupt(codeword, errors, erased, round % 5 == 4, rng);
            if (round >= 12)
                for (auto& b : r.word) b = static_cast<uint8_t>(rng());
            if (round == 11) r.erasures.clear();
            const std::string what = "poly " + std::to_string(poly) + " k " + std::to_string(k) + " root " +
                                     std::to_string(firstRoot) + " round " + std::to_string(round);
            corrected += expectPathsAgree(code, sets.records, r, rng, what);
            if (round < 6 && round % 5 != 4) {
                // Within the capacity and without repeats: the codeword.
                Bytes word = r.word;
                Bytes work(static_cast<size_t>(bmWorkBufferSize(255, k)));
                EXPECT_EQ(
                    decodeTower(Solver::BerlekampMassey, r.erasures.empty() ? nullptr : r.erasures.data(),
                                static_cast<int32_t>(r.erasures.size()), word.data(), sets.records.back(),
                                work.data()),
                    StatusOk);
                EXPECT_EQ(word, codeword) << what;
            }
        }
        // A null list with a positive count means no erasures, on both paths.
        const Received r = corrupt(codeword, 1, 0, false, rng);
        for (Solver solver : kSolvers) {
            const Result general =
                decodeOn(false, solver, code, sets.records.front(), nullptr, 5, r.word, rng);
            for (const DecodeRecord* d : sets.records)
                EXPECT_TRUE(general == decodeOn(true, solver, code, d, nullptr, 5, r.word, rng));
            EXPECT_EQ(general.word, codeword);
        }
    }
    EXPECT_GT(corrected, 100);  // the comparison covered real corrections
}

// Code lengths around the block boundaries of the tower path (partial
// syndrome groups, 2t + 1 a multiple of 16, the longest parity), at and
// beyond the capacity, with erasures only, errors only and both.
TEST(TowerDecode, SameResultsAtBlockBoundaries) {
    std::mt19937 rng(9100);
    for (int32_t twoT : {1, 2, 15, 16, 17, 20, 31, 32, 33, 47, 64, 127, 253, 254}) {
        Code code(0x11D, 255 - twoT, 1);
        DecoderPerSet sets(code);
        const Bytes codeword = code.encode(code.randomMessage(rng));
        const struct {
            int32_t errors, erased;
        } mixes[] = {{0, 0},
                     {twoT / 2, 0},
                     {0, twoT},
                     {(twoT - twoT / 3) / 2, twoT / 3},
                     {twoT / 2 + 1, 0},
                     {twoT / 2 + 1, twoT % 2},
                     {twoT, twoT},
                     {3, twoT - 1}};
        for (const auto& mix : mixes) {
            for (int32_t round = 0; round < (twoT > 100 ? 1 : 2); ++round) {
                const Received r = corrupt(codeword, mix.errors, mix.erased, false, rng);
                expectPathsAgree(code, sets.records, r, rng,
                                 "2t " + std::to_string(twoT) + " errors " + std::to_string(mix.errors) +
                                     " erased " + std::to_string(mix.erased));
            }
        }
    }
}

// Short parity just beyond the capacity, where a locator whose roots are all
// found often still leaves no codeword: many random words, both paths.
TEST(TowerDecode, SameResultsJustBeyondTheCapacity) {
    std::mt19937 rng(2718);
    for (int32_t twoT : {2, 3, 4, 5, 6, 8}) {
        Code code(0x1CF, 255 - twoT, 0x0D);
        DecoderPerSet sets(code);
        const Bytes codeword = code.encode(code.randomMessage(rng));
        for (int32_t round = 0; round < 80; ++round) {
            const int32_t erased = static_cast<int32_t>(rng() % static_cast<uint32_t>(twoT + 1));
            const int32_t errors = (twoT - erased) / 2 + 1 + static_cast<int32_t>(rng() % 3);
            expectPathsAgree(code, sets.records, corrupt(codeword, errors, erased, false, rng), rng,
                             "2t " + std::to_string(twoT) + " round " + std::to_string(round));
        }
    }
}

// A repeated erasure or an Euclid root on an erasure (Lambda' = 0 at a
// listed power) fails on both paths with the word untouched.
TEST_P(TowerDecodeTest, DoubleRootsFailUntouched) {
    std::mt19937 rng(31337);
    Code code(0x187, 223, 5);
    Decoder dec(code, GetParam());
    const Bytes codeword = code.encode(code.randomMessage(rng));
    int32_t failures = 0;
    for (int32_t round = 0; round < 40; ++round) {
        Received r = corrupt(codeword, static_cast<int32_t>(rng() % 10), 2 + static_cast<int32_t>(rng() % 10),
                             true, rng);
        for (Solver solver : kSolvers) {
            const int32_t count = static_cast<int32_t>(r.erasures.size());
            const Result tower = decodeOn(true, solver, code, dec.record(), &r.erasures, count, r.word, rng);
            const Result general =
                decodeOn(false, solver, code, dec.record(), &r.erasures, count, r.word, rng);
            EXPECT_TRUE(tower == general) << round;
            if (tower.status == StatusDecodeFailure) {
                ++failures;
                EXPECT_EQ(tower.word, r.word);
            }
        }
    }
    EXPECT_GT(failures, 40);
}

// Words whose upper syndromes vanish while lower ones do not: the error
// pattern is a multiple of the product of (x - root_i) over the upper half
// of the roots. Euclid takes no step (sigma = 1) and Berlekamp–Massey's
// locator is shorter than its length, so both pass the Chien search with a
// corrected word that is no codeword; only the codeword test refuses it.
TEST_P(TowerDecodeTest, UpperSyndromesZeroAreRefused) {
    std::mt19937 rng(555);
    for (int32_t twoT : {4, 6, 10}) {
        Code code(0x169, 255 - twoT, 0x21);
        Decoder dec(code, GetParam());
        const FieldView f(reinterpret_cast<const GFRecord*>(code.field().get()));
        const uint8_t* roots = decodeRoots(dec.record());
        for (int32_t round = 0; round < 10; ++round) {
            // e(x) = m(x) * prod_{i >= t} (x - root_i), m random of degree t - 1.
            Bytes e(static_cast<size_t>(twoT) + 1, 0);
            e[0] = 1;
            int32_t degree = 0;
            for (int32_t i = twoT / 2; i < twoT; ++i, ++degree)
                for (int32_t j = degree + 1; j >= 0; --j)
                    e[static_cast<size_t>(j)] =
                        static_cast<uint8_t>((j > 0 ? e[static_cast<size_t>(j - 1)] : 0) ^
                                             f.mul(roots[i], e[static_cast<size_t>(j)]));
            Bytes pattern(static_cast<size_t>(twoT), 0);
            for (int32_t a = 0; a < twoT / 2; ++a) {
                const uint8_t m = rs_testing::nonzeroSymbol(rng, 256);
                for (int32_t j = 0; j <= degree; ++j)
                    pattern[static_cast<size_t>(a + j)] ^= f.mul(m, e[static_cast<size_t>(j)]);
            }
            Received r{code.encode(code.randomMessage(rng)), {}};
            for (int32_t p = 0; p < twoT; ++p)
                r.word[static_cast<size_t>(254 - p)] ^= pattern[static_cast<size_t>(p)];
            ASSERT_FALSE(code.isCodeword(r.word.data()));
            for (Solver solver : kSolvers) {
                const Result general = decodeOn(false, solver, code, dec.record(), nullptr, 0, r.word, rng);
                const Result tower = decodeOn(true, solver, code, dec.record(), nullptr, 0, r.word, rng);
                EXPECT_EQ(tower.status, StatusDecodeFailure) << twoT << " " << round;
                EXPECT_TRUE(tower == general);
            }
        }
    }
}

// Work buffers and decoder contexts at every misalignment give the results
// of aligned ones, and nothing outside the reported sizes is written (the
// guards of decodeOn and Decoder).
TEST_P(TowerDecodeTest, BuffersAndContextsAtAnyAddress) {
    std::mt19937 rng(4242);
    for (int32_t twoT : {15, 32, 47, 254}) {
        Code code(0x1F5, 255 - twoT, 0x99);
        Decoder aligned(code, GetParam());
        const Bytes codeword = code.encode(code.randomMessage(rng));
        const Received r = corrupt(codeword, twoT / 3, twoT / 3, false, rng);
        for (int32_t offset = 1; offset < 16; ++offset) {
            Decoder shifted(code, GetParam(), offset);
            EXPECT_TRUE(shifted.guardsIntact());
            for (Solver solver : kSolvers) {
                const int32_t count = static_cast<int32_t>(r.erasures.size());
                const Result base =
                    decodeOn(true, solver, code, aligned.record(), &r.erasures, count, r.word, rng);
                const Result moved =
                    decodeOn(true, solver, code, shifted.record(), &r.erasures, count, r.word, rng, offset);
                EXPECT_EQ(base.status, StatusOk);
                EXPECT_EQ(base.word, codeword);
                EXPECT_TRUE(moved == base) << "offset " << offset;
            }
        }
    }
}

// The exports take the accelerated path for degree-8 fields (the context
// says so) and give its results.
TEST_P(TowerDecodeTest, ExportsDispatchToTheTowerPath) {
    std::mt19937 rng(77);
    Code code(0x11B, 239, 3);
    Decoder dec(code, GetParam());
    ASSERT_TRUE(hasTowerTables(dec.record()));
    const Bytes codeword = code.encode(code.randomMessage(rng));
    for (int32_t round = 0; round < 10; ++round) {
        const Received r = corrupt(codeword, static_cast<int32_t>(rng() % 12), 0, false, rng);
        for (Solver solver : kSolvers) {
            const Result tower = decodeOn(true, solver, code, dec.record(), nullptr, 0, r.word, rng);
            Bytes word = r.word;
            Bytes work(static_cast<size_t>(solver == Solver::Euclid ? eeWorkBufferSize(255, 239)
                                                                    : bmWorkBufferSize(255, 239)));
            const Status s = solver == Solver::Euclid
                                 ? zansRSDecodeEE_8u(nullptr, 0, word.data(), dec.context(), work.data())
                                 : zansRSDecodeBM_8u(nullptr, 0, word.data(), dec.context(), work.data());
            EXPECT_EQ(s, tower.status);
            EXPECT_EQ(word, tower.word);
        }
    }
}

namespace {

// One Berlekamp–Massey run's areas as the pipeline lays them out (each
// rounded up to whole blocks on the tower path, exact on the table path),
// with guard bytes around them: the syndromes S, then Gamma in the locator
// (built by the backend's erasure factors) and the evaluator, full of
// garbage.
struct SolverRun {
    std::vector<uint8_t> storage;
    uint8_t* syndromes;
    uint8_t* locator;
    uint8_t* evaluator;
    int32_t area;
    int32_t locatorDegree = 0, evaluatorDegree = 0;

    SolverRun(int32_t twoT, bool blocks, const Bytes& s, std::mt19937& rng)
        : storage(static_cast<size_t>(3 * 272 + 64), kGuard), area(blocks ? roundUp16(twoT + 1) : twoT + 1) {
        uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t{15});
        syndromes = base;
        locator = syndromes + roundUp16(area);
        evaluator = locator + roundUp16(area);
        std::memset(syndromes, 0, static_cast<size_t>(area));
        std::memcpy(syndromes, s.data(), s.size());
        std::memset(locator, 0, static_cast<size_t>(area));
        locator[0] = 1;
        for (int32_t i = 0; i < area; ++i) evaluator[i] = static_cast<uint8_t>(rng());
    }
    template <class B>
    void solve(B& b, const std::vector<int32_t>& erasures, int32_t twoT) {
        const int32_t rho = static_cast<int32_t>(erasures.size());
        typename B::Poly locatorPoly = b.poly(locator, 0);
        applyErasureFactors(b, locatorPoly, erasures.data(), rho, 255, twoT);
        const typename B::Poly s = b.poly(syndromes, trueDegree(syndromes, twoT));
        typename B::Poly evaluatorPoly = b.poly(evaluator, 0);
        berlekampMassey(b, s, twoT, rho, locatorPoly, evaluatorPoly);
        locatorDegree = locatorPoly.degree;
        evaluatorDegree = evaluatorPoly.degree;
    }
    // No byte around the three areas was written.
    bool guardsIntact() const {
        for (size_t i = 0; i < storage.size(); ++i) {
            const uint8_t* p = storage.data() + i;
            const bool inside = (p >= syndromes && p < syndromes + area) || (p >= locator && p < locator + area) ||
                                (p >= evaluator && p < evaluator + area);
            if (!inside && *p != kGuard) return false;
        }
        return true;
    }
    Bytes lambda() const { return Bytes(locator, locator + area); }  // zero past the degree
    Bytes omega() const { return Bytes(evaluator, evaluator + evaluatorDegree + 1); }
};

// Syndromes 1, S_1 .. S_2t of three kinds: dense, half zeros, and zeros
// and ones only (where discrepancies vanish and equal-degree tops cancel
// often).
Bytes solverSyndromes(int32_t twoT, int32_t kind, std::mt19937& rng) {
    Bytes s(static_cast<size_t>(twoT) + 1);
    s[0] = 1;
    for (int32_t i = 1; i <= twoT; ++i) {
        const uint8_t v = static_cast<uint8_t>(rng());
        s[static_cast<size_t>(i)] = kind == 0 ? v : kind == 1 ? ((rng() & 1) ? v : 0) : (v & 1);
    }
    return s;
}

}  // namespace

// The solver on arbitrary syndromes, every 2t from 1 to 254, without and
// with erasures (up to 2t): every kernel set gives the scalar set's Lambda
// and Omega byte for byte (Lambda's whole area, zero past its degree), and
// the table path gives the same polynomials through the basis conversion,
// which maps field to tower products; nothing around the areas is written.
TEST(TowerDecode, BerlekampMasseySameOnEveryPath) {
    std::mt19937 rng(1618);
    const uint32_t poly = 0x11D;
    const KnownField& entry = *knownFieldAt(findKnownField(poly));
    const auto toTower = [&](uint8_t v) {
        uint8_t image = 0;
        for (int32_t j = 0; j < 8; ++j)
            if ((v >> j) & 1) image ^= entry.toTowerMatrix[16 * j];
        return image;
    };
    for (int32_t twoT = 1; twoT <= 254; ++twoT) {
        Code code(poly, 255 - twoT, 1);
        DecoderPerSet sets(code);
        const FieldView f(reinterpret_cast<const GFRecord*>(code.field().get()));
        for (int32_t round = 0; round < 3; ++round) {
            const Bytes s = solverSyndromes(twoT, round, rng);
            const int32_t rho = round == 0 ? 0 : static_cast<int32_t>(rng() % static_cast<uint32_t>(twoT + 1));
            const std::vector<int32_t> erasures = rs_testing::distinctPositions(rng, 255, rho);
            const std::string what = "2t " + std::to_string(twoT) + " round " + std::to_string(round);

            SolverRun table(twoT, false, s, rng);
            TableBackend tableBackend(f);
            table.solve(tableBackend, erasures, twoT);
            EXPECT_TRUE(table.guardsIntact()) << what;
            Bytes lambda = table.lambda(), omega = table.omega();
            // Identities of the solver's own: Lambda(0) = 1, both normalised,
            // and Omega = S * Lambda mod x^(2t+1) by direct products.
            const int32_t dl = table.locatorDegree, de = table.evaluatorDegree;
            EXPECT_EQ(lambda[0], 1) << what;
            EXPECT_TRUE(dl == 0 || lambda[static_cast<size_t>(dl)] != 0) << what;
            EXPECT_TRUE(de == 0 || omega[static_cast<size_t>(de)] != 0) << what;
            Bytes product(static_cast<size_t>(twoT) + 1, 0);
            for (int32_t i = 0; i <= twoT; ++i)
                for (int32_t j = 0; j <= i && j <= dl; ++j)
                    product[static_cast<size_t>(i)] ^=
                        f.mul(lambda[static_cast<size_t>(j)], s[static_cast<size_t>(i - j)]);
            Bytes omegaWhole = omega;
            omegaWhole.resize(static_cast<size_t>(twoT) + 1, 0);
            EXPECT_EQ(product, omegaWhole) << what;
            for (auto& v : lambda) v = toTower(v);
            for (auto& v : omega) v = toTower(v);
            lambda.resize(static_cast<size_t>(roundUp16(twoT + 1)), 0);

            Bytes towerS = s;
            for (auto& v : towerS) v = toTower(v);
            alignas(16) uint8_t scratch[7 * 256];
            for (const DecodeRecord* d : sets.records) {
                SolverRun tower(twoT, true, towerS, rng);
                TowerBackend backend(d, scratch);
                tower.solve(backend, erasures, twoT);
                EXPECT_TRUE(tower.guardsIntact()) << what << " set " << d->kernelSet;
                EXPECT_EQ(tower.locatorDegree, table.locatorDegree) << what << " set " << d->kernelSet;
                EXPECT_EQ(tower.lambda(), lambda) << what << " set " << d->kernelSet;
                EXPECT_EQ(tower.evaluatorDegree, table.evaluatorDegree) << what << " set " << d->kernelSet;
                EXPECT_EQ(tower.omega(), omega) << what << " set " << d->kernelSet;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, TowerDecodeTest, testing::ValuesIn(runnableSets()), setName);
