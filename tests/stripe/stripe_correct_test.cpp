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
