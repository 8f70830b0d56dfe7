// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "streamed_encode.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <stdexcept>
#include <vector>

#include "large_buffer.hpp"
#include "little_endian.hpp"

namespace zanrs {
namespace {

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

constexpr std::uint64_t kUnitsPerTask = 256;
constexpr std::uint64_t kMinColumns = 2048;
constexpr std::uint64_t kParityChunk = 4096;  // parity units sealed and written at once

// The input as pieces of kEncodePiece bytes of a group's data (the last of
// a group shorter), read one ahead on another thread; each piece's leaves
// are hashed as it arrives, so no leaf is ever split.
class PieceReader {
public:
    PieceReader(Source& in, const Layout& layout) : in_(in), layout_(layout) { next(); }
    ~PieceReader() {
        if (reading_.valid()) reading_.wait();
    }

    struct Piece {
        std::uint64_t offset = 0;  // in its group's data
        std::vector<std::uint8_t> bytes;
        std::uint64_t end() const { return offset + bytes.size(); }
    };

    // The next piece of group g (pieces come in order).
    Piece take(std::uint64_t g) {
        Piece p;
        p.bytes = reading_.get();
        p.offset = offset_;
        if (g != group_) throw std::logic_error("pieces taken out of order");
        const std::uint64_t want = plannedSize();
        if (p.bytes.size() != want) throw IoError("the input shrank while being read");
        offset_ += want;
        if (offset_ == layout_.group(group_).dataBytes) {
            offset_ = 0;
            ++group_;
        }
        next();
        return p;
    }

    void recycle(std::vector<std::uint8_t>&& buffer) { spare_.push_back(std::move(buffer)); }

    // After the last piece: nothing more may be there.
    void expectEnd() {
        std::uint8_t byte;
        if (reading_.valid()) reading_.wait();
        if (in_.read(&byte, 1) != 0) throw IoError("the input grew while being read");
    }

private:
    std::uint64_t plannedSize() const {
        if (group_ >= layout_.groups()) return 0;
        return std::min(kEncodePiece, layout_.group(group_).dataBytes - offset_);
    }
    void next() {
        const std::uint64_t size = plannedSize();
        if (size == 0) return;
        std::vector<std::uint8_t> buffer;
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
        reading_ = std::async(std::launch::async, [this, size, buffer = std::move(buffer)]() mutable {
            reserveLarge(buffer, static_cast<std::size_t>(size));
            buffer.resize(static_cast<std::size_t>(size));
            buffer.resize(readFully(in_, buffer.data(), buffer.size()));
            return std::move(buffer);
        });
    }

