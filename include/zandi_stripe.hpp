// SPDX-License-Identifier: Apache-2.0 OR MIT
// zandi_stripe.hpp — the header-only C++ layer over zandi_stripe.h (C++17
// or later), in the style of zandi.hpp.
//
//   zandi::StripeCodec  a stripe of n shards (k data, n - k parity) whose
//                       columns are codewords of a zandi::Code over a field
//                       of degree 8: encode, update, verify, rebuild and
//                       correct
//   zandi::StripePlan   the rebuild of one erasure pattern, made once and
//                       run on many stripes
//
// Shards are passed as a span of n shard spans, data shards first, all of
// one length; a shard that a call neither reads nor writes (an erased shard
// not being rebuilt) may be an empty span. zandi::shardSpans() makes that
// list from a std::vector of std::vector<std::uint8_t>.
//
// Ownership: a codec and a plan each own their record in a heap block that
// never moves (moving the object moves the block's owner); a codec holds
// its Code, and so a handle to the field's record. A plan needs nothing
// else once made.
//
// Errors: as in zandi.hpp, every fallible call has a throwing form and a
// form with a trailing std::error_code&.
//
// Threads: every member function is const and takes its work buffer per
// call, so one codec or plan may be used by any number of threads at once
// on different shards.
#ifndef ZANDI_STRIPE_HPP
#define ZANDI_STRIPE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "zandi.hpp"
#include "zandi_stripe.h"

namespace zandi {

// Views of every shard of a container of byte vectors.
inline std::vector<span<std::uint8_t>> shardSpans(std::vector<std::vector<std::uint8_t>>& shards) {
    std::vector<span<std::uint8_t>> out;
    out.reserve(shards.size());
    for (std::vector<std::uint8_t>& s : shards) out.emplace_back(s.data(), s.size());
    return out;
}

// What verify found: the number of columns that are not codewords, and the
// byte offsets of the first of them (ascending, as many as asked for).
struct StripeVerifyResult {
    std::uint64_t badCount = 0;
    std::vector<std::uint64_t> badColumns;

    bool clean() const noexcept { return badCount == 0; }
    explicit operator bool() const noexcept { return clean(); }
};

// What correct did: the errors it corrected (column, shard, value XORed in;
// erased shards are rebuilt, not listed), and the columns it could not
// correct, which it left as they were. Counts are totals; the lists hold
// the first ones, as many as asked for.
struct StripeCorrectResult {
    std::uint64_t fixCount = 0;
    std::vector<StripeFix> fixes;
    std::uint64_t failedCount = 0;
    std::vector<std::uint64_t> failedColumns;

    // Every column is now a codeword.
    bool corrected() const noexcept { return failedCount == 0; }
    explicit operator bool() const noexcept { return corrected(); }
};

namespace detail {

// Shard pointers and their common length; an empty shard is a null pointer.
template <class T>
bool shardPointers(span<const span<T>> shards, std::size_t count, std::vector<T*>& out, std::uint64_t& length,
                   std::error_code& ec) {
    if (shards.size() != count) {
        ec = make_error_code(Status::badArgument);
        return false;
    }
    out.assign(count, nullptr);
    bool found = false;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (shards[i].empty()) continue;
        if (found && shards[i].size() != length) {
            ec = make_error_code(Status::badArgument);
            return false;
        }
        found = true;
        length = shards[i].size();
        out[i] = shards[i].data();
    }
    return true;
}

inline std::vector<std::int32_t> indexList(span<const int> indices) {
    return std::vector<std::int32_t>(indices.begin(), indices.end());
}

}  // namespace detail

class StripePlan;

class StripeCodec {
public:
    // The stripe of code.length() shards, code.messageLength() of them data.
    explicit StripeCodec(const Code& code) : code_(code) {
        std::error_code ec;
        *this = create(code, ec);
        detail::throwIf(ec, "zandi::StripeCodec");
    }

