// SPDX-License-Identifier: Apache-2.0 OR MIT
// Correct: unknown errors in chosen columns, at the radius and beyond it,
// with and without erased shards. The rule checked beyond the radius: a
// column is either reported uncorrectable and left exactly as it was, or
// left a codeword of the code (by the single-codeword oracle).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

#include "stripe_support.hpp"

using namespace stripe_test;

namespace {

struct Outcome {
    Status status;
    std::vector<StripeFix> fixes;
    uint64_t fixCount;
    std::vector<uint64_t> failed;
    uint64_t failedCount;
};

Outcome correct(const Context& ctx, Shards& shards, const std::vector<int32_t>& erased, int32_t capacity = 4096) {
    std::vector<uint8_t> work = ctx.workBuffer();
    Outcome o{};
    o.fixes.resize(static_cast<size_t>(capacity));
    o.failed.resize(static_cast<size_t>(capacity));
    o.status = zansStripeCorrect_8u(erased.empty() ? nullptr : erased.data(), static_cast<int32_t>(erased.size()),
                                    shards.pointers(), shards.length(), o.fixes.data(), capacity, &o.fixCount,
                                    o.failed.data(), capacity, &o.failedCount, ctx.get(), work.data());
    o.fixes.resize(std::min<uint64_t>(o.fixCount, static_cast<uint64_t>(capacity)));
    o.failed.resize(std::min<uint64_t>(o.failedCount, static_cast<uint64_t>(capacity)));
    return o;
}

// Puts `errors` wrong symbols into column `col`, in distinct shards not in
// `avoid`; returns (shard -> value).
std::map<int32_t, uint8_t> corruptColumn(Shards& shards, size_t col, int32_t errors, std::mt19937& rng,
                                         const std::vector<int32_t>& avoid = {}) {
    std::vector<int32_t> order(static_cast<size_t>(shards.count()));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::map<int32_t, uint8_t> hits;
    for (int32_t s : order) {
        if (static_cast<int32_t>(hits.size()) == errors) break;
        if (std::find(avoid.begin(), avoid.end(), s) != avoid.end()) continue;
        const uint8_t v = static_cast<uint8_t>(1 + rng() % 255);
        shards[s][col] ^= v;
        hits[s] = v;
    }
    return hits;
}

}  // namespace

TEST(StripeCorrect, ErrorsUpToTheRadiusAreCorrectedAndListed) {
    Field field(0x11D);
    Context ctx(field, 255, 223, 1);
    const size_t length = 5000;
    Shards shards(255, length, 31);
    ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
    const auto want = shards.copy();
    std::mt19937 rng(2);
    std::map<size_t, std::map<int32_t, uint8_t>> injected;
    for (const auto& [col, errors] : std::vector<std::pair<size_t, int32_t>>{
             {0, 16}, {1, 1}, {64, 16}, {4095, 7}, {4096, 16}, {4999, 2}})
        injected[col] = corruptColumn(shards, col, errors, rng);
    const Outcome o = correct(ctx, shards, {});
    ASSERT_EQ(o.status, StatusOk);
    EXPECT_EQ(o.failedCount, 0u);
    EXPECT_TRUE(shards.equals(want));
    std::vector<std::tuple<uint64_t, int32_t, uint8_t>> expected, got;
    for (const auto& [col, hits] : injected)
        for (const auto& [shard, v] : hits) expected.emplace_back(col, shard, v);
    for (const StripeFix& f : o.fixes) got.emplace_back(f.column, f.shard, f.value);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(o.fixCount, expected.size());

    // A clean stripe: nothing written, nothing listed.
    const Outcome clean = correct(ctx, shards, {});
    EXPECT_EQ(clean.status, StatusOk);
    EXPECT_EQ(clean.fixCount, 0u);
}

