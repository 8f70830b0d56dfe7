// SPDX-License-Identifier: Apache-2.0 OR MIT
// repair(): the reading side of the engine.
#include <algorithm>
#include <cstring>
#include <future>
#include <optional>
#include <stdexcept>

#include "async_sink.hpp"
#include "codeword_codec.hpp"
#include "container_reader.hpp"
#include "data_hash.hpp"
#include "engine.hpp"
#include "group_codec.hpp"
#include "legacy/legacy.hpp"
#include "pool.hpp"

namespace zanrs {
namespace {

void addRange(std::vector<Range>& ranges, std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return;
    if (!ranges.empty() && ranges.back().offset + ranges.back().length == offset)
        ranges.back().length += length;
    else
        ranges.push_back({offset, length});
}

void fillReportCode(RepairReport& report, const HeaderCopy& copy, std::uint64_t size) {
    report.formatVersion = copy.version;
    report.identity = copy.identity;
    report.code = copy.code;
    report.depth = copy.depth;
    report.dataLength = *copy.dataLength;
    report.fileSize = size;
}

// The units of one group as read, checked and realigned, then repaired.
class GroupRepair {
public:
    GroupRepair(const Layout& layout, const Layout::Group& group, WorkerPool& pool, CodecSet& codecs,
                std::vector<std::uint8_t>& streamStorage)
        : layout_(layout), group_(group), key_(layout.unitKey()), pool_(pool), codecs_(codecs),
          streamStorage_(streamStorage) {}

    // Marks the units that check; parity units' checks are kept for later.
    void check(const std::vector<std::uint8_t>& units, const std::vector<std::uint8_t>& present) {
        sound_.assign(static_cast<std::size_t>(group_.units()), 0);
        parityChecks_.assign(static_cast<std::size_t>(group_.parityUnits), -1);
        // Four units' checks at a time, in runs of one role.
        constexpr std::uint64_t per = 256;
        const std::uint64_t count = group_.units();
        pool_.run(static_cast<std::size_t>((count + per - 1) / per), [&](std::size_t t, unsigned) {
            std::uint64_t u = t * per;
            const std::uint64_t end = std::min<std::uint64_t>(count, u + per);
            std::uint64_t numbers[per];
            const std::uint8_t* payloads[per];
            std::uint32_t checks[per];
            while (u < end) {
                const Role role = u < group_.dataUnits ? Role::data : Role::parity;
                const std::uint64_t stop = role == Role::data ? std::min(end, group_.dataUnits) : end;
                for (std::uint64_t v = u; v < stop; ++v) {
                    numbers[v - u] = Layout::fileUnit(group_.firstUnit + v);
                    payloads[v - u] = &units[v * kUnitSize];
                }
                unitChecks(key_, numbers, static_cast<std::size_t>(stop - u), role, payloads, checks);
                for (std::uint64_t v = u; v < stop; ++v) {
                    const std::uint32_t check = checks[v - u];
                    if (!present[v] || !unitSoundWith(check, &units[v * kUnitSize])) continue;
                    sound_[v] = 1;
                    if (role == Role::parity) parityChecks_[v - group_.dataUnits] = check;
                }
                u = stop;
            }
        });
    }

    // A unit that fails where its segment puts it may lie after an insertion
    // or deletion within the segment: it is looked for where the next
    // segment puts it too.
    void realign(std::vector<std::uint8_t>& units, RandomSource& in, std::uint64_t size, const Alignment& alignment) {
        for (std::size_t u = 0; u < sound_.size(); ++u) {
            if (sound_[u]) continue;
            const std::uint64_t fileUnit = Layout::fileUnit(group_.firstUnit + u);
            const std::int64_t other = alignment.nextShift(fileUnit);
            if (other == alignment.shift(fileUnit)) continue;
            UnitBytes moved{};
            const std::int64_t at = static_cast<std::int64_t>(fileUnit * kUnitSize) + other;
            if (readUnitsAt(in, size, at, moved.data(), moved.size()) != moved.size()) continue;
            if (accept(u, moved.data())) std::memcpy(&units[u * kUnitSize], moved.data(), kUnitSize);
        }
    }

