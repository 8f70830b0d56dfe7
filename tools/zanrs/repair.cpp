// SPDX-License-Identifier: Apache-2.0 OR MIT
// repair(): the reading side of the engine.
#include <algorithm>
#include <atomic>
#include <cstring>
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

// Whether the units [first, first + count) of a group, all of one role and
// read into `units`, are there and check.
bool unitsCheck(const UnitKey& key, const Layout::Group& group, std::uint64_t first, std::uint64_t count,
                const std::uint8_t* units, const std::uint8_t* present) {
    constexpr std::uint64_t per = 256;
    const Role role = first < group.dataUnits ? Role::data : Role::parity;
    std::uint64_t numbers[per];
    const std::uint8_t* payloads[per];
    std::uint32_t checks[per];
    for (std::uint64_t u = 0; u < count; u += per) {
        const std::uint64_t n = std::min(per, count - u);
        for (std::uint64_t v = 0; v < n; ++v) {
            numbers[v] = Layout::fileUnit(group.firstUnit + first + u + v);
            payloads[v] = units + (u + v) * kUnitSize;
        }
        unitChecks(key, numbers, static_cast<std::size_t>(n), role, payloads, checks);
        for (std::uint64_t v = 0; v < n; ++v)
            if (!present[u + v] || !unitSoundWith(checks[v], payloads[v])) return false;
    }
    return true;
}

// A group read a hash leaf at a time, each leaf's units checked and hashed
// while they are in cache and, when decoding, written from the same small
// buffer: a group whose units all check where the alignment puts them costs
// only its reads, checks, hash and write, and holds no more memory than a
// leaf a thread. The units that start in a leaf are checked and written
// with it (the one it shares with the leaf before is read twice).
class CleanGroupPass {
public:
    CleanGroupPass(const Layout& layout, RandomSource& in, std::uint64_t size, const Alignment& alignment,
                   HashKind kind, WorkerPool& pool)
        : key_(layout.unitKey()), in_(in), size_(size), alignment_(alignment), kind_(kind), pool_(pool),
          scratch_(pool.size()) {}

