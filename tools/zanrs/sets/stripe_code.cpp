// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "stripe_code.hpp"

#include <stdexcept>
#include <string>

namespace zanrs::sets {
namespace {

// Wraps a C stripe codec whose context is sized and filled once, at construction, and then used to
// add up parity, rebuild lost shards and correct errors. Construction keeps one order, because
// each step needs the result before it: field size, field, context size, context. A refused setup,
// sizing or update call throws std::runtime_error, while a rebuild or correction that does not
// succeed returns false. The callers' scratch vectors grow when too small and are not shrunk, so
// one kept for a thread serves shard sets of different sizes.
void check(Status s, const char* what) {
    if (s != StatusOk) throw std::runtime_error(std::string("stripe codec: ") + what + " failed");
}

GFContext_8u* asField(std::vector<std::uint8_t>& b) { return reinterpret_cast<GFContext_8u*>(b.data()); }
const StripeContext_8u* asContext(const std::vector<std::uint8_t>& b) {
    return reinterpret_cast<const StripeContext_8u*>(b.data());
}

}  // namespace

StripeCode::StripeCode(int dataShards, int parityShards) : k_(dataShards), p_(parityShards) {
    std::int32_t size = 0;
    check(zansGFGetSize_8u(8, &size), "field size");
    field_.resize(static_cast<std::size_t>(size));
    // Coefficients start at the lowest power: places 0, 2, 3, 4 and 8 are set, so 1 + 4 + 8 + 16 +
    // 256 = 285 = 0x11D.
    const std::uint8_t polynomial[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};  // 0x11D
    check(zansGFInit_8u(8, polynomial, asField(field_)), "field");
    // The codec counts all shards first, then the data shards: 10 data and 4 parity shards are
    // passed as 14 and 10.
    check(zansStripeGetSize_8u(k_ + p_, k_, &size), "context size");
    context_.resize(static_cast<std::size_t>(size));
    check(zansStripeInit_8u(k_ + p_, k_, asField(field_), 1, reinterpret_cast<StripeContext_8u*>(context_.data())),
          "context");
}

void StripeCode::accumulate(int shard, const std::uint8_t* data, std::uint8_t* const* parity,
                            std::uint64_t length) const {
    if (length == 0) return;
    // With a zero "old" shard, an update adds the shard's share of parity.
    static thread_local std::vector<std::uint8_t> zero;
    // The buffer belongs to the thread and only grows, so repeated calls of one length allocate
    // once.
    if (zero.size() < length) zero.assign(static_cast<std::size_t>(length), 0);
    check(zansStripeUpdate_8u(shard, zero.data(), data, parity, length, asContext(context_)), "update");
}

bool StripeCode::rebuild(const std::vector<std::int32_t>& erased, const std::vector<std::int32_t>& rebuild,
                         std::uint8_t* const* shards, std::uint64_t length, std::vector<std::uint8_t>& scratch) const {
    if (static_cast<int>(erased.size()) > p_) return false;
    if (rebuild.empty() || length == 0) return true;
    std::int32_t size = 0;
    // The plan's size follows the number of shards to rebuild, which may be smaller than the
    // number erased.
    check(zansStripePlanGetSize_8u(k_ + p_, k_, static_cast<std::int32_t>(rebuild.size()), &size), "plan size");
    if (scratch.size() < static_cast<std::size_t>(size)) scratch.resize(static_cast<std::size_t>(size));
    const Status s = zansStripeRebuildOnce_8u(erased.data(), static_cast<std::int32_t>(erased.size()), rebuild.data(),
                                              static_cast<std::int32_t>(rebuild.size()), shards, length,
                                              asContext(context_), scratch.data());
    return s == StatusOk;
}

bool StripeCode::correct(const std::vector<std::int32_t>& erased, std::uint8_t* const* shards, std::uint64_t length,
                         std::vector<std::uint8_t>& scratch) const {
    if (static_cast<int>(erased.size()) > p_) return false;
    if (length == 0) return true;
    std::int32_t size = 0;
    check(zansStripeGetBufferSize_8u(asContext(context_), &size), "work buffer size");
    if (scratch.size() < static_cast<std::size_t>(size)) scratch.resize(static_cast<std::size_t>(size));
    std::uint64_t fixes = 0, failed = 0;
    const Status s = zansStripeCorrect_8u(erased.empty() ? nullptr : erased.data(),
                                          static_cast<std::int32_t>(erased.size()), shards, length, nullptr, 0, &fixes,
                                          nullptr, 0, &failed, asContext(context_), scratch.data());
    return s == StatusOk;
}

}  // namespace zanrs::sets