    // Builds the symbol stream from the units and repairs it; the counts go
    // to `report`.
    void repair(const std::vector<std::uint8_t>& units, RepairReport& report) {
        const std::uint64_t bad = static_cast<std::uint64_t>(std::count(sound_.begin(), sound_.end(), 0));
        // A group whose units all check is its data as read: no stream.
        direct_ = bad == 0 ? units.data() : nullptr;
        if (bad == 0) return;
        stream_.emplace(layout_, group_, streamStorage_);
        std::memset(stream_->symbols() + group_.dataUnits * kUnitSize, 0,
                    static_cast<std::size_t>(stream_->parityStart() - group_.dataUnits * kUnitSize));
        forEachUnit(pool_, group_.units(), [&](std::size_t u) {
            if (u < group_.dataUnits)
                std::memcpy(stream_->dataUnit(u), &units[u * kUnitSize], kUnitSize);
            else
                std::memcpy(stream_->paritySegment(u - group_.dataUnits), &units[u * kUnitSize], kPayloadSize);
        });
        report.unitsDamaged += bad;
        const GroupStream::RepairCounts counts = stream_->repair(sound_, parityChecks_, pool_, codecs_);
        report.codewordsDecoded += counts.decoded;
        report.symbolsCorrected += counts.corrected;
        report.codewordsUncorrectable += counts.uncorrectable;
    }

    // The group's data units as repaired: the units as read when all check,
    // else the stream's.
    const std::uint8_t* dataUnits() { return direct_ != nullptr ? direct_ : stream_->symbols(); }

    // The group's data as repaired (to `data` when not null); the data units
    // that still fail their check go to `report` as ranges of the original.
    void extract(std::vector<std::uint8_t>* data, RepairReport& report) {
        if (data != nullptr) {
            data->resize(static_cast<std::size_t>(group_.dataBytes));
            const std::uint8_t* units = dataUnits();
            forEachUnit(pool_, group_.dataUnits, [&](std::size_t j) {
                std::memcpy(&(*data)[j * kPayloadSize], units + j * kUnitSize, static_cast<std::size_t>(dataIn(j)));
            });
        }
        for (std::uint64_t j = 0; j < group_.dataUnits; ++j) {
            if (sound_[static_cast<std::size_t>(j)]) continue;
            addRange(report.unrepaired, group_.dataOffset + j * kPayloadSize, dataIn(j));
            report.unrepairedBytes += dataIn(j);
        }
    }

private:
    std::uint64_t dataIn(std::uint64_t j) const {
        return std::min<std::uint64_t>(kPayloadSize, group_.dataBytes - j * kPayloadSize);
    }

    bool accept(std::size_t u, const std::uint8_t* unit) {
        const std::uint64_t fileUnit = Layout::fileUnit(group_.firstUnit + u);
        const Role role = u < group_.dataUnits ? Role::data : Role::parity;
        if (!unitSound(key_, fileUnit, role, unit)) return false;
        sound_[u] = 1;
        if (role == Role::parity)
            parityChecks_[static_cast<std::size_t>(u - group_.dataUnits)] =
                static_cast<std::int64_t>(unitCheck(key_, fileUnit, role, unit));
        return true;
    }

