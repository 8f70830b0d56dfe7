// SPDX-License-Identifier: Apache-2.0 OR MIT
// One group of the container in memory: its symbol stream (format.hpp) and
// the encoding of its parity, spread over the threads of a pool (input of
// unknown length, and codes the stripe codec does not take; the repair is
// column_window.hpp's).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "codeword_codec.hpp"
#include "format.hpp"
#include "pool.hpp"
#include "zandi_stripe.hpp"

namespace zanrs {

// Per-thread codecs of one code. Codes the stripe codec takes (root step 1,
// conventional basis) also get it, shared by every thread, and a work
// buffer per thread for its verify and correct.
class CodecSet {
public:
    CodecSet(const CodeSpec& code, unsigned threads);
    CodewordCodec& operator[](unsigned worker) { return *codecs_[worker]; }
    const zandi::StripeCodec* stripe() const { return stripe_ ? &*stripe_ : nullptr; }
    std::uint8_t* stripeBuffer(unsigned worker) { return stripeBuffers_[worker].data(); }

private:
    std::vector<std::unique_ptr<CodewordCodec>> codecs_;
    std::optional<zandi::StripeCodec> stripe_;
    std::vector<std::vector<std::uint8_t>> stripeBuffers_;
};

// The symbols of one group: positions 0 .. d*n - 1 (see format.hpp).
class GroupStream {
public:
    GroupStream(const Layout& layout, const Layout::Group& group, std::vector<std::uint8_t>& storage);

    const Layout::Group& group() const { return group_; }
    const UnitKey& unitKey() const { return key_; }
    int codewords() const { return d_; }
    std::uint8_t* symbols() { return s_; }
    // Where the message region's data units and the parity region begin.
    std::uint8_t* dataUnit(std::uint64_t j) { return s_ + j * kUnitSize; }
    std::uint8_t* paritySegment(std::uint64_t j) { return s_ + parityStart_ + j * kPayloadSize; }
    std::uint64_t parityStart() const { return parityStart_; }
    std::uint64_t size() const { return size_; }
    // File unit number of the group's data unit j / parity unit j.
    std::uint64_t dataFileUnit(std::uint64_t j) const { return Layout::fileUnit(group_.firstUnit + j); }
    std::uint64_t parityFileUnit(std::uint64_t j) const {
        return Layout::fileUnit(group_.firstUnit + group_.dataUnits + j);
    }

    // Encoding: fills the data units from `data` (group().dataBytes bytes)
    // with their checks, then the parity positions.
    void fillData(const std::uint8_t* data, WorkerPool& pool);
    void encodeParity(WorkerPool& pool, CodecSet& codecs);
    // Writes parity unit j (512 bytes, check included) to `unit`.
    void sealParityUnit(std::uint64_t j, std::uint8_t* unit);
    // Every parity unit, sealed, to `units` (parity units * 512 bytes).
    void sealParityUnits(std::uint8_t* units, WorkerPool& pool);

private:
    void encodeByCodeword(WorkerPool& pool, CodecSet& codecs);
    Layout::Group group_;
    UnitKey key_;
    int n_, k_, d_;
    std::uint64_t dataEnd_;      // 512 * data units
    std::uint64_t parityStart_;  // d * k
    std::uint64_t size_;         // parity start + parity units * 508
    std::uint8_t* s_;
};

}  // namespace zanrs
