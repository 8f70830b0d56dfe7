// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "group_codec.hpp"
#include "large_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "little_endian.hpp"

namespace zanrs {
namespace {

// Codewords handled together: their symbols are gathered row by row into a
// small tile (contiguous runs of the stream), so the stride-d walk of each
// codeword stays in the first-level cache.
constexpr int kBatch = 64;
// Units checked or sealed per task.
constexpr std::uint64_t kUnitsPerTask = 256;
// Columns of a group encoded per task at least.
constexpr std::uint64_t kMinColumns = 2048;

std::uint64_t tasksFor(std::uint64_t items, std::uint64_t per) { return (items + per - 1) / per; }


}  // namespace

CodecSet::CodecSet(const CodeSpec& code, unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) codecs_.push_back(makeCodec(code));
    if (code.rootStep != 1 || code.basis != Basis::conventional) return;
    stripe_.emplace(zandi::Code(zandi::Field(code.polynomial), code.n, code.k,
                                zandi::FirstRootExponent{code.firstRootExponent}));
    std::int32_t size = 0;
    if (zansStripeGetBufferSize_8u(stripe_->context(), &size) != StatusOk) {
        stripe_.reset();
        return;
    }
    stripeBuffers_.assign(threads, std::vector<std::uint8_t>(static_cast<std::size_t>(size)));
}

GroupStream::GroupStream(const Layout& layout, const Layout::Group& group, std::vector<std::uint8_t>& storage)
    : group_(group), key_(layout.unitKey()), n_(layout.code().n), k_(layout.code().k), d_(group.codewords) {
    dataEnd_ = group.dataUnits * kUnitSize;
    parityStart_ = static_cast<std::uint64_t>(d_) * static_cast<std::uint64_t>(k_);
    size_ = parityStart_ + group.parityUnits * kPayloadSize;
    if (storage.size() < size_) {
        reserveLarge(storage, static_cast<std::size_t>(size_));
        storage.resize(static_cast<std::size_t>(size_));
    }
    s_ = storage.data();
}

void GroupStream::fillData(const std::uint8_t* data, WorkerPool& pool) {
    const std::uint64_t units = group_.dataUnits;
    pool.run(static_cast<std::size_t>(tasksFor(units, kUnitsPerTask)), [&](std::size_t t, unsigned) {
        const std::uint64_t begin = t * kUnitsPerTask;
        const std::uint64_t end = std::min<std::uint64_t>(units, begin + kUnitsPerTask);
        std::uint64_t numbers[kUnitsPerTask];
        const std::uint8_t* payloads[kUnitsPerTask];
        std::uint32_t checks[kUnitsPerTask];
        for (std::uint64_t j = begin; j < end; ++j) {
            std::uint8_t* unit = dataUnit(j);
            const std::uint64_t at = j * kPayloadSize;
            const std::uint64_t take = std::min<std::uint64_t>(kPayloadSize, group_.dataBytes - at);
            std::memcpy(unit, data + at, static_cast<std::size_t>(take));
            std::memset(unit + take, 0, static_cast<std::size_t>(kPayloadSize - take));
            numbers[j - begin] = dataFileUnit(j);
            payloads[j - begin] = unit;
        }
        const std::size_t count = static_cast<std::size_t>(end - begin);
        unitChecks(key_, numbers, count, Role::data, payloads, checks);
        for (std::size_t i = 0; i < count; ++i) put32(dataUnit(begin + i) + kPayloadSize, checks[i]);
    });
    std::memset(s_ + dataEnd_, 0, static_cast<std::size_t>(parityStart_ - dataEnd_));
    std::memset(s_ + parityStart_, 0, static_cast<std::size_t>(size_ - parityStart_));
}