TEST(StripeCorrect, BeyondTheRadiusColumnsFailUntouchedOrEndAsCodewords) {
    Field field(0x11D);
    const struct {
        int32_t n, k, errors;
    } codes[] = {{255, 223, 17}, {255, 223, 40}, {8, 4, 3}, {12, 9, 2}};
    for (const auto& code : codes) {
        SCOPED_TRACE(testing::Message() << "n " << code.n << " k " << code.k << " errors " << code.errors);
        Context ctx(field, code.n, code.k, 1);
        Oracle oracle(field, code.n, code.k, 1);
        const size_t length = 600;
        Shards shards(code.n, length, 5);
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        std::mt19937 rng(9);
        std::set<size_t> hit;
        for (size_t col = 3; col < length; col += 7) {
            corruptColumn(shards, col, code.errors, rng);
            hit.insert(col);
        }
        const auto before = shards.copy();
        const Outcome o = correct(ctx, shards, {});
        EXPECT_EQ(o.status == StatusOk, o.failedCount == 0);
        std::set<uint64_t> failed(o.failed.begin(), o.failed.end());
        EXPECT_EQ(failed.size(), o.failedCount);
        std::map<uint64_t, int> fixesPerColumn;
        for (const StripeFix& f : o.fixes) ++fixesPerColumn[f.column];
        for (size_t col = 0; col < length; ++col) {
            const std::vector<uint8_t> now = shards.column(col);
            if (failed.count(col)) {
                for (int32_t s = 0; s < code.n; ++s)
                    ASSERT_EQ(now[static_cast<size_t>(s)], before[static_cast<size_t>(s)][col]) << col;
                continue;
            }
            ASSERT_TRUE(oracle.isCodeword(now)) << "column " << col << " reported corrected";
            EXPECT_LE(fixesPerColumn[col], (code.n - code.k) / 2);
            if (!hit.count(col)) EXPECT_EQ(fixesPerColumn[col], 0);
        }
        EXPECT_GT(o.failedCount, 0u);
    }
}

TEST(StripeCorrect, ErasedShardsAndErrorsTogether) {
    Field field(0x11D);
    Context ctx(field, 255, 223, field.exp(120));
    const size_t length = 9000;  // more than two strips
    Shards shards(255, length, 77);
    ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
    const auto want = shards.copy();
    const std::vector<int32_t> erased = {0, 17, 222, 223, 250, 100, 101, 102, 5, 6};  // e = 10: radius 11
    for (int32_t s : erased) std::memset(shards[s], 0xEE, length);
    std::mt19937 rng(3);
    size_t injected = 0;
    for (size_t col : {size_t{0}, size_t{4095}, size_t{4096}, size_t{8191}, size_t{8999}})
        injected += corruptColumn(shards, col, 11, rng, erased).size();
    Outcome o = correct(ctx, shards, erased);
    ASSERT_EQ(o.status, StatusOk);
    EXPECT_TRUE(shards.equals(want));
    EXPECT_EQ(o.fixCount, injected);
    for (const StripeFix& f : o.fixes)
        EXPECT_EQ(std::find(erased.begin(), erased.end(), f.shard), erased.end());

    // One column past the radius: it keeps its bytes, erased ones included;
    // the rest of the stripe is rebuilt.
    for (int32_t s : erased) std::memset(shards[s], 0xEE, length);
    corruptColumn(shards, 5000, 12, rng, erased);
    const std::vector<uint8_t> badBefore = shards.column(5000);
    o = correct(ctx, shards, erased);
    Oracle oracle(field, 255, 223, field.exp(120));
    if (o.status == StatusDecodeFailure) {
        ASSERT_EQ(o.failed, std::vector<uint64_t>{5000});
        EXPECT_EQ(shards.column(5000), badBefore);
    } else {
        EXPECT_TRUE(oracle.isCodeword(shards.column(5000)));
    }
    for (size_t col : {size_t{0}, size_t{4999}, size_t{5001}, size_t{8999}}) {
        const std::vector<uint8_t> now = shards.column(col);
        for (int32_t s = 0; s < 255; ++s) ASSERT_EQ(now[static_cast<size_t>(s)], want[static_cast<size_t>(s)][col]);
    }
}

// A small code, every column a random mix of erasures and errors within
// the radius: each is restored exactly.
TEST(StripeCorrect, SmallCodeRandomMixesWithinTheRadius) {
    Field field(0x12B);
    Context ctx(field, 8, 4, field.exp(2));
    std::mt19937 rng(12);
    for (int32_t e = 0; e <= 4; ++e) {
        Shards shards(8, 300, static_cast<unsigned>(e));
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        const auto want = shards.copy();
        std::vector<int32_t> erased;
        for (int32_t s = 7; static_cast<int32_t>(erased.size()) < e; s -= 2) erased.push_back(s < 0 ? s + 7 : s);
        for (int32_t s : erased) std::memset(shards[s], static_cast<int>(rng()), 300);
        const int32_t radius = (4 - e) / 2;
        for (size_t col = 0; col < 300; ++col)
            corruptColumn(shards, col, static_cast<int32_t>(rng() % static_cast<uint32_t>(radius + 1)), rng, erased);
        const Outcome o = correct(ctx, shards, erased);
        ASSERT_EQ(o.status, StatusOk) << "erasures " << e;
        EXPECT_TRUE(shards.equals(want)) << "erasures " << e;
    }
}

