// SPDX-License-Identifier: Apache-2.0 OR MIT
// Rebuild: every erasure pattern of small codes, random patterns of the
// 255-shard codes, a chosen subset, plans reused across stripes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "stripe_support.hpp"

using namespace stripe_test;

namespace {

// These tests encode a stripe, save a copy, overwrite some shards and check that rebuilding
// restores every byte. makePlan turns an erasure list into plan bytes, and expectRebuilt runs both
// rebuild forms on the same shards. A successful check leaves the stripe as encoded, so the loops
// pass the same shards from one erasure pattern to the next without encoding again. The subset
// test also hands one plan to two different stripes, and the last test pins the byte sizes of
// plans and contexts.
std::vector<uint8_t> makePlan(const Context& ctx, const std::vector<int32_t>& erased, const int32_t* rebuild,
                              int32_t rebuildCount) {
    int32_t size = 0;
    // A null rebuild list means every erased shard is wanted, so the plan is sized by the erasure
    // count; otherwise by the subset, as with 2 rows for 4 erasures.
    const int32_t rows = rebuild ? rebuildCount : static_cast<int32_t>(erased.size());
    EXPECT_EQ(zansStripePlanGetSize_8u(ctx.n(), ctx.k(), rows, &size), StatusOk);
    // The nonzero fill makes an init that counts on zeroed memory show up as a wrong rebuild.
    std::vector<uint8_t> plan(static_cast<size_t>(size), 0xCC);
    EXPECT_EQ(zansStripePlanInit_8u(erased.data(), static_cast<int32_t>(erased.size()), rebuild, rebuildCount,
                                    ctx.get(), reinterpret_cast<StripePlan_8u*>(plan.data())),
              StatusOk);
    return plan;
}

// Wipes the erased shards, rebuilds them with a plan and with the one-call
// form, and expects the stripe as encoded.
void expectRebuilt(const Context& ctx, Shards& shards, const std::vector<std::vector<uint8_t>>& want,
                   const std::vector<int32_t>& erased) {
    const std::vector<uint8_t> plan = makePlan(ctx, erased, nullptr, 0);
    for (int32_t s : erased) std::memset(shards[s], 0xEE, shards.length());
    ASSERT_EQ(zansStripeRebuild_8u(shards.pointers(), shards.length(),
                                   reinterpret_cast<const StripePlan_8u*>(plan.data())),
              StatusOk);
    ASSERT_TRUE(shards.equals(want));
    // Wiped again with another value, because the first rebuild has already restored these shards
    // and would hide a one-call form that wrote nothing.
    for (int32_t s : erased) std::memset(shards[s], 0x11, shards.length());
    // The one-call form gets a work area of exactly the plan's size, filled with junk.
    std::vector<uint8_t> work(plan.size(), 0x77);
    ASSERT_EQ(zansStripeRebuildOnce_8u(erased.data(), static_cast<int32_t>(erased.size()), nullptr, 0,
                                       shards.pointers(), shards.length(), ctx.get(), work.data()),
              StatusOk);
    ASSERT_TRUE(shards.equals(want));
}

}  // namespace

TEST(StripeRebuild, EveryErasurePatternOfSmallCodes) {
    Field field(0x11D);
    const struct {
        int32_t n, k;
    } codes[] = {{8, 5}, {8, 2}, {8, 7}};
    for (const auto& code : codes) {
        Context ctx(field, code.n, code.k, field.exp(1));
        // 65 bytes is one more than 64, which leaves a single-byte tail after blocks of 16, 32 or
        // 64.
        Shards shards(code.n, 65, 21);
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        const auto want = shards.copy();
        int patterns = 0;
        for (uint32_t mask = 0; mask < (1u << code.n); ++mask) {
            // Only n - k shards can be lost at once. Mask 0 passes too, so a plan with no erasures
            // is covered.
            if (__builtin_popcount(mask) > code.n - code.k) continue;
            std::vector<int32_t> erased;
            for (int32_t s = 0; s < code.n; ++s)
                if (mask & (1u << s)) erased.push_back(s);
            // Listed in an order of their own, not ascending.
            std::reverse(erased.begin(), erased.end());
            SCOPED_TRACE(testing::Message() << "n " << code.n << " k " << code.k << " mask " << mask);
            expectRebuilt(ctx, shards, want, erased);
            ++patterns;
        }
        // Guards against a loop that skips nearly everything: for n 8, k 7 the empty mask and 8
        // single losses give 9 patterns, just above n.
        EXPECT_GT(patterns, code.n);
    }
}

