// SPDX-License-Identifier: Apache-2.0 OR MIT
// Hostile arguments: every check in its order, and a failing call writes
// nothing (shards, counts and records as they were).
#include <gtest/gtest.h>

#include <cstring>

#include "stripe_support.hpp"

using namespace stripe_test;

namespace {

// A valid stripe for the three tests that need one: ten data and four parity shards of 100 bytes,
// with a plan and a work buffer. Members initialise in declaration order, so the field has to stay
// ahead of the context built on it, and the context ahead of the work buffer taken from it.
struct Fixture {
    Field field{0x11D};
    Context ctx{field, 14, 10, 1};
    Shards shards{14, 100, 1};
    std::vector<uint8_t> work = ctx.workBuffer();
    std::vector<uint8_t> plan;
    Fixture() {
        // Parity has to match the data before a test takes its snapshot, because a rebuild that
        // succeeds later is expected to reproduce these bytes exactly.
        EXPECT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        int32_t size = 0;
        EXPECT_EQ(zansStripePlanGetSize_8u(14, 10, 4, &size), StatusOk);
        plan.assign(static_cast<size_t>(size), 0);
        // Losing two data and two parity shards uses up all four the stripe can lose, so the ten
        // survivors, 2 to 11, are exactly as many as there are data shards.
        const int32_t lost[] = {0, 1, 12, 13};
        EXPECT_EQ(zansStripePlanInit_8u(lost, 4, nullptr, 0, ctx.get(), planRecord()), StatusOk);
    }
    // Points into the storage of `plan`, so it is valid only once the constructor has sized that
    // vector, and only until something resizes it.
    StripePlan_8u* planRecord() { return reinterpret_cast<StripePlan_8u*>(plan.data()); }
    // The field context, a plan and the work buffer are records of other
    // kinds (or none) where a stripe context is expected.
    const StripeContext_8u* asContext(const void* p) { return reinterpret_cast<const StripeContext_8u*>(p); }
};

}  // namespace

TEST(StripeArguments, SizesAndInit) {
    // A marker value: it must still be 7 after the failing calls, which shows that no size is
    // stored on error.
    int32_t size = 7;
    EXPECT_EQ(zansStripeGetSize_8u(14, 10, nullptr), StatusNullPointer);
    // In turn: a stripe longer than 255, then no parity at all (1 of 1), no data, again no parity
    // (14 of 14), and a negative data count.
    for (auto [n, k] : std::vector<std::pair<int32_t, int32_t>>{{256, 10}, {1, 1}, {14, 0}, {14, 14}, {14, -3}})
        EXPECT_EQ(zansStripeGetSize_8u(n, k, &size), StatusOutOfRange) << n << " " << k;
    EXPECT_EQ(size, 7);

    Field field(0x11D);
    // The fill pattern does two jobs: it stands in for a field record with a wrong identifier, and
    // it reveals a write by any of the failing calls, since every byte is compared at the end.
    std::vector<uint8_t> bytes(2000000, 0x33);
    auto* ctx = reinterpret_cast<StripeContext_8u*>(bytes.data());
    EXPECT_EQ(zansStripeInit_8u(14, 10, nullptr, 1, ctx), StatusNullPointer);
    EXPECT_EQ(zansStripeInit_8u(14, 10, field.get(), 1, nullptr), StatusNullPointer);
    EXPECT_EQ(zansStripeInit_8u(14, 10, reinterpret_cast<const GFContext_8u*>(bytes.data()), 1, ctx),
              StatusContextMismatch);
    EXPECT_EQ(zansStripeInit_8u(14, 14, field.get(), 1, ctx), StatusOutOfRange);
    EXPECT_EQ(zansStripeInit_8u(14, 10, field.get(), 0x100, ctx), StatusBadArgument);  // low 8 bits 0
    // A genuine field record of degree 4 passes the identifier check, so the refusal below comes
    // from its degree and is out of range, not a context mismatch.
    int32_t gfSize = 0;
    ASSERT_EQ(zansGFGetSize_8u(4, &gfSize), StatusOk);
    std::vector<uint8_t> small(static_cast<size_t>(gfSize));
    const uint8_t poly4[] = {1, 1, 0, 0, 1};
    ASSERT_EQ(zansGFInit_8u(4, poly4, reinterpret_cast<GFContext_8u*>(small.data())), StatusOk);
    EXPECT_EQ(zansStripeInit_8u(14, 10, reinterpret_cast<const GFContext_8u*>(small.data()), 1, ctx),
              StatusOutOfRange);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x33; }));
}