    // True, with the group's leaf digests, when every unit checks; false
    // when one is missing or fails (the group then needs the full repair,
    // which writes again whatever was written here).
    bool run(const Layout::Group& group, Sink* out, std::vector<Digest>& leaves) {
        const std::uint64_t leaf = leafBytes(kind_);
        const std::size_t leafCount = static_cast<std::size_t>((group.dataBytes + leaf - 1) / leaf);
        constexpr std::uint64_t kParityPerTask = 2048;
        const std::size_t parityTasks = static_cast<std::size_t>((group.parityUnits + kParityPerTask - 1) / kParityPerTask);
        leaves.resize(leafCount);
        std::atomic<bool> sound{true};
        pool_.run(leafCount + parityTasks, [&](std::size_t t, unsigned worker) {
            if (!sound.load(std::memory_order_relaxed)) return;
            Scratch& s = scratch_[worker];
            if (t >= leafCount) {
                const std::uint64_t first = group.dataUnits + (t - leafCount) * kParityPerTask;
                const std::uint64_t count = std::min(kParityPerTask, group.units() - first);
                readGroupUnits(in_, size_, alignment_, group.firstUnit + first, count, s.units, s.present);
                if (!unitsCheck(key_, group, first, count, s.units.data(), s.present.data())) sound = false;
                return;
            }
            const std::uint64_t at = t * leaf, end = std::min(at + leaf, group.dataBytes);
            const std::uint64_t first = at / kPayloadSize;                      // holds the leaf's first byte
            const std::uint64_t own = (at + kPayloadSize - 1) / kPayloadSize;   // the first unit starting in it
            const std::uint64_t last = (end + kPayloadSize - 1) / kPayloadSize;  // one past its last byte's
            readGroupUnits(in_, size_, alignment_, group.firstUnit + first, last - first, s.units, s.present);
            const std::uint64_t skip = own - first;
            if (!unitsCheck(key_, group, own, last - own, s.units.data() + skip * kUnitSize, s.present.data() + skip)) {
                sound = false;
                return;
            }
            leaves[t] = hashLeafOfUnits(kind_, s.units.data(), at - first * kPayloadSize, end - first * kPayloadSize);
            if (out != nullptr && last > own)
                out->writeGatherAt(group.dataOffset + own * kPayloadSize, s.units.data() + skip * kUnitSize, kUnitSize,
                                   kPayloadSize, std::min(last * kPayloadSize, group.dataBytes) - own * kPayloadSize);
        });
        return sound;
    }

private:
    struct Scratch {
        std::vector<std::uint8_t> units, present;
    };
    UnitKey key_;
    RandomSource& in_;
    std::uint64_t size_;
    const Alignment& alignment_;
    HashKind kind_;
    WorkerPool& pool_;
    std::vector<Scratch> scratch_;  // one a worker, kept from leaf to leaf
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
    // Output: a sink with parallel writes gets each group's data at its
    // offset, written by the threads that check it; any other sink is
    // written in order through a queue.
    const bool parallel = out != nullptr && out->parallelWrites();
    std::optional<AsyncSink> sink;
    if (out != nullptr && !parallel) sink.emplace(*out);
    // The output's blocks at once: the file system then does not reserve
    // them write by write (a fifth of a one-core decode otherwise).
    if (parallel) out->preallocate(layout.dataLength());
    DataHashRoot root(copy.hashKind);
    std::vector<std::uint8_t> streamStorage, data, units, present;
    std::vector<Digest> leaves;
    // Reads from several threads at once; a source that cannot take them
    // is locked.
    LockedSource locked(in);
    RandomSource& source = in.concurrentReads() ? in : static_cast<RandomSource&>(locked);
    // Groups whose units all check take the light pass; the others (and
    // every group for an ordered sink, which needs the data gathered) are
    // read whole and repaired.
    CleanGroupPass clean(layout, source, size, alignment, copy.hashKind, pool);
    WorkerPool& readers = pool;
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
        if (!sink && clean.run(group, out, leaves)) {
            root.absorb(leaves);
            report.bytesWritten += group.dataBytes;
            if (progress) progress(group.dataOffset + group.dataBytes, layout.dataLength());
            continue;
        }
        readGroupUnits(source, size, alignment, group.firstUnit, group.units(), units, present, &readers);
        GroupRepair work(layout, group, pool, codecs, streamStorage);
        work.check(units, present);
        work.realign(units, source, size, alignment);
        work.repair(units, report);
        // Only an ordered sink needs the data gathered into one buffer;
        // the hash and positional writes take them where they lie.
        work.extract(sink ? &data : nullptr, report);
        if (sink)
            hashLeaves(copy.hashKind, data.data(), group.dataBytes, pool, leaves);
        else
            hashLeavesOfUnits(copy.hashKind, work.dataUnits(), group.dataBytes, pool, leaves);
        root.absorb(leaves);
        if (sink) sink->write(data.data(), data.size());
        if (parallel) {
            constexpr std::uint64_t kPieceUnits = 2048;  // 1,040,384 bytes of data
            constexpr std::uint64_t kPiece = kPieceUnits * kPayloadSize;
            const std::uint8_t* repaired = work.dataUnits();
            pool.run(static_cast<std::size_t>((group.dataBytes + kPiece - 1) / kPiece), [&](std::size_t i, unsigned) {
                const std::uint64_t at = i * kPiece;
                out->writeGatherAt(group.dataOffset + at, repaired + i * kPieceUnits * kUnitSize, kUnitSize,
                                   kPayloadSize, std::min(kPiece, group.dataBytes - at));
            });
        }
        report.bytesWritten += group.dataBytes;
        if (progress) progress(group.dataOffset + group.dataBytes, layout.dataLength());
    }
    if (sink) sink->finish();
    // Groups the file no longer holds were not written.
    if (parallel && report.bytesWritten < layout.dataLength()) out->truncate(report.bytesWritten);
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