void GroupStream::encodeParity(WorkerPool& pool, CodecSet& codecs) {
    const zandi::StripeCodec* stripe = codecs.stripe();
    if (stripe == nullptr) return encodeByCodeword(pool, codecs);
    // The stream is already a stripe: shard s is positions s*d .. s*d + d - 1,
    // so each thread encodes a range of columns in place.
    const std::uint64_t d = static_cast<std::uint64_t>(d_);
    const std::uint64_t tasks = std::max<std::uint64_t>(1, std::min<std::uint64_t>(2 * pool.size(), d / kMinColumns));
    const std::uint64_t per = (tasks == 0 ? d : (d + tasks - 1) / tasks + 63) / 64 * 64;
    pool.run(static_cast<std::size_t>(tasksFor(d, per)), [&](std::size_t t, unsigned) {
        const std::uint64_t c0 = t * per;
        const std::uint64_t width = std::min<std::uint64_t>(per, d - c0);
        const std::uint8_t* data[255];
        std::uint8_t* parity[255];
        for (int s = 0; s < k_; ++s) data[s] = s_ + static_cast<std::uint64_t>(s) * d + c0;
        for (int s = k_; s < n_; ++s) parity[s - k_] = s_ + static_cast<std::uint64_t>(s) * d + c0;
        if (zansStripeEncode_8u(data, parity, width, stripe->context()) != StatusOk)
            throw std::logic_error("the stripe encoder refused a group");
    });
}

void GroupStream::encodeByCodeword(WorkerPool& pool, CodecSet& codecs) {
    const std::size_t n = static_cast<std::size_t>(n_), k = static_cast<std::size_t>(k_);
    const std::size_t d = static_cast<std::size_t>(d_);
    pool.run(static_cast<std::size_t>(tasksFor(d, kBatch)), [&](std::size_t t, unsigned worker) {
        const std::size_t c0 = t * kBatch;
        const std::size_t width = std::min<std::size_t>(kBatch, d - c0);
        std::uint8_t tile[255 * kBatch];
        std::uint8_t message[255], codeword[255];
        for (std::size_t s = 0; s < k; ++s) std::memcpy(tile + s * kBatch, s_ + s * d + c0, width);
        for (std::size_t j = 0; j < width; ++j) {
            for (std::size_t s = 0; s < k; ++s) message[s] = tile[s * kBatch + j];
            codecs[worker].encode(zandi::span<const std::uint8_t>(message, k), zandi::span<std::uint8_t>(codeword, n));
            for (std::size_t s = k; s < n; ++s) tile[s * kBatch + j] = codeword[s];
        }
        for (std::size_t s = k; s < n; ++s) std::memcpy(s_ + s * d + c0, tile + s * kBatch, width);
    });
}

void GroupStream::sealParityUnit(std::uint64_t j, std::uint8_t* unit) {
    std::memcpy(unit, paritySegment(j), kPayloadSize);
    sealUnit(key_, parityFileUnit(j), Role::parity, unit);
}

void GroupStream::sealParityUnits(std::uint8_t* units, WorkerPool& pool) {
    const std::uint64_t count = group_.parityUnits;
    pool.run(static_cast<std::size_t>(tasksFor(count, kUnitsPerTask)), [&](std::size_t t, unsigned) {
        const std::uint64_t begin = t * kUnitsPerTask;
        const std::uint64_t end = std::min<std::uint64_t>(count, begin + kUnitsPerTask);
        std::uint64_t numbers[kUnitsPerTask];
        const std::uint8_t* payloads[kUnitsPerTask];
        std::uint32_t checks[kUnitsPerTask];
        for (std::uint64_t j = begin; j < end; ++j) {
            std::memcpy(units + j * kUnitSize, paritySegment(j), kPayloadSize);
            numbers[j - begin] = parityFileUnit(j);
            payloads[j - begin] = units + j * kUnitSize;
        }
        const std::size_t n = static_cast<std::size_t>(end - begin);
        unitChecks(key_, numbers, n, Role::parity, payloads, checks);
        for (std::size_t i = 0; i < n; ++i) put32(units + (begin + i) * kUnitSize + kPayloadSize, checks[i]);
    });
}

}  // namespace zanrs