namespace {

// What correct must do without erasures, column by column, with the
// single-codeword decoder of libzandi (full length, leading zeros) as the
// oracle: a column that is not a codeword is decoded; it is written back
// with its fixes listed when the decoder succeeds with the leading zeros
// kept and at most (n - k) / 2 symbols changed, and listed as failed,
// untouched, otherwise.
struct Expected {
    std::vector<std::vector<uint8_t>> shards;
    std::vector<std::tuple<uint64_t, int32_t, uint8_t>> fixes;
    std::vector<uint64_t> failed;
};

Expected referenceCorrect(const Field& field, int32_t n, int32_t k, uint32_t firstRoot, const Shards& shards) {
    const int32_t p = n - k, pad = 255 - n;
    Oracle oracle(field, n, k, firstRoot);
    int32_t size = 0;
    EXPECT_EQ(zansRSDecodeGetSize_8u(255, 255 - p, &size), StatusOk);
    std::vector<uint8_t> decoder(static_cast<size_t>(size));
    auto* dc = reinterpret_cast<RSDecodeContext_8u*>(decoder.data());
    EXPECT_EQ(zansRSDecodeInit_8u(255, 255 - p, field.get(), firstRoot, dc), StatusOk);
    EXPECT_EQ(zansRSDecodeBMGetBufferSize_8u(dc, &size), StatusOk);
    std::vector<uint8_t> work(static_cast<size_t>(size));
    Expected out;
    out.shards = shards.copy();
    for (size_t col = 0; col < shards.length(); ++col) {
        const std::vector<uint8_t> column = shards.column(col);
        if (oracle.isCodeword(column)) continue;
        uint8_t word[255] = {};
        std::copy(column.begin(), column.end(), word + pad);
        bool ok = zansRSDecodeBM_8u(nullptr, 0, word, dc, work.data()) == StatusOk;
        for (int32_t i = 0; i < pad; ++i) ok = ok && word[i] == 0;
        std::vector<std::tuple<uint64_t, int32_t, uint8_t>> fixes;
        for (int32_t s = 0; s < n; ++s) {
            const uint8_t v = static_cast<uint8_t>(word[pad + s] ^ column[static_cast<size_t>(s)]);
            if (v != 0) fixes.emplace_back(col, s, v);
        }
        if (!ok || static_cast<int32_t>(fixes.size()) > p / 2) {
            out.failed.push_back(col);
            continue;
        }
        for (const auto& [c, s, v] : fixes) out.shards[static_cast<size_t>(s)][c] ^= v;
        out.fixes.insert(out.fixes.end(), fixes.begin(), fixes.end());
    }
    return out;
}

}  // namespace