TEST(StripeArguments, EncodeUpdateVerify) {
    Fixture f;
    const auto before = f.shards.copy();
    const uint8_t* const* in = f.shards.constPointers();
    uint8_t* const* par = f.shards.parity(10);
    EXPECT_EQ(zansStripeEncode_8u(nullptr, par, 100, f.ctx.get()), StatusNullPointer);
    EXPECT_EQ(zansStripeEncode_8u(in, nullptr, 100, f.ctx.get()), StatusNullPointer);
    EXPECT_EQ(zansStripeEncode_8u(in, par, 100, nullptr), StatusNullPointer);
    EXPECT_EQ(zansStripeEncode_8u(in, par, 100, f.asContext(f.field.get())), StatusContextMismatch);
    EXPECT_EQ(zansStripeEncode_8u(in, par, 100, f.asContext(f.plan.data())), StatusContextMismatch);
    // Works on a copy of the pointer list, leaving the fixture's own intact. Entry 9 is the last
    // data shard, so a check that stopped short of all ten inputs would miss the hole.
    std::vector<const uint8_t*> holey(in, in + 14);
    holey[9] = nullptr;
    EXPECT_EQ(zansStripeEncode_8u(holey.data(), par, 100, f.ctx.get()), StatusNullPointer);
    // Only where size_t is narrower than 64 bits is a length of 2^40 unrepresentable. Elsewhere
    // the call is skipped, as the length could be accepted and the shards hold just 100 bytes.
    if (SIZE_MAX < UINT64_MAX)
        EXPECT_EQ(zansStripeEncode_8u(in, par, uint64_t{1} << 40, f.ctx.get()), StatusOutOfRange);

    EXPECT_EQ(zansStripeUpdate_8u(0, nullptr, in[0], par, 100, f.ctx.get()), StatusNullPointer);
    EXPECT_EQ(zansStripeUpdate_8u(0, in[0], in[1], par, 100, f.asContext(f.work.data())), StatusContextMismatch);
    // The index must name a data shard, 0 to 9. Shard 10 exists in the stripe but is parity, so it
    // is refused just like -1.
    EXPECT_EQ(zansStripeUpdate_8u(-1, in[0], in[1], par, 100, f.ctx.get()), StatusOutOfRange);
    EXPECT_EQ(zansStripeUpdate_8u(10, in[0], in[1], par, 100, f.ctx.get()), StatusOutOfRange);
    // The check order: a null pointer before a wrong identifier before a
    // bad number.
    EXPECT_EQ(zansStripeUpdate_8u(99, nullptr, in[1], par, 100, f.asContext(f.work.data())), StatusNullPointer);
    EXPECT_EQ(zansStripeUpdate_8u(99, in[0], in[1], par, 100, f.asContext(f.work.data())), StatusContextMismatch);

    // The count starts at an arbitrary value that every failing call has to leave in place.
    uint64_t count = 12345, cols[2] = {};
    EXPECT_EQ(zansStripeVerify_8u(in, 100, nullptr, 2, &count, f.ctx.get(), f.work.data()), StatusNullPointer);
    EXPECT_EQ(zansStripeVerify_8u(in, 100, cols, 2, nullptr, f.ctx.get(), f.work.data()), StatusNullPointer);
    EXPECT_EQ(zansStripeVerify_8u(in, 100, cols, 2, &count, f.ctx.get(), nullptr), StatusNullPointer);
    EXPECT_EQ(zansStripeVerify_8u(in, 100, cols, -1, &count, f.ctx.get(), f.work.data()), StatusOutOfRange);
    EXPECT_EQ(zansStripeVerify_8u(holey.data(), 100, cols, 2, &count, f.ctx.get(), f.work.data()),
              StatusNullPointer);
    EXPECT_EQ(count, 12345u);
    int32_t size = 0;
    EXPECT_EQ(zansStripeGetBufferSize_8u(f.asContext(f.plan.data()), &size), StatusContextMismatch);
    EXPECT_TRUE(f.shards.equals(before));
}

