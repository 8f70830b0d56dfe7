// SPDX-License-Identifier: Apache-2.0 OR MIT
// One stripe code of the set (the field of polynomial 0x11D, first root 1)
// with its context and the operations the set commands use. The context is
// only read after construction, so threads share one StripeCode; each
// thread brings its own scratch buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "zandi_stripe.h"

namespace zanrs::sets {

class StripeCode {
public:
    StripeCode(int dataShards, int parityShards);
    // parity (p pointers) ^= generator column `shard` times data.
    void accumulate(int shard, const std::uint8_t* data, std::uint8_t* const* parity, std::uint64_t length) const;
    // Rebuilds the erased data shards listed in `rebuild` from the others.
    // False when the pattern cannot be rebuilt.
    bool rebuild(const std::vector<std::int32_t>& erased, const std::vector<std::int32_t>& rebuild,
                 std::uint8_t* const* shards, std::uint64_t length, std::vector<std::uint8_t>& scratch) const;
    // Corrects unknown errors column by column besides the erased shards
    // (rebuilt too); false when some column is farther from every codeword
    // than the code reaches (those columns are left as they were).
    bool correct(const std::vector<std::int32_t>& erased, std::uint8_t* const* shards, std::uint64_t length,
                 std::vector<std::uint8_t>& scratch) const;
    int dataShards() const { return k_; }
    int parityShards() const { return p_; }

private:
    int k_;
    int p_;
    std::vector<std::uint8_t> field_;
    std::vector<std::uint8_t> context_;
};

}  // namespace zanrs::sets