    static StripeCodec create(const Code& code, std::error_code& ec) {
        ec.clear();
        StripeCodec c(code, 0);
        if (detail::failed(code.check(), ec)) return c;
        std::int32_t size = 0;
        if (detail::failed(zansStripeGetSize_8u(code.length(), code.messageLength(), &size), ec)) return c;
        detail::Block block = detail::allocate(size);
        if (detail::failed(zansStripeInit_8u(code.length(), code.messageLength(), code.field(), code.firstRoot(),
                                             detail::record<StripeContext_8u>(block)),
                           ec))
            return c;
        if (detail::failed(zansStripeGetBufferSize_8u(detail::record<StripeContext_8u>(block), &size), ec)) return c;
        c.workSize_ = static_cast<std::size_t>(size);
        c.block_ = std::move(block);
        return c;
    }

    StripeCodec(StripeCodec&&) noexcept = default;
    StripeCodec& operator=(StripeCodec&&) noexcept = default;
    StripeCodec(const StripeCodec&) = delete;
    StripeCodec& operator=(const StripeCodec&) = delete;

    bool valid() const noexcept { return block_ != nullptr; }
    const Code& code() const noexcept { return code_; }
    int shardCount() const noexcept { return code_.length(); }
    int dataShardCount() const noexcept { return code_.messageLength(); }
    int parityShardCount() const noexcept { return code_.parityLength(); }

    // Writes the parity shards from the data shards.
    void encode(span<const span<std::uint8_t>> shards) const {
        std::error_code ec;
        encode(shards, ec);
        detail::throwIf(ec, "zandi::StripeCodec::encode");
    }
    void encode(span<const span<std::uint8_t>> shards, std::error_code& ec) const {
        std::vector<std::uint8_t*> p;
        std::uint64_t length = 0;
        if (!begin(shards, p, length, ec)) return;
        const std::size_t k = static_cast<std::size_t>(dataShardCount());
        std::vector<const std::uint8_t*> data(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(k));
        detail::failed(zansStripeEncode_8u(data.data(), p.data() + k, length, context()), ec);
    }

    // Writes (or, with accumulate, adds to) the n - k parity shards what data
    // shards firstDataIndex .. firstDataIndex + data.size() - 1 contribute,
    // so a stripe can be encoded as its data shards arrive.
    void encodePart(int firstDataIndex, span<const span<const std::uint8_t>> data,
                    span<const span<std::uint8_t>> parity, bool accumulate) const {
        std::error_code ec;
        encodePart(firstDataIndex, data, parity, accumulate, ec);
        detail::throwIf(ec, "zandi::StripeCodec::encodePart");
    }
    void encodePart(int firstDataIndex, span<const span<const std::uint8_t>> data,
                    span<const span<std::uint8_t>> parity, bool accumulate, std::error_code& ec) const {
        ec.clear();
        if (!valid()) {
            ec = make_error_code(Status::nullPointer);
            return;
        }
        std::vector<std::uint8_t*> p;
        std::uint64_t length = 0;
        if (!detail::shardPointers(parity, static_cast<std::size_t>(parityShardCount()), p, length, ec)) return;
        std::vector<const std::uint8_t*> d;
        std::uint64_t dataLength = 0;
        if (!detail::shardPointers(data, data.size(), d, dataLength, ec)) return;
        if (!data.empty() && dataLength != length) {
            ec = make_error_code(Status::badArgument);
            return;
        }
        if (length == 0) return;
        detail::failed(zansStripeEncodePart_8u(firstDataIndex, static_cast<std::int32_t>(data.size()), d.data(),
                                               p.data(), length, accumulate ? 1 : 0, context()),
                       ec);
    }

    // Brings the parity shards of `shards` up to date after data shard
    // dataIndex changed from oldData to newData (the data shards are not
    // read and may be empty).
    void update(int dataIndex, span<const std::uint8_t> oldData, span<const std::uint8_t> newData,
                span<const span<std::uint8_t>> shards) const {
        std::error_code ec;
        update(dataIndex, oldData, newData, shards, ec);
        detail::throwIf(ec, "zandi::StripeCodec::update");
    }
    void update(int dataIndex, span<const std::uint8_t> oldData, span<const std::uint8_t> newData,
                span<const span<std::uint8_t>> shards, std::error_code& ec) const {
        std::vector<std::uint8_t*> p;
        std::uint64_t length = 0;
        if (!begin(shards, p, length, ec)) return;
        if (oldData.size() != length || newData.size() != length) {
            ec = make_error_code(Status::badArgument);
            return;
        }
        detail::failed(zansStripeUpdate_8u(dataIndex, oldData.data(), newData.data(),
                                           p.data() + dataShardCount(), length, context()),
                       ec);
    }