TEST(StripeArguments, PlansAndRebuild) {
    Fixture f;
    const auto before = f.shards.copy();
    auto* plan = f.planRecord();
    // `plan` points into `f.plan`, so comparing the vector with this copy later shows whether a
    // refused init touched the record.
    const std::vector<uint8_t> planBefore = f.plan;
    // `rebuildGiven` tells a null rebuild list, passed with count 0, from a list that is really
    // supplied.
    const struct {
        std::vector<int32_t> erased;
        std::vector<int32_t> rebuild;
        bool rebuildGiven;
    } bad[] = {
        {{0, 1, 2, 3, 4}, {}, false},  // more than n - k
        {{0, 0}, {}, false},           // listed twice
        {{14}, {}, false},             // outside the stripe
        {{-1}, {}, false},
        {{0, 1}, {2}, true},     // rebuilding a shard that is not erased
        {{0, 1}, {1, 1}, true},  // twice
        {{0, 1}, {0, 1, 0}, true},
    };
    // Both entry points take the same lists, so each bad one must be refused whether a plan is
    // made first or the rebuild is done in one call.
    for (const auto& b : bad) {
        EXPECT_EQ(zansStripePlanInit_8u(b.erased.data(), static_cast<int32_t>(b.erased.size()),
                                        b.rebuildGiven ? b.rebuild.data() : nullptr,
                                        static_cast<int32_t>(b.rebuild.size()), f.ctx.get(), plan),
                  StatusBadArgument);
        EXPECT_EQ(zansStripeRebuildOnce_8u(b.erased.data(), static_cast<int32_t>(b.erased.size()),
                                           b.rebuildGiven ? b.rebuild.data() : nullptr,
                                           static_cast<int32_t>(b.rebuild.size()), f.shards.pointers(), 100,
                                           f.ctx.get(), f.work.data()),
                  StatusBadArgument);
    }
    const int32_t one[] = {3};
    // A negative erasure count is reported as a bad argument, unlike the negative capacities of
    // verify and correct, which are out of range.
    EXPECT_EQ(zansStripePlanInit_8u(one, -1, nullptr, 0, f.ctx.get(), plan), StatusBadArgument);
    EXPECT_EQ(zansStripePlanInit_8u(one, 1, nullptr, 0, nullptr, plan), StatusNullPointer);
    EXPECT_EQ(zansStripePlanInit_8u(one, 1, nullptr, 0, f.asContext(f.plan.data()), plan), StatusContextMismatch);
    EXPECT_EQ(f.plan, planBefore);

    EXPECT_EQ(zansStripeRebuild_8u(nullptr, 100, plan), StatusNullPointer);
    EXPECT_EQ(zansStripeRebuild_8u(f.shards.pointers(), 100, nullptr), StatusNullPointer);
    EXPECT_EQ(zansStripeRebuild_8u(f.shards.pointers(), 100, reinterpret_cast<const StripePlan_8u*>(f.ctx.get())),
              StatusContextMismatch);
    // Each hole is filled again before the next is made, so every result below has a single cause.
    std::vector<uint8_t*> holey(f.shards.pointers(), f.shards.pointers() + 14);
    holey[13] = nullptr;  // an output of the plan
    EXPECT_EQ(zansStripeRebuild_8u(holey.data(), 100, plan), StatusNullPointer);
    holey[13] = f.shards[13];
    holey[10] = nullptr;  // a survivor it reads
    EXPECT_EQ(zansStripeRebuild_8u(holey.data(), 100, plan), StatusNullPointer);
    // With shards 0 and 1 lost, eight data shards survive (2 to 9). Ten are needed, so parity 10
    // and 11 are read as well, and a null at either one fails the call.
    const int32_t lost[] = {0, 1};
    EXPECT_EQ(zansStripeRebuildOnce_8u(lost, 2, nullptr, 0, holey.data(), 100, f.ctx.get(), f.work.data()),
              StatusNullPointer);
    holey[10] = f.shards[10];
    holey[11] = nullptr;  // not read: two data shards lost, parity 10 and 11... 11 is read
    EXPECT_EQ(zansStripeRebuildOnce_8u(lost, 2, nullptr, 0, holey.data(), 100, f.ctx.get(), f.work.data()),
              StatusNullPointer);
    holey[11] = f.shards[11];
    holey[12] = nullptr;  // parity 12 is not read for two lost data shards
    EXPECT_EQ(zansStripeRebuildOnce_8u(lost, 2, nullptr, 0, holey.data(), 100, f.ctx.get(), f.work.data()),
              StatusOk);
    // The one successful call above rewrote shards 0 and 1 in place, so equality here also proves
    // that it restored the encoded bytes.
    EXPECT_TRUE(f.shards.equals(before));
}

