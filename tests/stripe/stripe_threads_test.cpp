// SPDX-License-Identifier: Apache-2.0 OR MIT
// One context and one plan shared by threads, each thread with its own
// shards and work buffer (ThreadSanitizer runs this).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "stripe_support.hpp"

using namespace stripe_test;

// Four threads share one context and one plan, while each owns its shards and work buffer. Every
// round encodes, rebuilds four lost shards, then damages two bytes and expects verify and correct
// to find both. Threads only count failures, and the main thread reports them after joining.
TEST(ConcurrentStripe, ContextAndPlanSharedByThreads) {
    Field field(0x11D);
    const Context ctx(field, 40, 32, 1);
    const int32_t lost[] = {0, 9, 33, 39};
    int32_t size = 0;
    ASSERT_EQ(zansStripePlanGetSize_8u(40, 32, 4, &size), StatusOk);
    std::vector<uint8_t> planBytes(static_cast<size_t>(size));
    auto* plan = reinterpret_cast<StripePlan_8u*>(planBytes.data());
    ASSERT_EQ(zansStripePlanInit_8u(lost, 4, nullptr, 0, ctx.get(), plan), StatusOk);

    constexpr int kThreads = 4;
    // One slot per thread, so the counters need no lock.
    int failures[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while threads run.
        threads.emplace_back([&, t] {
            std::vector<uint8_t> work = ctx.workBuffer();
            for (int round = 0; round < 3; ++round) {
                // Lengths run 1000, 1077, 1154 and 1231, so offset 999 below exists in the
                // shortest shards.
                Shards shards(40, 1000 + static_cast<size_t>(t) * 77, static_cast<unsigned>(t * 10 + round));
                if (encodeRandom(ctx, shards, 0) != StatusOk) ++failures[t];
                const auto want = shards.copy();
                for (int32_t s : lost) std::memset(shards[s], 0, shards.length());
                if (zansStripeRebuild_8u(shards.pointers(), shards.length(), plan) != StatusOk) ++failures[t];
                if (!shards.equals(want)) ++failures[t];
                // The two flips sit in different columns, one wrong byte each, which is why both
                // counts must be 2.
                shards[5][100] ^= 1;
                shards[20][999] ^= 7;
                uint64_t bad = 0, fixCount = 0, failedCount = 0;
                if (zansStripeVerify_8u(shards.constPointers(), shards.length(), nullptr, 0, &bad, ctx.get(),
                                        work.data()) != StatusOk ||
                    bad != 2)
                    ++failures[t];
                if (zansStripeCorrect_8u(nullptr, 0, shards.pointers(), shards.length(), nullptr, 0, &fixCount,
                                         nullptr, 0, &failedCount, ctx.get(), work.data()) != StatusOk ||
                    fixCount != 2 || !shards.equals(want))
                    ++failures[t];
            }
        });
    }
    // Joining first makes the failure counts complete and free to read.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}
