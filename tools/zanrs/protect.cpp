// SPDX-License-Identifier: Apache-2.0 OR MIT
// protect(): the writing side of the engine.
#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <stdexcept>

#include "codeword_codec.hpp"
#include "container_writer.hpp"
#include "data_hash.hpp"
#include "engine.hpp"
#include "group_codec.hpp"
#include "large_buffer.hpp"
#include "identity.hpp"
#include "pool.hpp"
#include "streamed_encode.hpp"

namespace zanrs {
namespace {

// One group encoded: its data units (in the stream), parity units, leaves.
struct EncodedGroup {
    Layout::Group group{};
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> parityUnits;
    std::vector<Digest> leaves;
};

void encodeGroup(const Layout& layout, const Layout::Group& group, const std::uint8_t* data, HashKind hashKind,
                 WorkerPool& pool, CodecSet& codecs, EncodedGroup& e) {
    e.group = group;
    GroupStream stream(layout, group, e.stream);
    hashLeaves(hashKind, data, group.dataBytes, pool, e.leaves);
    stream.fillData(data, pool);
    stream.encodeParity(pool, codecs);
    reserveLarge(e.parityUnits, static_cast<std::size_t>(group.parityUnits * kUnitSize));
    e.parityUnits.resize(static_cast<std::size_t>(group.parityUnits * kUnitSize));
    stream.sealParityUnits(e.parityUnits.data(), pool);
}

void writeGroup(ContainerWriter& writer, const EncodedGroup& e) {
    writer.writeUnits(e.stream.data(), e.group.dataUnits);
    writer.writeUnits(e.parityUnits.data(), e.group.parityUnits);
    writer.flush();
}

}  // namespace

ProtectSummary protect(Source& in, std::optional<std::uint64_t> length, Sink& out, const ProtectOptions& options,
                       const Progress& progress) {
    const CodeSpec& code = options.code;
    std::string why = checkCode(code);
    // A known length fixes every group's shape before its data arrive:
    // groups are then encoded as their data stream in, holding only the
    // parity and a batch of data shards. Otherwise a group is encoded once
    // the data after it show whether it is the last (which takes the rest).
    const bool streamed = length.has_value() && streamsGroups(code) && why.empty();
    const int depth = options.depth == 0 ? defaultDepth(code, streamed) : options.depth;
    const std::uint64_t memory = options.memory != 0 ? options.memory : kDefaultMemory;
    if (why.empty()) why = checkDepth(code, depth);
    if (why.empty() && !streamed && memoryForDepth(code, depth, false) > std::max(memory, kDefaultMemory))
        why = "groups of " + std::to_string(depth) + " data units are encoded whole when the input's length is not "
              "known (or with this code), which takes more than " + std::to_string(std::max(memory, kDefaultMemory) >> 20) +
              " MiB";
    if (why.empty() && length && *length > kMaxDataLength) why = "the data is too long";
    if (why.empty() && options.formatVersion != kFormatVersion && options.formatVersion != 2)
        why = "format version " + std::to_string(options.formatVersion) + " cannot be written";
    if (!why.empty()) throw std::invalid_argument(why);

    WorkerPool pool(options.threads);
    CodecSet codecs(code, pool.size());
    HeaderCopy base;
    base.version = options.formatVersion;
    const Identity identity = options.identity ? *options.identity : newIdentity();
    if (base.version >= 3) base.identity = identity;
    const UnitKey key = UnitKey::of(base);
    base.code = code;
    base.depth = depth;
    base.dataLength = length;
    base.hashKind = base.version >= 3 ? options.hashKind.value_or(HashKind::xxh3Leaves) : HashKind::blake2bLeaves;
    // A few writers fill the page cache side by side; more gain nothing.
    ContainerWriter writer(out, base, std::min(4u, pool.size()));
    if (length) out.preallocate(Layout(code, depth, *length, key).fileSize());
    DataHashRoot root(base.hashKind);
    ProtectSummary summary;
    summary.identity = identity;
    summary.code = code;
    summary.depth = depth;
    summary.hashKind = base.hashKind;
    if (streamed && codecs.stripe() != nullptr) {
        const Layout layout(code, depth, *length, key);
        StreamedEncodeLimits limits;
        limits.memory = memory;
        limits.batchShards = options.batchShards;
        writer.know(*length, std::nullopt);
        encodeStreamed(in, layout, base.hashKind, *codecs.stripe(), limits, pool, writer, root, progress);
        summary.dataLength = *length;
        summary.dataHash = root.finish(*length);
        writer.know(*length, summary.dataHash);
        summary.fileSize = writer.finish();
        if (progress) progress(*length, *length);
        return summary;
    }

    // Three stages overlap: the next chunk of input is read on one thread,
    // the group is encoded on the pool, and the group before it is written
    // on another thread, each from buffers of its own, so no data is copied
    // between them. A group is written once more than two groups of data
    // follow it, so the last group, which takes the rest, is known when it
    // is made.
    const std::uint64_t groupData = static_cast<std::uint64_t>(depth) * kPayloadSize;
    std::deque<std::vector<std::uint8_t>> ready;  // chunks of groupData bytes read, the first is group g's
    std::vector<std::vector<std::uint8_t>> spare;
    std::uint64_t readBytes = 0;
    bool ended = false;
    auto startRead = [&]() {
        std::vector<std::uint8_t> buffer;
        if (!spare.empty()) {
            buffer = std::move(spare.back());
            spare.pop_back();
        }
        return std::async(std::launch::async, [&in, groupData, buffer = std::move(buffer)]() mutable {
            reserveLarge(buffer, static_cast<std::size_t>(groupData));
            buffer.resize(static_cast<std::size_t>(groupData));
            buffer.resize(readFully(in, buffer.data(), buffer.size()));
            return std::move(buffer);
        });
    };
    std::future<std::vector<std::uint8_t>> reading = startRead();
    auto take = [&]() {
        std::vector<std::uint8_t> chunk = reading.get();
        readBytes += chunk.size();
        if (length && readBytes > *length) throw IoError("the input grew while being read");
        ended = chunk.size() < groupData;
        if (!ended) reading = startRead();
        if (!chunk.empty()) ready.push_back(std::move(chunk));
    };
    EncodedGroup encoded[2];
    std::future<void> writing;
    std::uint64_t g = 0;
    for (;;) {
        while (!ended && ready.size() < 3) take();
        if (ready.size() < 3) break;
        // Group g is a whole one: a layout of g + 3 whole groups shows where.
        const Layout whole(code, depth, (g + 3) * groupData, key);
        EncodedGroup& e = encoded[g % 2];
        encodeGroup(whole, whole.group(g), ready.front().data(), base.hashKind, pool, codecs, e);
        root.absorb(e.leaves);
        if (writing.valid()) writing.get();
        writing = std::async(std::launch::async, [&writer, &e] { writeGroup(writer, e); });
        spare.push_back(std::move(ready.front()));
        ready.pop_front();
        ++g;
        if (progress) progress(g * groupData, length.value_or(0));
    }
    if (writing.valid()) writing.get();
    if (reading.valid()) reading.get();
    const std::uint64_t consumed = g * groupData;
    const std::uint64_t total = readBytes;
    if (length && total != *length) throw IoError("the input shrank while being read");
    if (total > kMaxDataLength) throw IoError("the input is too long");
    // The rest, at most two groups and a byte, in one piece.
    std::vector<std::uint8_t> pending;
    reserveLarge(pending, static_cast<std::size_t>(total - consumed));
    for (const std::vector<std::uint8_t>& chunk : ready) pending.insert(pending.end(), chunk.begin(), chunk.end());
    ready.clear();
    spare.clear();

    const Layout layout(code, depth, total, key);
    std::vector<EncodedGroup> last(static_cast<std::size_t>(layout.groups() - g));
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < last.size(); ++i) {
        const Layout::Group group = layout.group(g + i);
        encodeGroup(layout, group, pending.data() + at, base.hashKind, pool, codecs, last[i]);
        root.absorb(last[i].leaves);
        at += group.dataBytes;
    }
    summary.dataLength = total;
    summary.dataHash = root.finish(total);
    writer.know(total, summary.dataHash);
    for (const EncodedGroup& e : last) writeGroup(writer, e);
    summary.fileSize = writer.finish();
    if (progress) progress(total, total);
    return summary;
}

std::vector<std::uint8_t> protectBuffer(zandi::span<const std::uint8_t> data, const ProtectOptions& options) {
    MemorySource in(data);
    MemorySink out;
    protect(in, data.size(), out, options);
    return std::move(out.bytes());
}

}  // namespace zanrs