TEST(StripeArguments, Correct) {
    Fixture f;
    // The damage is done before the snapshot, so the comparison below also shows that a refused
    // call does not repair the byte.
    f.shards[3][50] ^= 1;
    const auto before = f.shards.copy();
    StripeFix fixes[4];
    uint64_t fixCount = 77, failed[4], failedCount = 77;
    // Fixes the shards, length, counters, context and work buffer, so that each call below varies
    // only the erasure list, the capacities and the output arrays.
    auto call = [&](const int32_t* list, int32_t count, int32_t fixCap, int32_t failCap, StripeFix* fx,
                    uint64_t* fl) {
        return zansStripeCorrect_8u(list, count, f.shards.pointers(), 100, fx, fixCap, &fixCount, fl, failCap,
                                    &failedCount, f.ctx.get(), f.work.data());
    };
    EXPECT_EQ(call(nullptr, 0, 4, 4, nullptr, failed), StatusNullPointer);
    EXPECT_EQ(call(nullptr, 0, 4, 4, fixes, nullptr), StatusNullPointer);
    EXPECT_EQ(call(nullptr, 0, -1, 4, fixes, failed), StatusOutOfRange);
    EXPECT_EQ(call(nullptr, 0, 4, -1, fixes, failed), StatusOutOfRange);
    // Five erasures exceed the four parity shards, and 14 is one past the last shard.
    const int32_t five[] = {0, 1, 2, 3, 4}, twice[] = {2, 2}, outside[] = {14};
    EXPECT_EQ(call(five, 5, 4, 4, fixes, failed), StatusBadArgument);
    EXPECT_EQ(call(twice, 2, 4, 4, fixes, failed), StatusBadArgument);
    EXPECT_EQ(call(outside, 1, 4, 4, fixes, failed), StatusBadArgument);
    EXPECT_EQ(zansStripeCorrect_8u(nullptr, 0, f.shards.pointers(), 100, fixes, 4, &fixCount, failed, 4, &failedCount,
                                   f.asContext(f.field.get()), f.work.data()),
              StatusContextMismatch);
    EXPECT_EQ(fixCount, 77u);
    EXPECT_EQ(failedCount, 77u);
    EXPECT_TRUE(f.shards.equals(before));
    // Capacities of 0 with null arrays still count.
    EXPECT_EQ(call(five, 0, 0, 0, nullptr, nullptr), StatusOk);
    EXPECT_EQ(fixCount, 1u);
    EXPECT_EQ(failedCount, 0u);
}