    Source& in_;
    const Layout& layout_;
    std::uint64_t group_ = 0, offset_ = 0;
    std::future<std::vector<std::uint8_t>> reading_;
    std::vector<std::vector<std::uint8_t>> spare_;
};

}  // namespace

int batchShardsFor(const CodeSpec& code, std::uint64_t codewords, std::uint64_t memory, int buffers) {
    const std::uint64_t parity = static_cast<std::uint64_t>(code.parity()) * codewords;
    const std::uint64_t taken = parity + kEncodeOverhead;
    const std::uint64_t room = memory > taken ? memory - taken : 0;
    const std::uint64_t fits = room / (static_cast<std::uint64_t>(buffers) * (codewords + 2 * kUnitSize));
    // Each batch passes once over the parity (read and written), and every
    // byte of a batch is memory touched for the first time, which costs
    // about eight bytes streamed here: the sum is least near
    // sqrt(2 k (n - k) / 8) shards a batch, whatever d.
    const double balance = std::sqrt(2.0 * code.k * code.parity() / 8.0);
    const std::uint64_t shards = std::min(fits, static_cast<std::uint64_t>(balance) + 1);
    return static_cast<int>(std::clamp<std::uint64_t>(shards, 1, static_cast<std::uint64_t>(code.k)));
}

void encodeStreamed(Source& in, const Layout& layout, HashKind kind, const zandi::StripeCodec& stripe,
                    const StreamedEncodeLimits& limits, WorkerPool& pool, ContainerWriter& writer,
                    DataHashRoot& root, const Progress& progress) {
    const CodeSpec& code = layout.code();
    const UnitKey& key = layout.unitKey();
    const std::uint64_t n = static_cast<std::uint64_t>(code.n), k = static_cast<std::uint64_t>(code.k);
    PieceReader reader(in, layout);
    std::vector<std::uint8_t> parity, sealed;
    // Two batch buffers let one batch be written while the next is encoded;
    // one thread gains nothing by it, so it takes one buffer.
    const int buffers = pool.size() > 1 ? 2 : 1;
    std::vector<std::uint8_t> batches[2];
    std::future<void> writing;
    std::vector<Digest> leaves, pieceLeaves;
    std::uint64_t batchIndex = 0;

    for (std::uint64_t g = 0; g < layout.groups(); ++g) {
        const Layout::Group group = layout.group(g);
        const std::uint64_t d = static_cast<std::uint64_t>(group.codewords);
        const std::uint64_t units = group.dataUnits;
        const std::uint64_t dataShards = ceilDiv(units * kUnitSize, d);
        const std::uint64_t perBatch = static_cast<std::uint64_t>(
            limits.batchShards > 0 ? std::min(limits.batchShards, code.k) : batchShardsFor(code, d, limits.memory, buffers));
        // A group's buffers are made for it: those of the group before
        // (the last group may be twice as deep) are let go first, so two
        // never live at once.
        const std::uint64_t batchRoom = perBatch * d + 2 * kUnitSize;
        for (std::vector<std::uint8_t>& b : batches)
            if (b.capacity() != batchRoom) std::vector<std::uint8_t>().swap(b);
        if (parity.size() != (n - k) * d) {
            std::vector<std::uint8_t>().swap(parity);
            reserveLarge(parity, static_cast<std::size_t>((n - k) * d));
            parity.resize(static_cast<std::size_t>((n - k) * d));
        }
        leaves.clear();
        std::deque<PieceReader::Piece> pieces;
        std::uint64_t filled = 0;  // data units of the group sealed so far
        const std::uint8_t* previous = nullptr;
        std::uint64_t previousFirst = 0;

        // Copies data bytes [at, at + size) of the group from the pieces.
        auto copyData = [&](std::uint64_t at, std::uint8_t* to, std::uint64_t size) {
            for (const PieceReader::Piece& p : pieces) {
                if (size == 0) return;
                if (at >= p.end() || at < p.offset) continue;
                const std::uint64_t take = std::min(size, p.end() - at);
                std::memcpy(to, p.bytes.data() + (at - p.offset), static_cast<std::size_t>(take));
                to += take;
                at += take;
                size -= take;
            }
        };

        for (std::uint64_t s0 = 0; s0 < dataShards; s0 += perBatch, ++batchIndex) {
            const std::uint64_t s1 = std::min(s0 + perBatch, dataShards);
            const std::uint64_t first = s0 * d / kUnitSize;                        // holds shard s0's first symbol
            const std::uint64_t end = std::min(units, ceilDiv(s1 * d, kUnitSize));  // one past shard s1 - 1's last
            const std::uint64_t span = std::max((end - first) * kUnitSize, s1 * d - first * kUnitSize);
            if (buffers == 1 && writing.valid()) writing.get();
            std::vector<std::uint8_t>& batch = batches[batchIndex % static_cast<std::uint64_t>(buffers)];
            if (batch.size() < span) {
                // Room for the widest batch of the group at once (a batch
                // starts up to a unit before its first shard and ends up to
                // one after its last), so the buffer is never moved with
                // another beside it.
                reserveLarge(batch, static_cast<std::size_t>(batchRoom));
                batch.resize(static_cast<std::size_t>(span));
            }
            std::uint8_t* base = batch.data();
            // The unit a shard boundary cuts was sealed with the batch before.
            if (first < filled)
                std::memmove(base, previous + (first - previousFirst) * kUnitSize, kUnitSize);
            while (filled < end) {
                // The units whose bytes have all arrived.
                const std::uint64_t have = pieces.empty() ? 0 : pieces.back().end();
                const std::uint64_t ready =
                    have >= group.dataBytes ? end : std::min(end, have / kPayloadSize);
                if (ready <= filled) {
                    pieces.push_back(reader.take(g));
                    const PieceReader::Piece& p = pieces.back();
                    hashLeaves(kind, p.bytes.data(), p.bytes.size(), pool, pieceLeaves);
                    leaves.insert(leaves.end(), pieceLeaves.begin(), pieceLeaves.end());
                    continue;
                }
                const std::uint64_t from = filled;
                pool.run(static_cast<std::size_t>(ceilDiv(ready - from, kUnitsPerTask)), [&](std::size_t t, unsigned) {
                    const std::uint64_t u0 = from + t * kUnitsPerTask;
                    const std::uint64_t u1 = std::min(ready, u0 + kUnitsPerTask);
                    std::uint64_t numbers[kUnitsPerTask] = {};
                    const std::uint8_t* payloads[kUnitsPerTask] = {};
                    std::uint32_t checks[kUnitsPerTask];
                    for (std::uint64_t j = u0; j < u1; ++j) {
                        std::uint8_t* unit = base + (j - first) * kUnitSize;
                        const std::uint64_t at = j * kPayloadSize;
                        const std::uint64_t take = std::min<std::uint64_t>(kPayloadSize, group.dataBytes - at);
                        copyData(at, unit, take);
                        std::memset(unit + take, 0, static_cast<std::size_t>(kPayloadSize - take));
                        numbers[j - u0] = Layout::fileUnit(group.firstUnit + j);
                        payloads[j - u0] = unit;
                    }
                    unitChecks(key, numbers, static_cast<std::size_t>(u1 - u0), Role::data, payloads, checks);
                    for (std::uint64_t j = u0; j < u1; ++j)
                        put32(base + (j - first) * kUnitSize + kPayloadSize, checks[j - u0]);
                });
                filled = ready;
                // Pieces wholly before the next unit to fill are done with.
                while (!pieces.empty() && pieces.front().end() <= filled * kPayloadSize &&
                       pieces.front().end() < group.dataBytes) {
                    reader.recycle(std::move(pieces.front().bytes));
                    pieces.pop_front();
                }
            }
            // Positions past the data units are zeros (not stored).
            std::memset(base + (end - first) * kUnitSize, 0, static_cast<std::size_t>(span - (end - first) * kUnitSize));

            const std::uint64_t tasks =
                std::max<std::uint64_t>(1, std::min<std::uint64_t>(2 * pool.size(), d / kMinColumns));
            const std::uint64_t per = ((d + tasks - 1) / tasks + 63) / 64 * 64;
            const bool accumulate = s0 > 0;
            pool.run(static_cast<std::size_t>(ceilDiv(d, per)), [&](std::size_t t, unsigned) {
                const std::uint64_t c0 = t * per;
                const std::uint64_t width = std::min(per, d - c0);
                const std::uint8_t* data[255];
                std::uint8_t* out[255];
                for (std::uint64_t s = s0; s < s1; ++s) data[s - s0] = base + s * d - first * kUnitSize + c0;
                for (std::uint64_t r = 0; r < n - k; ++r) out[r] = parity.data() + r * d + c0;
                if (zansStripeEncodePart_8u(static_cast<std::int32_t>(s0), static_cast<std::int32_t>(s1 - s0), data,
                                            out, width, accumulate ? 1 : 0, stripe.context()) != StatusOk)
                    throw std::logic_error("the stripe encoder refused a batch");
            });

            // Written here: the units that start in these shards.
            const std::uint64_t writeFrom = ceilDiv(s0 * d, kUnitSize);
            const std::uint64_t writeTo = s1 == dataShards ? units : std::min(units, ceilDiv(s1 * d, kUnitSize));
            if (writing.valid()) writing.get();
            if (writeTo > writeFrom) {
                const std::uint8_t* at = base + (writeFrom - first) * kUnitSize;
                const std::uint64_t count = writeTo - writeFrom;
                writing = std::async(std::launch::async, [&writer, at, count] {
                    writer.writeUnits(at, count);
                    writer.flush();
                });
            }
            previous = base;
            previousFirst = first;
            if (progress) progress(group.dataOffset + std::min(group.dataBytes, filled * kPayloadSize), layout.dataLength());
        }
        if (writing.valid()) writing.get();
        for (PieceReader::Piece& p : pieces) reader.recycle(std::move(p.bytes));
        root.absorb(leaves);

        // The parity units, a chunk at a time: parity unit j holds parity
        // positions j*508 .. j*508 + 507 (zeros past the last).
        const std::uint64_t parityBytes = (n - k) * d;
        if (sealed.size() < kParityChunk * kUnitSize) sealed.resize(static_cast<std::size_t>(kParityChunk * kUnitSize));
        for (std::uint64_t j0 = 0; j0 < group.parityUnits; j0 += kParityChunk) {
            const std::uint64_t count = std::min(kParityChunk, group.parityUnits - j0);
            pool.run(static_cast<std::size_t>(ceilDiv(count, kUnitsPerTask)), [&](std::size_t t, unsigned) {
                const std::uint64_t a = t * kUnitsPerTask, b = std::min(count, a + kUnitsPerTask);
                std::uint64_t numbers[kUnitsPerTask] = {};
                const std::uint8_t* payloads[kUnitsPerTask] = {};
                std::uint32_t checks[kUnitsPerTask];
                for (std::uint64_t i = a; i < b; ++i) {
                    std::uint8_t* unit = sealed.data() + i * kUnitSize;
                    const std::uint64_t at = (j0 + i) * kPayloadSize;
                    const std::uint64_t take = at < parityBytes ? std::min<std::uint64_t>(kPayloadSize, parityBytes - at) : 0;
                    if (take > 0) std::memcpy(unit, parity.data() + at, static_cast<std::size_t>(take));
                    std::memset(unit + take, 0, static_cast<std::size_t>(kPayloadSize - take));
                    numbers[i - a] = Layout::fileUnit(group.firstUnit + units + j0 + i);
                    payloads[i - a] = unit;
                }
                unitChecks(key, numbers, static_cast<std::size_t>(b - a), Role::parity, payloads, checks);
                for (std::uint64_t i = a; i < b; ++i) put32(sealed.data() + i * kUnitSize + kPayloadSize, checks[i - a]);
            });
            writer.writeUnits(sealed.data(), count);
            writer.flush();
        }
    }
    reader.expectEnd();
}

}  // namespace zanrs