    // Tests every column; lists up to maxListed bad columns.
    StripeVerifyResult verify(span<const span<const std::uint8_t>> shards, std::size_t maxListed = 64) const {
        std::error_code ec;
        StripeVerifyResult r = verify(shards, maxListed, ec);
        detail::throwIf(ec, "zandi::StripeCodec::verify");
        return r;
    }
    StripeVerifyResult verify(span<const span<const std::uint8_t>> shards, std::size_t maxListed,
                              std::error_code& ec) const {
        ec.clear();
        StripeVerifyResult r;
        std::vector<const std::uint8_t*> p;
        std::uint64_t length = 0;
        if (!valid()) {
            ec = make_error_code(Status::nullPointer);
            return r;
        }
        if (!detail::shardPointers(shards, static_cast<std::size_t>(shardCount()), p, length, ec)) return r;
        const std::int32_t capacity = capacityOf(maxListed);
        r.badColumns.resize(static_cast<std::size_t>(capacity));
        std::vector<std::uint8_t> work(workSize_);
        if (detail::failed(zansStripeVerify_8u(p.data(), length, r.badColumns.data(), capacity, &r.badCount,
                                               context(), work.data()),
                           ec))
            return StripeVerifyResult();
        r.badColumns.resize(static_cast<std::size_t>(std::min<std::uint64_t>(r.badCount, r.badColumns.size())));
        return r;
    }
    StripeVerifyResult verify(span<const span<std::uint8_t>> shards, std::size_t maxListed = 64) const {
        std::vector<span<const std::uint8_t>> view(shards.begin(), shards.end());
        return verify(span<const span<const std::uint8_t>>(view.data(), view.size()), maxListed);
    }

    // Rebuilds the erased shards (all of them, or the subset `rebuild` when
    // it is not empty) from the others, building the plan for this one call.
    void rebuild(span<const span<std::uint8_t>> shards, span<const int> erased,
                 span<const int> rebuild = span<const int>()) const {
        std::error_code ec;
        this->rebuild(shards, erased, rebuild, ec);
        detail::throwIf(ec, "zandi::StripeCodec::rebuild");
    }
    void rebuild(span<const span<std::uint8_t>> shards, span<const int> erased, span<const int> rebuild,
                 std::error_code& ec) const;

    // The plan for an erasure pattern (and optionally a subset to rebuild).
    StripePlan plan(span<const int> erased, span<const int> rebuild = span<const int>()) const;
    StripePlan plan(span<const int> erased, span<const int> rebuild, std::error_code& ec) const;

    // Finds and corrects unknown errors column by column, besides the erased
    // shards; lists up to maxListed fixes and failed columns.
    StripeCorrectResult correct(span<const span<std::uint8_t>> shards, span<const int> erased = span<const int>(),
                                std::size_t maxListed = 1024) const {
        std::error_code ec;
        StripeCorrectResult r = correct(shards, erased, maxListed, ec);
        detail::throwIf(ec, "zandi::StripeCodec::correct");
        return r;
    }
    // An uncorrectable column is a result (corrected() false), not an error.
    StripeCorrectResult correct(span<const span<std::uint8_t>> shards, span<const int> erased, std::size_t maxListed,
                                std::error_code& ec) const {
        StripeCorrectResult r;
        std::vector<std::uint8_t*> p;
        std::uint64_t length = 0;
        if (!begin(shards, p, length, ec)) return r;
        const std::vector<std::int32_t> list = detail::indexList(erased);
        const std::int32_t capacity = capacityOf(maxListed);
        r.fixes.resize(static_cast<std::size_t>(capacity));
        r.failedColumns.resize(static_cast<std::size_t>(capacity));
        std::vector<std::uint8_t> work(workSize_);
        const ::Status s = zansStripeCorrect_8u(list.empty() ? nullptr : list.data(),
                                                static_cast<std::int32_t>(list.size()), p.data(), length,
                                                r.fixes.data(), capacity, &r.fixCount, r.failedColumns.data(),
                                                capacity, &r.failedCount, context(), work.data());
        if (s != StatusDecodeFailure && detail::failed(s, ec)) return StripeCorrectResult();
        r.fixes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(r.fixCount, r.fixes.size())));
        r.failedColumns.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(r.failedCount, r.failedColumns.size())));
        return r;
    }

    const StripeContext_8u* context() const noexcept { return detail::record<const StripeContext_8u>(block_); }