// Bad columns where the path of correct has its edges: the windows of the
// zero test (128 columns after a bad strip, doubling to 1024), the strips
// whose flags are computed at once (1024 columns from the first bad one),
// batches of gathered columns (16 (n - k) of them), the tail shorter than a
// vector, a whole strip bad; at the radius and beyond. The outcome must be
// exactly the single-codeword oracle's, fixes and failures in order, and
// the lists cut at any capacity keep their counts.
TEST(StripeCorrect, ColumnsAtTheEdgesOfWindowsStripsAndBatchesMatchTheOracle) {
    Field field(0x11D);
    struct Run {
        size_t from, to, step;
        int32_t errors;
    };
    const struct Case {
        const char* name;
        int32_t n, k;
        size_t length;
        std::vector<std::pair<size_t, int32_t>> columns;  // (column, errors)
        std::vector<Run> runs;
    } cases[] = {
        {"window and strip edges", 255, 223, 5000,
         {{127, 16}, {128, 17}, {383, 1}, {384, 20}, {895, 16}, {896, 16}, {1023, 2}, {1024, 17}, {1025, 16},
          {1919, 16}, {1920, 3}, {2047, 16}, {2048, 40}, {3071, 16}, {4095, 16}, {4096, 17}, {4999, 16}},
         {}},
        {"lone columns after long clean runs", 255, 223, 20000,
         {{0, 16}, {5000, 16}, {10239, 17}, {10240, 16}, {19967, 5}, {19999, 16}},
         {}},
        {"a strip with more bad columns than a batch", 255, 223, 3000, {{2500, 17}, {2999, 16}}, {{900, 2100, 1, 16}}},
        {"every column bad, short code", 8, 4, 2100, {}, {{0, 2100, 1, 2}, {1, 2100, 7, 3}}},
        {"leading zeros not a multiple of eight", 12, 9, 700, {{500, 2}, {699, 2}}, {{0, 400, 1, 1}}},
        {"one parity shard: nothing to correct", 5, 4, 130, {{0, 1}, {64, 1}, {129, 1}}, {}},
        {"shards shorter than a vector", 255, 223, 63, {{0, 16}, {31, 17}, {62, 16}}, {}},
        {"one column", 255, 223, 1, {{0, 16}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx(field, c.n, c.k, field.exp(3));
        Shards shards(c.n, c.length, 41);
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        std::mt19937 rng(17);
        for (const Run& r : c.runs)
            for (size_t col = r.from; col < r.to; col += r.step) corruptColumn(shards, col, r.errors, rng);
        for (const auto& [col, errors] : c.columns) corruptColumn(shards, col, errors, rng);
        const auto corrupted = shards.copy();
        const Expected want = referenceCorrect(field, c.n, c.k, field.exp(3), shards);

        const Outcome o = correct(ctx, shards, {}, 1 << 16);
        EXPECT_EQ(o.status, want.failed.empty() ? StatusOk : StatusDecodeFailure);
        EXPECT_TRUE(shards.equals(want.shards));
        std::vector<std::tuple<uint64_t, int32_t, uint8_t>> got;
        for (const StripeFix& f : o.fixes) got.emplace_back(f.column, f.shard, f.value);
        EXPECT_EQ(got, want.fixes);
        EXPECT_EQ(o.fixCount, want.fixes.size());
        EXPECT_EQ(o.failed, want.failed);
        EXPECT_EQ(o.failedCount, want.failed.size());

        // The same stripe with short lists: the same bytes, the counts in
        // full, the lists cut.
        for (int32_t i = 0; i < c.n; ++i)
            if (c.length > 0) std::memcpy(shards[i], corrupted[static_cast<size_t>(i)].data(), c.length);
        const Outcome cut = correct(ctx, shards, {}, 2);
        EXPECT_TRUE(shards.equals(want.shards));
        EXPECT_EQ(cut.fixCount, want.fixes.size());
        EXPECT_EQ(cut.failedCount, want.failed.size());
        for (size_t i = 0; i < cut.fixes.size(); ++i)
            EXPECT_EQ(std::make_tuple(cut.fixes[i].column, cut.fixes[i].shard, cut.fixes[i].value), want.fixes[i]);
        EXPECT_EQ(cut.failed, std::vector<uint64_t>(want.failed.begin(),
                                                    want.failed.begin() + std::min<size_t>(2, want.failed.size())));
    }
}

// With erased shards, bad columns on both sides of the edges of the flag
// strips inside one rebuilt strip, and a run of them across the end of
// one: all within the radius, so the whole stripe comes back.
TEST(StripeCorrect, ErasuresWithBadColumnsAcrossStripEdges) {
    Field field(0x11D);
    Context ctx(field, 255, 223, 1);
    const size_t length = 6000;
    Shards shards(255, length, 8);
    ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
    const auto want = shards.copy();
    const std::vector<int32_t> erased = {3, 64, 200, 230, 254};  // radius 13
    for (int32_t s : erased) std::memset(shards[s], 0x3C, length);
    std::mt19937 rng(23);
    size_t injected = 0;
    for (size_t col : {size_t{1}, size_t{1023}, size_t{1024}, size_t{1151}, size_t{1152}, size_t{2175}})
        injected += corruptColumn(shards, col, 13, rng, erased).size();
    for (size_t col = 3500; col < 4700; ++col) injected += corruptColumn(shards, col, 1 + col % 13, rng, erased).size();
    const Outcome o = correct(ctx, shards, erased, 1 << 16);
    ASSERT_EQ(o.status, StatusOk);
    EXPECT_EQ(o.failedCount, 0u);
    EXPECT_TRUE(shards.equals(want));
    EXPECT_EQ(o.fixCount, injected);
}