TEST(StripeRebuild, RandomPatternsOfTheLongCodes) {
    Field field(0x11D);
    std::mt19937 rng(8);
    for (const int32_t k : {223, 239, 128}) {
        Context ctx(field, 255, k, 1);
        Shards shards(255, 257, static_cast<unsigned>(k));
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        const auto want = shards.copy();
        std::vector<int32_t> all(255);
        std::iota(all.begin(), all.end(), 0);
        for (int trial = 0; trial < 6; ++trial) {
            std::shuffle(all.begin(), all.end(), rng);
            // The first trial loses the full 255 - k shards; the others draw from 1 to 255 - k,
            // which is 1 to 32 for k 223.
            const int32_t e = trial == 0 ? 255 - k : 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(255 - k));
            // A prefix of the shuffled indices holds no duplicates and comes in no particular
            // order.
            std::vector<int32_t> erased(all.begin(), all.begin() + e);
            SCOPED_TRACE(testing::Message() << "k " << k << " erasures " << e);
            expectRebuilt(ctx, shards, want, erased);
        }
    }
}

TEST(StripeRebuild, AChosenSubsetLeavesTheOtherErasedShardsAlone) {
    Field field(0x11D);
    Context ctx(field, 14, 10, 1);
    Shards shards(14, 333, 4);
    ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
    const auto want = shards.copy();
    const std::vector<int32_t> erased = {1, 3, 11, 12};
    // Shard 11 is parity and shard 1 is data, listed in a different order from the erasure list.
    const int32_t subset[] = {11, 1};
    const std::vector<uint8_t> plan = makePlan(ctx, erased, subset, 2);
    std::vector<std::vector<uint8_t>> stripes;
    for (int round = 0; round < 2; ++round) {  // one plan, two stripes
        Shards other(14, 333, 40u + static_cast<unsigned>(round));
        ASSERT_EQ(encodeRandom(ctx, other, 0), StatusOk);
        const auto otherWant = other.copy();
        for (int32_t s : erased) std::memset(other[s], 0xEE, 333);
        // Shards neither read nor written may be absent.
        std::vector<uint8_t*> ptrs(other.pointers(), other.pointers() + 14);
        ptrs[3] = nullptr;
        ptrs[12] = nullptr;
        ASSERT_EQ(zansStripeRebuild_8u(ptrs.data(), 333, reinterpret_cast<const StripePlan_8u*>(plan.data())),
                  StatusOk);
        for (int32_t s = 0; s < 14; ++s) {
            if (s == 3 || s == 12)
                EXPECT_TRUE(std::all_of(other[s], other[s] + 333, [](uint8_t b) { return b == 0xEE; }));
            else
                EXPECT_EQ(0, std::memcmp(other[s], otherWant[static_cast<size_t>(s)].data(), 333)) << s;
        }
    }
    (void)want;
}

TEST(StripeRebuild, PlanSizes) {
    int32_t size = 0;
    ASSERT_EQ(zansStripePlanGetSize_8u(255, 223, 32, &size), StatusOk);
    // 64 bytes for each pair of rebuilt row and data shard, plus a fixed 544: 456704 + 544 =
    // 457248. With no rows only the 544 remain.
    EXPECT_EQ(size, 64 * 32 * 223 + 544);
    ASSERT_EQ(zansStripePlanGetSize_8u(14, 10, 0, &size), StatusOk);
    EXPECT_EQ(size, 544);
    // A 14, 10 code has 4 parity shards, so a fifth row is refused, as is a negative count.
    EXPECT_EQ(zansStripePlanGetSize_8u(14, 10, 5, &size), StatusOutOfRange);
    EXPECT_EQ(zansStripePlanGetSize_8u(14, 10, -1, &size), StatusOutOfRange);
    EXPECT_EQ(zansStripeGetSize_8u(255, 223, &size), StatusOk);
    EXPECT_EQ(size, 996070);
    EXPECT_EQ(zansStripeGetSize_8u(14, 10, &size), StatusOk);
    EXPECT_EQ(size, 7990);
}