private:
    StripeCodec(const Code& code, int) : code_(code) {}

    static std::int32_t capacityOf(std::size_t wanted) noexcept {
        return wanted > static_cast<std::size_t>(INT32_MAX / 16) ? INT32_MAX / 16 : static_cast<std::int32_t>(wanted);
    }

    bool begin(span<const span<std::uint8_t>> shards, std::vector<std::uint8_t*>& p, std::uint64_t& length,
               std::error_code& ec) const {
        ec.clear();
        if (!valid()) {
            ec = make_error_code(Status::nullPointer);
            return false;
        }
        return detail::shardPointers(shards, static_cast<std::size_t>(shardCount()), p, length, ec);
    }

    Code code_;
    detail::Block block_;
    std::size_t workSize_ = 0;
};

class StripePlan {
public:
    StripePlan(StripePlan&&) noexcept = default;
    StripePlan& operator=(StripePlan&&) noexcept = default;
    StripePlan(const StripePlan&) = delete;
    StripePlan& operator=(const StripePlan&) = delete;

    bool valid() const noexcept { return block_ != nullptr; }
    int shardCount() const noexcept { return n_; }

    // Rebuilds the plan's shards of one stripe.
    void rebuild(span<const span<std::uint8_t>> shards) const {
        std::error_code ec;
        rebuild(shards, ec);
        detail::throwIf(ec, "zandi::StripePlan::rebuild");
    }
    void rebuild(span<const span<std::uint8_t>> shards, std::error_code& ec) const {
        ec.clear();
        if (!valid()) {
            ec = make_error_code(Status::nullPointer);
            return;
        }
        std::vector<std::uint8_t*> p;
        std::uint64_t length = 0;
        if (!detail::shardPointers(shards, static_cast<std::size_t>(n_), p, length, ec)) return;
        detail::failed(zansStripeRebuild_8u(p.data(), length, record()), ec);
    }

    const StripePlan_8u* record() const noexcept { return detail::record<const StripePlan_8u>(block_); }

private:
    friend class StripeCodec;
    StripePlan() = default;

    detail::Block block_;
    int n_ = 0;
};

inline StripePlan StripeCodec::plan(span<const int> erased, span<const int> rebuild) const {
    std::error_code ec;
    StripePlan p = plan(erased, rebuild, ec);
    detail::throwIf(ec, "zandi::StripeCodec::plan");
    return p;
}

inline StripePlan StripeCodec::plan(span<const int> erased, span<const int> rebuild, std::error_code& ec) const {
    ec.clear();
    StripePlan p;
    if (!valid()) {
        ec = make_error_code(Status::nullPointer);
        return p;
    }
    const std::vector<std::int32_t> e = detail::indexList(erased), r = detail::indexList(rebuild);
    const bool subset = !rebuild.empty();
    // Sized for the rows it will hold; the pattern itself is checked by Init.
    const std::int32_t rows = static_cast<std::int32_t>(subset ? r.size() : e.size());
    std::int32_t size = 0;
    if (detail::failed(zansStripePlanGetSize_8u(shardCount(), dataShardCount(), rows, &size), ec)) {
        ec = make_error_code(Status::badArgument);
        return p;
    }
    detail::Block block = detail::allocate(size);
    if (detail::failed(zansStripePlanInit_8u(e.empty() ? nullptr : e.data(), static_cast<std::int32_t>(e.size()),
                                             subset ? r.data() : nullptr, static_cast<std::int32_t>(r.size()),
                                             context(), detail::record<StripePlan_8u>(block)),
                       ec))
        return p;
    p.block_ = std::move(block);
    p.n_ = shardCount();
    return p;
}

inline void StripeCodec::rebuild(span<const span<std::uint8_t>> shards, span<const int> erased,
                                 span<const int> rebuild, std::error_code& ec) const {
    StripePlan p = plan(erased, rebuild, ec);
    if (ec) return;
    p.rebuild(shards, ec);
}

}  // namespace zandi

#endif  // ZANDI_STRIPE_HPP