    const Layout& layout_;
    Layout::Group group_;
    UnitKey key_;
    WorkerPool& pool_;
    CodecSet& codecs_;
    std::vector<std::uint8_t>& streamStorage_;
    std::optional<GroupStream> stream_;  // made only for a group with damage
    std::vector<std::uint8_t> sound_;
    std::vector<std::int64_t> parityChecks_;
    const std::uint8_t* direct_ = nullptr;
};

// Notes on how the file differs from what was written: displacements and
// its size.
void noteSize(RepairReport& report, std::int64_t startShift, std::int64_t endShift) {
    if (startShift != 0)
        report.notes.push_back("the file starts " +
                               plural(static_cast<std::uint64_t>(startShift < 0 ? -startShift : startShift), "byte",
                                      "bytes") +
                               (startShift < 0 ? " short" : " long") +
                               " (bytes deleted or inserted in its first unit); read where the units moved to");
    const std::int64_t shifted = static_cast<std::int64_t>(report.fileSize) - endShift;
    const std::int64_t expected = static_cast<std::int64_t>(report.expectedSize);
    if (shifted < expected)
        report.notes.push_back("the file is " + plural(static_cast<std::uint64_t>(expected - shifted), "byte", "bytes") +
                               " shorter than written (truncated, or bytes deleted)");
    else if (shifted > expected) {
        report.unexplainedBytes = static_cast<std::uint64_t>(shifted - expected);
        // Noise appended to a file is short; much more than the reach of the
        // copy search means the file may hold something else (another
        // version of it, read under this description): not vouched for.
        report.sizeUnexplained = report.unexplainedBytes > static_cast<std::uint64_t>(Alignment::kSearch);
        report.notes.push_back("the file is " + plural(report.unexplainedBytes, "byte", "bytes") +
                               " longer than written (bytes appended or inserted)" +
                               (report.sizeUnexplained
                                    ? std::string("; more than appended noise: the file may hold another "
                                                  "version of it, so it is not vouched for")
                                    : std::string()));
    }
}

}  // namespace

RepairReport repair(RandomSource& in, Sink* out, const RepairOptions& options, const Progress& progress) {
    RepairReport report;
    const std::uint64_t size = in.size();
    if (isLegacyContainer(in)) return legacyRepair(in, out, progress);

    Discovery found = discover(in, size);
    if (!found.copy) {
        if (found.signatureSeen)
            throw FormatError("no usable header copy (the last one seen: " + found.why + ")");
        throw FormatError("not a protected file (no zanrs signature)");
    }
    if (!found.copy->dataLength) throw FormatError("no surviving header copy holds the data length");
    const HeaderCopy& copy = *found.copy;
    const std::string why = checkCode(copy.code);
    if (!why.empty()) throw FormatError("the header names a code that cannot be built: " + why);
    fillReportCode(report, copy, size);
    report.hashKnown = copy.dataHash.has_value();
    report.hashKind = copy.hashKind;

    const Layout layout(copy.code, copy.depth, *copy.dataLength, UnitKey::of(copy));
    report.expectedSize = layout.fileSize();
    for (const std::string& note : found.notes) report.notes.push_back(note);
    const Alignment alignment(in, size, layout, copy, found.shift, report);
    noteSize(report, found.shift, alignment.endShift());

    WorkerPool pool(options.threads);
    CodecSet codecs(copy.code, pool.size());
    // Output: to a sink with parallel writes, each group's data goes at its
    // offset in 1 MiB pieces written by a few threads, while the next group
    // is worked on; any other sink is written in order through a queue.
    const bool parallel = out != nullptr && out->parallelWrites();
    std::optional<AsyncSink> sink;
    if (out != nullptr && !parallel) sink.emplace(*out);
    WorkerPool writers(parallel ? std::min(4u, pool.size()) : 1u);
    std::vector<std::uint8_t> outputs[2];
    std::future<void> writing;
    auto writeAt = [&](std::uint64_t offset, std::vector<std::uint8_t>& bytes) {
        return std::async(std::launch::async, [&, offset] {
            constexpr std::size_t kPiece = std::size_t{1} << 20;
            writers.run((bytes.size() + kPiece - 1) / kPiece, [&](std::size_t i, unsigned) {
                const std::size_t at = i * kPiece;
                out->writeAt(offset + at, bytes.data() + at, std::min(kPiece, bytes.size() - at));
            });
        });
    };
    DataHashRoot root(copy.hashKind);
    std::vector<std::uint8_t> streamStorage, data;
    std::vector<Digest> leaves;
    // The next group is read on another thread while this one is worked on;
    // a source that cannot be read from two threads at once is locked.
    LockedSource locked(in);
    RandomSource& source = in.concurrentReads() ? in : static_cast<RandomSource&>(locked);
    struct Unread {
        std::vector<std::uint8_t> units, present;
    } buffers[2];
    // A few readers side by side: copying from the page cache is then not
    // one thread's work.
    WorkerPool readers(std::min(4u, pool.size()));
    auto readAhead = [&](std::uint64_t g) {
        return std::async(std::launch::async, [&, g] {
            const Layout::Group next = layout.group(g);
            Unread& b = buffers[g % 2];
            readGroupUnits(source, size, alignment, next.firstUnit, next.units(), b.units, b.present, &readers);
        });
    };
    std::future<void> ahead;
    if (layout.groups() > 0) ahead = readAhead(0);
    for (std::uint64_t g = 0; g < layout.groups(); ++g) {
        const Layout::Group group = layout.group(g);
        const std::uint64_t firstFileUnit = Layout::fileUnit(group.firstUnit);
        const std::int64_t start = static_cast<std::int64_t>(firstFileUnit * kUnitSize) + alignment.shift(firstFileUnit);
        if (start < 0 || static_cast<std::uint64_t>(start) >= size) {
            // Nothing of this group or any later one is in the file.
            addRange(report.unrepaired, group.dataOffset, layout.dataLength() - group.dataOffset);
            report.unrepairedBytes += layout.dataLength() - group.dataOffset;
            report.unitsDamaged += layout.units() - group.firstUnit;
            break;
        }
        ahead.get();
        if (g + 1 < layout.groups()) ahead = readAhead(g + 1);
        Unread& read = buffers[g % 2];
        GroupRepair work(layout, group, pool, codecs, streamStorage);
        work.check(read.units, read.present);
        work.realign(read.units, source, size, alignment);
        work.repair(read.units, report);
        // Verifying needs the data only for the hash, which reads the units.
        // A group's output buffer is free again: the write of two groups
        // ago was waited for before the last one started.
        std::vector<std::uint8_t>& bytes = parallel ? outputs[g % 2] : data;
        work.extract(out != nullptr ? &bytes : nullptr, report);
        // Contiguous data, when there, hash faster than the units' pieces.
        if (out != nullptr)
            hashLeaves(copy.hashKind, bytes.data(), group.dataBytes, pool, leaves);
        else
            hashLeavesOfUnits(copy.hashKind, work.dataUnits(), group.dataBytes, pool, leaves);
        root.absorb(leaves);
        if (sink) sink->write(data.data(), data.size());
        if (parallel) {
            if (writing.valid()) writing.get();
            writing = writeAt(group.dataOffset, bytes);
        }
        report.bytesWritten += group.dataBytes;
        if (progress) progress(group.dataOffset + group.dataBytes, layout.dataLength());
    }
    if (writing.valid()) writing.get();
    if (sink) sink->finish();
    if (report.hashKnown) {
        const Digest hash = root.finish(layout.dataLength());
        report.hashMatches = hash == *copy.dataHash;
        if (!report.hashMatches && report.unrepairedBytes == 0 && report.bytesWritten == layout.dataLength())
            report.notes.push_back("every unit checks but the data hash differs: the output cannot be trusted");
    } else {
        report.notes.push_back("no surviving header copy holds the data hash; the unit checks alone vouch for the data");
    }
    // Counted over the places the file holds, so the numbers are bounded by
    // the copies that exist, whatever length a copy announces.
    if (report.copiesDamaged > 0)
        report.notes.push_back(
            plural(report.copiesDamaged, "header copy", "header copies") + " of " +
            std::to_string(report.copiesDamaged + report.copiesFound) + " damaged" +
            (report.copiesStale > 0 ? " (" + std::to_string(report.copiesStale) +
                                          " of them stale or foreign: sound, but of another file or another version "
                                          "of this one, and not used)"
                                    : std::string()) +
            (report.intact() ? "; the others sufficed" : std::string()));
    return report;
}

RepairReport repairBuffer(zandi::span<const std::uint8_t> container, std::vector<std::uint8_t>* data,
                          const RepairOptions& options) {
    MemoryRandomSource in(container);
    MemorySink out;
    RepairReport r = repair(in, data != nullptr ? &out : nullptr, options);
    if (data != nullptr) *data = std::move(out.bytes());
    return r;
}

}  // namespace zanrs
