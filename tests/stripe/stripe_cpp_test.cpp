// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C++ layer: zandi::StripeCodec and zandi::StripePlan over the C
// interface, checked against zandi::Encoder column by column.
#include <gtest/gtest.h>

#include <random>

#include "zandi_stripe.hpp"

namespace {

std::vector<std::vector<std::uint8_t>> randomShards(int n, std::size_t length, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::vector<std::uint8_t>> shards(static_cast<std::size_t>(n), std::vector<std::uint8_t>(length));
    for (auto& s : shards)
        for (auto& b : s) b = static_cast<std::uint8_t>(rng());
    return shards;
}

}  // namespace

TEST(StripeCpp, EncodeMatchesTheEncoderAndRoundTrips) {
    const zandi::Field field(0x11D);
    // A first root given as an exponent, the way libfec names it.
    const zandi::Code code(field, 20, 14, zandi::FirstRootExponent{3});
    const zandi::StripeCodec codec(code);
    EXPECT_EQ(codec.shardCount(), 20);
    EXPECT_EQ(codec.parityShardCount(), 6);
    auto shards = randomShards(20, 301, 1);
    codec.encode(zandi::shardSpans(shards));

    zandi::Encoder encoder(code);
    for (std::size_t c = 0; c < 301; c += 50) {
        std::vector<std::uint8_t> message;
        for (int j = 0; j < 14; ++j) message.push_back(shards[static_cast<std::size_t>(j)][c]);
        const std::vector<std::uint8_t> word = encoder.encode(message);
        for (int j = 0; j < 20; ++j) ASSERT_EQ(word[static_cast<std::size_t>(j)], shards[static_cast<std::size_t>(j)][c]);
    }
    EXPECT_TRUE(codec.verify(zandi::shardSpans(shards)).clean());
    const auto want = shards;

    // Update one data shard in place of a re-encode.
    std::vector<std::uint8_t> old = shards[4];
    shards[4][10] ^= 0x33;
    codec.update(4, old, shards[4], zandi::shardSpans(shards));
    EXPECT_TRUE(codec.verify(zandi::shardSpans(shards)));
    shards[4] = old;
    codec.update(4, shards[4], shards[4], zandi::shardSpans(shards));
    codec.encode(zandi::shardSpans(shards));
    EXPECT_EQ(shards, want);

    // The parity built from two runs of data shards, as they would arrive.
    {
        auto parts = shards;
        std::vector<zandi::span<const std::uint8_t>> first(parts.begin(), parts.begin() + 9);
        std::vector<zandi::span<const std::uint8_t>> rest(parts.begin() + 9, parts.begin() + 14);
        std::vector<zandi::span<std::uint8_t>> parity(parts.begin() + 14, parts.end());
        codec.encodePart(0, first, parity, false);
        codec.encodePart(9, rest, parity, true);
        EXPECT_EQ(parts, want);
        EXPECT_THROW(codec.encodePart(10, rest, parity, true), zandi::Error);
    }

    // Errors and erasures, reported.
    shards[2][7] ^= 1;
    shards[19][300] ^= 2;
    shards[0].assign(301, 0);
    shards[15].assign(301, 0);
    const int erased[] = {0, 15};
    const zandi::StripeCorrectResult r = codec.correct(zandi::shardSpans(shards), erased);
    EXPECT_TRUE(r.corrected());
    ASSERT_EQ(r.fixes.size(), 2u);
    EXPECT_EQ(r.fixes[0].column, 7u);
    EXPECT_EQ(r.fixes[0].shard, 2);
    EXPECT_EQ(r.fixes[1].column, 300u);
    EXPECT_EQ(r.fixes[1].value, 2);
    EXPECT_EQ(shards, want);

    // A plan for a subset, reused on two stripes; the shard not rebuilt may
    // be an empty span.
    const int lost[] = {1, 5, 18}, subset[] = {5};
    const zandi::StripePlan plan = codec.plan(lost, subset);
    for (int round = 0; round < 2; ++round) {
        auto other = randomShards(20, 64, 10u + static_cast<unsigned>(round));
        codec.encode(zandi::shardSpans(other));
        const auto otherWant = other;
        other[5].assign(64, 0);
        other[1].clear();
        other[18].clear();
        plan.rebuild(zandi::shardSpans(other));
        EXPECT_EQ(other[5], otherWant[5]);
    }
    shards[1].assign(301, 9);
    shards[18].assign(301, 9);
    codec.rebuild(zandi::shardSpans(shards), lost);
    EXPECT_EQ(shards, want);
}

TEST(StripeCpp, ErrorsComeAsErrorCodesOrExceptions) {
    const zandi::Field field(0x11D);
    std::error_code ec;
    // A code that was refused makes no codec.
    const zandi::Code refused = zandi::Code::create(field, 256, 200, zandi::FirstRoot{1}, ec);
    EXPECT_EQ(ec, zandi::Status::outOfRange);
    EXPECT_FALSE(zandi::StripeCodec::create(refused, ec).valid());
    EXPECT_EQ(ec, zandi::Status::nullPointer);
    const zandi::Field small(0x13);
    // The stripe codec works over fields of degree 8 only.
    EXPECT_FALSE(zandi::StripeCodec::create(zandi::Code(small, 15, 11), ec).valid());
    EXPECT_EQ(ec, zandi::Status::outOfRange);

    const zandi::StripeCodec codec(zandi::Code(field, 10, 8));
    auto shards = randomShards(10, 40, 2);
    shards[3].resize(39);  // lengths differ
    codec.encode(zandi::shardSpans(shards), ec);
    EXPECT_EQ(ec, zandi::Status::badArgument);
    auto nine = randomShards(9, 40, 2);  // one shard short
    EXPECT_THROW(codec.encode(zandi::shardSpans(nine)), zandi::Error);
    const int tooMany[] = {0, 1, 2};
    codec.plan(tooMany, {}, ec);
    EXPECT_EQ(ec, zandi::Status::badArgument);
    const int erased[] = {0};
    EXPECT_THROW(codec.correct(zandi::shardSpans(nine), erased), zandi::Error);
}
