// SPDX-License-Identifier: Apache-2.0 OR MIT
// repair(): the reading side of the engine.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "async_sink.hpp"
#include "codeword_codec.hpp"
#include "column_window.hpp"
#include "container_reader.hpp"
#include "data_hash.hpp"
#include "engine.hpp"
#include "group_codec.hpp"
#include "large_buffer.hpp"
#include "legacy/legacy.hpp"
#include "little_endian.hpp"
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

// One group, never held whole:
//  1. its data are read a hash leaf at a time (its parity units in runs)
//     and checked; a leaf whose units all check is hashed and, to a sink
//     with positional writes, written at once, so a group without damage
//     costs only this pass. A unit that fails where its segment puts it is
//     looked for where the next segment puts it too (it may lie after an
//     insertion or deletion in its segment);
//  2. only the column windows that hold a symbol of a damaged unit are
//     read (for each window the pieces of the n shards it needs, each a
//     run of units) and repaired;
//  3. the leaves that hold damage (every leaf, for an ordered sink) are
//     read once more, the repaired units put in place of the damaged ones,
//     hashed and written.
// Repaired data units wait for step 3 in a store of bounded size; when a
// group has more damaged data units than the store holds, steps 2 and 3
// run once for each band of leaves whose damaged units fit (a file full of
// scattered errors costs more passes, never more memory).
class GroupRepair {
public:
    struct Scratch {
        std::vector<std::uint8_t> units, present;
    };

    GroupRepair(const Layout& layout, const Layout::Group& group, RandomSource& in, std::uint64_t size,
                const Alignment& alignment, HashKind kind, WorkerPool& pool, CodecSet& codecs,
                const RepairOptions& options, std::vector<Scratch>& scratch, std::vector<std::uint8_t>& windowStorage)
        : layout_(layout), group_(group), key_(layout.unitKey()), in_(in), size_(size), alignment_(alignment),
          kind_(kind), pool_(pool), codecs_(codecs), scratch_(scratch), windowStorage_(windowStorage) {
        const std::uint64_t d = static_cast<std::uint64_t>(group.codewords);
        const std::uint64_t n = static_cast<std::uint64_t>(layout.code().n);
        windowColumns_ =
            options.windowColumns != 0 ? options.windowColumns : std::max<std::uint64_t>(1, kRepairWindowBytes / n);
        windowColumns_ = std::min(windowColumns_, d);
        storeUnits_ = std::max<std::uint64_t>(1, (options.storeBytes != 0 ? options.storeBytes : kRepairStoreBytes) / kUnitSize);
    }

    // Step 1: which units check (as read, or where the next segment puts
    // them). The data are read a hash leaf at a time; a leaf whose units
    // all check is hashed at once and, with `out`, written (to a sink that
    // takes positional writes): a group without damage costs only this.
    void check(Sink* out, std::vector<Digest>& leaves) {
        const std::uint64_t count = group_.units();
        reserveLarge(sound_, static_cast<std::size_t>(count));
        sound_.assign(static_cast<std::size_t>(count), 0);
        const std::uint64_t leaf = leafBytes(kind_);
        const std::size_t leafCount = static_cast<std::size_t>((group_.dataBytes + leaf - 1) / leaf);
        leaves.resize(leafCount);
        leafClean_.assign(leafCount, 0);
        constexpr std::uint64_t kParityPerTask = 2048;
        const std::size_t parityTasks =
            static_cast<std::size_t>((group_.parityUnits + kParityPerTask - 1) / kParityPerTask);
        pool_.run(leafCount + parityTasks, [&](std::size_t t, unsigned worker) {
            Scratch& s = scratch_[worker];
            if (t >= leafCount) {
                const std::uint64_t first = group_.dataUnits + (t - leafCount) * kParityPerTask;
                const std::uint64_t n = std::min(kParityPerTask, count - first);
                readGroupUnits(in_, size_, alignment_, group_.firstUnit + first, n, s.units, s.present);
                checkUnits(first, n, s, first);
                return;
            }
            const std::uint64_t at = t * leaf, end = std::min(at + leaf, group_.dataBytes);
            const std::uint64_t first = at / kPayloadSize;                      // holds the leaf's first byte
            const std::uint64_t own = (at + kPayloadSize - 1) / kPayloadSize;   // the first unit starting in it
            const std::uint64_t last = (end + kPayloadSize - 1) / kPayloadSize;  // one past its last byte's
            readGroupUnits(in_, size_, alignment_, group_.firstUnit + first, last - first, s.units, s.present);
            // The unit shared with the leaf before is checked by both (its
            // mark is that leaf's to set).
            if (!checkUnits(first, last - first, s, own)) return;
            leafClean_[t] = 1;
            leaves[t] = hashLeafOfUnits(kind_, s.units.data(), at - first * kPayloadSize, end - first * kPayloadSize);
            if (out != nullptr && last > own)
                out->writeGatherAt(group_.dataOffset + own * kPayloadSize, s.units.data() + (own - first) * kUnitSize,
                                   kUnitSize, kPayloadSize,
                                   std::min(last * kPayloadSize, group_.dataBytes) - own * kPayloadSize);
        });
        for (std::uint64_t u = 0; u < count; ++u) {
            if (sound_[u]) continue;
            const std::uint64_t fileUnit = Layout::fileUnit(group_.firstUnit + u);
            const std::int64_t other = alignment_.nextShift(fileUnit);
            if (other == alignment_.shift(fileUnit)) continue;
            UnitBytes moved{};
            const std::int64_t at = static_cast<std::int64_t>(fileUnit * kUnitSize) + other;
            if (readUnitsAt(in_, size_, at, moved.data(), moved.size()) != moved.size()) continue;
            const Role role = u < group_.dataUnits ? Role::data : Role::parity;
            const std::uint32_t check = unitCheck(key_, fileUnit, role, moved.data());
            if (!unitSoundWith(check, moved.data())) continue;
            sound_[u] = 1;
            moved_.push_back({u, other});
        }
        for (std::uint64_t u = 0; u < count; ++u)
            if (!sound_[u]) damaged_.push_back(u);
        markHeld();
    }

    // Whether a group without damage needs nothing more.
    bool clean() const { return damaged_.empty() && moved_.empty(); }

    // Steps 2 and 3; counts go to `report`, leaf digests to `leaves`.
    void repair(Sink* out, AsyncSink* ordered, std::vector<Digest>& leaves, RepairReport& report) {
        report.unitsDamaged += damaged_.size();
        const std::uint64_t leafCount = leaves.size();
        reserveLarge(repaired_, static_cast<std::size_t>(group_.dataUnits));
        repaired_.assign(static_cast<std::size_t>(group_.dataUnits), 0);
        planWindows();
        counted_.assign(windows_.size(), 0);
        const auto dataEnd = std::lower_bound(damaged_.begin(), damaged_.end(), group_.dataUnits);
        for (std::uint64_t la = 0; la < leafCount;) {
            // A band: the leaves from la whose damaged data units fit the store.
            std::uint64_t lb = la + 1;
            while (lb < leafCount && damagedIn(leafUnits(la, lb + 1), dataEnd) <= storeUnits_) ++lb;
            const auto [ua, ub] = leafUnits(la, lb);
            band_.assign(std::lower_bound(damaged_.begin(), dataEnd, ua), std::lower_bound(damaged_.begin(), dataEnd, ub));
            repairBand(report);
            emit(la, lb, out, ordered, leaves);
            la = lb;
        }
        for (std::uint64_t j = 0; j < group_.dataUnits; ++j) {
            if (sound_[j] || repaired_[j]) continue;
            addRange(report.unrepaired, group_.dataOffset + j * kPayloadSize, dataIn(j));
            report.unrepairedBytes += dataIn(j);
        }
    }

private:
    struct Moved {
        std::uint64_t unit;
        std::int64_t shift;
    };
    struct Window {
        std::uint64_t c0, width;
    };

    // Which units the file as read can give a byte of: those that check,
    // and those whose place (under their segment's shift) lies in the file.
    // The others lie beyond its end, or before its start: they hold no
    // symbol, so work for them alone is never done.
    void markHeld() {
        const std::uint64_t count = group_.units();
        reserveLarge(held_, static_cast<std::size_t>(count));
        held_.assign(static_cast<std::size_t>(count), 0);
        for (std::uint64_t u = 0; u < count; ++u) {
            const std::uint64_t fileUnit = Layout::fileUnit(group_.firstUnit + u);
            const std::int64_t at = static_cast<std::int64_t>(fileUnit * kUnitSize) + alignment_.shift(fileUnit);
            const bool inFile = at + static_cast<std::int64_t>(kUnitSize) > 0 && at < static_cast<std::int64_t>(size_);
            held_[static_cast<std::size_t>(u)] = sound_[static_cast<std::size_t>(u)] || inFile ? 1 : 0;
        }
    }
    bool anyHeld(std::uint64_t first, std::uint64_t end) const {
        return std::find(held_.begin() + static_cast<std::ptrdiff_t>(first), held_.begin() + static_cast<std::ptrdiff_t>(end),
                         std::uint8_t{1}) != held_.begin() + static_cast<std::ptrdiff_t>(end);
    }
    // Whether any of the n shards' runs of columns [c0, c0 + w) has a
    // symbol in a unit the file holds (the zeros that are not stored are
    // no evidence).
    bool windowHeld(std::uint64_t c0, std::uint64_t w) const {
        const std::uint64_t d = static_cast<std::uint64_t>(group_.codewords);
        const std::uint64_t n = static_cast<std::uint64_t>(layout_.code().n);
        const std::uint64_t k = static_cast<std::uint64_t>(layout_.code().k);
        const std::uint64_t dataEnd = group_.dataUnits * kUnitSize, parityStart = d * k;
        for (std::uint64_t s = 0; s < n; ++s) {
            const std::uint64_t p0 = s * d + c0, p1 = p0 + w;
            if (s < k) {
                if (p0 < dataEnd &&
                    anyHeld(p0 / kUnitSize, (std::min(p1, dataEnd) + kUnitSize - 1) / kUnitSize))
                    return true;
                continue;
            }
            const std::uint64_t j0 = (p0 - parityStart) / kPayloadSize;
            const std::uint64_t j1 = std::min(group_.parityUnits, (p1 - parityStart + kPayloadSize - 1) / kPayloadSize);
            if (j0 < j1 && anyHeld(group_.dataUnits + j0, group_.dataUnits + j1)) return true;
        }
        return false;
    }
    // Whether data units [first, last) hold nothing to write or hash: none
    // is in the file, none was repaired.
    bool voidUnits(std::uint64_t first, std::uint64_t last) const {
        for (std::uint64_t u = first; u < last; ++u)
            if (held_[static_cast<std::size_t>(u)] || repaired_[static_cast<std::size_t>(u)]) return false;
        return true;
    }

    std::uint64_t dataIn(std::uint64_t j) const {
        return std::min<std::uint64_t>(kPayloadSize, group_.dataBytes - j * kPayloadSize);
    }

    // Checks units [first, first + n) of the group, read into s.units;
    // marks those from `mark` on. True when all check.
    bool checkUnits(std::uint64_t first, std::uint64_t n, const Scratch& s, std::uint64_t mark) {
        constexpr std::uint64_t batch = 256;
        std::uint64_t numbers[batch];
        const std::uint8_t* payloads[batch];
        std::uint32_t checks[batch];
        bool all = true;
        for (std::uint64_t u = first; u < first + n;) {
            const Role role = u < group_.dataUnits ? Role::data : Role::parity;
            const std::uint64_t end =
                std::min({first + n, u + batch, role == Role::data ? group_.dataUnits : first + n});
            for (std::uint64_t v = u; v < end; ++v) {
                numbers[v - u] = Layout::fileUnit(group_.firstUnit + v);
                payloads[v - u] = &s.units[(v - first) * kUnitSize];
            }
            unitChecks(key_, numbers, static_cast<std::size_t>(end - u), role, payloads, checks);
            for (std::uint64_t v = u; v < end; ++v) {
                const bool ok = s.present[v - first] && unitSoundWith(checks[v - u], payloads[v - u]);
                all = all && ok;
                if (v >= mark) sound_[v] = ok ? 1 : 0;
            }
            u = end;
        }
        return all;
    }

    // Data units that hold a byte of leaves [la, lb).
    std::pair<std::uint64_t, std::uint64_t> leafUnits(std::uint64_t la, std::uint64_t lb) const {
        const std::uint64_t leaf = leafBytes(kind_);
        const std::uint64_t end = std::min(lb * leaf, group_.dataBytes);
        return {la * leaf / kPayloadSize, (end + kPayloadSize - 1) / kPayloadSize};
    }
    std::uint64_t damagedIn(std::pair<std::uint64_t, std::uint64_t> units,
                            std::vector<std::uint64_t>::const_iterator dataEnd) const {
        return static_cast<std::uint64_t>(std::lower_bound(damaged_.cbegin(), dataEnd, units.second) -
                                          std::lower_bound(damaged_.cbegin(), dataEnd, units.first));
    }

    // Units [first, first + count) of the group into s.units, each read
    // where it was found.
    void readUnits(std::uint64_t first, std::uint64_t count, Scratch& s) {
        readGroupUnits(in_, size_, alignment_, group_.firstUnit + first, count, s.units, s.present);
        auto m = std::lower_bound(moved_.begin(), moved_.end(), first,
                                  [](const Moved& a, std::uint64_t u) { return a.unit < u; });
        for (; m != moved_.end() && m->unit < first + count; ++m) {
            const std::uint64_t fileUnit = Layout::fileUnit(group_.firstUnit + m->unit);
            std::uint8_t* to = &s.units[(m->unit - first) * kUnitSize];
            if (readUnitsAt(in_, size_, static_cast<std::int64_t>(fileUnit * kUnitSize) + m->shift, to, kUnitSize) ==
                kUnitSize)
                s.present[m->unit - first] = 1;
        }
    }

    // Column windows over every column that holds a symbol of a damaged
    // unit, none wider than windowColumns_, in increasing order.
    void planWindows() {
        const std::uint64_t d = static_cast<std::uint64_t>(group_.codewords);
        ColumnWindow whole(layout_, group_, 0, d, emptyStorage_, false);
        std::vector<std::uint8_t> touched;
        reserveLarge(touched, damaged_.empty() ? 0 : static_cast<std::size_t>(d));
        touched.resize(damaged_.empty() ? 0 : static_cast<std::size_t>(d));
        for (const std::uint64_t u : damaged_) {
            std::uint64_t p = whole.unitStart(u), left = whole.unitSymbols(u);
            while (left > 0) {
                const std::uint64_t c = p % d, run = std::min(left, d - c);
                std::memset(&touched[static_cast<std::size_t>(c)], 1, static_cast<std::size_t>(run));
                p += run;
                left -= run;
            }
        }
        // Each window starts at a touched column and ends after the last
        // touched one within its width: nearby damage shares a window.
        windows_.clear();
        const std::uint64_t columns = touched.size();
        std::uint64_t c = 0;
        while (c < columns && !touched[c]) ++c;
        while (c < columns) {
            std::uint64_t e = std::min(columns, c + windowColumns_);
            while (!touched[e - 1]) --e;
            // A window the file holds no symbol of cannot be decoded: its
            // units stay lost, without reading or decoding anything.
            if (windowHeld(c, e - c)) windows_.push_back({c, e - c});
            c = e;
            while (c < columns && !touched[c]) ++c;
        }
    }

    // Step 2 for the damaged data units of one band (band_): every window
    // that holds a symbol of one is read and repaired, and the band's units
    // are gathered from the windows into the store.
    void repairBand(RepairReport& report) {
        reserveLarge(store_, band_.size() * kUnitSize);
        store_.assign(band_.size() * kUnitSize, 0);
        if (band_.empty() && !windowsLeft()) return;
        const std::uint64_t d = static_cast<std::uint64_t>(group_.codewords);
        // The first band decodes every window (so the counts cover every
        // damaged codeword); later ones only the windows their units need.
        const bool first = std::find(counted_.begin(), counted_.end(), std::uint8_t{1}) == counted_.end();
        std::vector<std::uint8_t> needed(windows_.size(), first ? 1 : 0);
        if (!first) {
            ColumnWindow whole(layout_, group_, 0, d, emptyStorage_, false);
            for (const std::uint64_t u : band_) {
                std::uint64_t p = whole.unitStart(u), left = whole.unitSymbols(u);
                while (left > 0) {
                    const std::uint64_t c = p % d, run = std::min(left, d - c);
                    // Windows are sorted and disjoint: the first one that ends after c.
                    auto w = std::upper_bound(windows_.begin(), windows_.end(), c,
                                              [](std::uint64_t col, const Window& x) { return col < x.c0 + x.width; });
                    for (; w != windows_.end() && w->c0 < c + run; ++w) needed[static_cast<std::size_t>(w - windows_.begin())] = 1;
                    p += run;
                    left -= run;
                }
            }
        }
        std::vector<std::uint64_t> nowSound;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            if (!needed[i]) continue;
            ColumnWindow window(layout_, group_, windows_[i].c0, windows_[i].width, windowStorage_);
            load(window);
            nowSound.clear();
            const ColumnWindow::RepairCounts counts = window.repair(sound_, damaged_, nowSound, pool_, codecs_);
            if (!counted_[i]) {
                counted_[i] = 1;
                report.codewordsDecoded += counts.decoded;
                report.symbolsCorrected += counts.corrected;
                report.codewordsUncorrectable += counts.uncorrectable;
            }
            for (std::size_t j = 0; j < band_.size(); ++j) window.copyUnitPart(band_[j], &store_[j * kUnitSize]);
            // Units are marked sound only in this window's passes: a band
            // after this one reads them again as they were.
            for (const std::uint64_t u : nowSound) sound_[u] = 0;
        }
        for (std::size_t j = 0; j < band_.size(); ++j) {
            const std::uint8_t* unit = &store_[j * kUnitSize];
            if (get32(unit + kPayloadSize) ==
                unitCheck(key_, Layout::fileUnit(group_.firstUnit + band_[j]), Role::data, unit))
                repaired_[band_[j]] = 1;
        }
    }

    bool windowsLeft() const { return std::find(counted_.begin(), counted_.end(), std::uint8_t{0}) != counted_.end(); }

    // Reads the window's symbols: for each shard the run of units that holds
    // its columns (payloads of parity units), zeros where nothing is stored.
    void load(ColumnWindow& window) {
        const std::uint64_t d = static_cast<std::uint64_t>(group_.codewords);
        const std::uint64_t k = static_cast<std::uint64_t>(layout_.code().k);
        const std::uint64_t c0 = window.firstColumn(), w = window.width();
        const std::uint64_t dataEnd = group_.dataUnits * kUnitSize, parityStart = d * k;
        pool_.run(static_cast<std::size_t>(layout_.code().n), [&](std::size_t s, unsigned worker) {
            Scratch& scratch = scratch_[worker];
            std::uint8_t* row = window.row(static_cast<int>(s));
            const std::uint64_t p0 = s * d + c0, p1 = p0 + w;
            if (s < k) {
                const std::uint64_t b = std::min(p1, dataEnd);
                std::uint64_t filled = 0;
                if (p0 < b) {
                    const std::uint64_t u0 = p0 / kUnitSize, u1 = (b + kUnitSize - 1) / kUnitSize;
                    readUnits(u0, u1 - u0, scratch);
                    std::memcpy(row, &scratch.units[p0 - u0 * kUnitSize], static_cast<std::size_t>(b - p0));
                    filled = b - p0;
                }
                std::memset(row + filled, 0, static_cast<std::size_t>(w - filled));
                return;
            }
            const std::uint64_t q0 = p0 - parityStart, q1 = p1 - parityStart;
            const std::uint64_t j0 = q0 / kPayloadSize, j1 = (q1 + kPayloadSize - 1) / kPayloadSize;
            readUnits(group_.dataUnits + j0, j1 - j0, scratch);
            for (std::uint64_t j = j0; j < j1; ++j) {
                const std::uint64_t a = std::max(q0, j * kPayloadSize), e = std::min(q1, (j + 1) * kPayloadSize);
                std::memcpy(row + (a - q0), &scratch.units[(j - j0) * kUnitSize + (a - j * kPayloadSize)],
                            static_cast<std::size_t>(e - a));
            }
        });
    }

    // Step 3 for leaves [la, lb): read in order, the band's repaired units
    // in place of the damaged ones, hashed and written.
    void emit(std::uint64_t la, std::uint64_t lb, Sink* out, AsyncSink* ordered, std::vector<Digest>& leaves) {
        const std::uint64_t leaf = leafBytes(kind_);
        const std::size_t batch = ordered != nullptr ? pool_.size() : static_cast<std::size_t>(lb - la);
        std::vector<std::vector<std::uint8_t>> data(ordered != nullptr ? batch : 0);
        for (std::uint64_t l0 = la; l0 < lb; l0 += batch) {
            const std::uint64_t l1 = std::min<std::uint64_t>(lb, l0 + batch);
            pool_.run(static_cast<std::size_t>(l1 - l0), [&](std::size_t t, unsigned worker) {
                Scratch& s = scratch_[worker];
                const std::uint64_t l = l0 + t;
                // Step 1 hashed and wrote it (an ordered sink takes it now).
                if (leafClean_[l] && ordered == nullptr) return;
                const std::uint64_t at = l * leaf, end = std::min(at + leaf, group_.dataBytes);
                const std::uint64_t first = at / kPayloadSize;                      // holds the leaf's first byte
                const std::uint64_t own = (at + kPayloadSize - 1) / kPayloadSize;   // the first unit starting in it
                const std::uint64_t last = (end + kPayloadSize - 1) / kPayloadSize;  // one past its last byte's
                // Nothing of it in the file and nothing repaired: its bytes
                // are reported lost and are zeros (whatever a decode of no
                // symbols left in the store), its hash cannot matter. A sink
                // with positional writes already holds the zeros (repair()
                // extends it); an ordered sink gets them.
                if (voidUnits(first, last)) {
                    leaves[l] = Digest{};
                    if (ordered != nullptr) {
                        if (last <= own)
                            data[t].clear();
                        else
                            data[t].assign(static_cast<std::size_t>(std::min(last * kPayloadSize, group_.dataBytes) -
                                                                    own * kPayloadSize),
                                           0);
                    }
                    return;
                }
                readUnits(first, last - first, s);
                auto b = std::lower_bound(band_.begin(), band_.end(), first);
                for (; b != band_.end() && *b < last; ++b)
                    std::memcpy(&s.units[(*b - first) * kUnitSize], &store_[static_cast<std::size_t>(b - band_.begin()) * kUnitSize],
                                kUnitSize);
                leaves[l] = hashLeafOfUnits(kind_, s.units.data(), at - first * kPayloadSize, end - first * kPayloadSize);
                if (last <= own) {
                    if (ordered != nullptr) data[t].clear();
                    return;
                }
                const std::uint64_t from = own * kPayloadSize, to = std::min(last * kPayloadSize, group_.dataBytes);
                const std::uint8_t* units = s.units.data() + (own - first) * kUnitSize;
                if (ordered != nullptr) {
                    std::vector<std::uint8_t>& bytes = data[t];
                    bytes.resize(static_cast<std::size_t>(to - from));
                    for (std::uint64_t x = 0; x < to - from; x += kPayloadSize)
                        std::memcpy(bytes.data() + x, units + x / kPayloadSize * kUnitSize,
                                    static_cast<std::size_t>(std::min<std::uint64_t>(kPayloadSize, to - from - x)));
                } else if (out != nullptr) {
                    out->writeGatherAt(group_.dataOffset + from, units, kUnitSize, kPayloadSize, to - from);
                }
            });
            if (ordered != nullptr)
                for (std::uint64_t l = l0; l < l1; ++l) {
                    const std::vector<std::uint8_t>& bytes = data[static_cast<std::size_t>(l - l0)];
                    if (!bytes.empty()) ordered->write(bytes.data(), bytes.size());
                }
        }
    }

    const Layout& layout_;
    Layout::Group group_;
    UnitKey key_;
    RandomSource& in_;
    std::uint64_t size_;
    const Alignment& alignment_;
    HashKind kind_;
    WorkerPool& pool_;
    CodecSet& codecs_;
    std::vector<Scratch>& scratch_;
    std::vector<std::uint8_t>& windowStorage_;
    std::vector<std::uint8_t> emptyStorage_;
    std::uint64_t windowColumns_ = 0, storeUnits_ = 0;

    std::vector<std::uint8_t> sound_;          // every unit: checks as read (or where found)
    std::vector<std::uint8_t> held_;           // every unit: the file as read gives a byte of it
    std::vector<Moved> moved_;                 // units found where the next segment puts them, ascending
    std::vector<std::uint64_t> damaged_;       // units that do not check, ascending
    std::vector<std::uint8_t> repaired_;       // data units: check once repaired
    std::vector<std::uint8_t> leafClean_;      // leaves hashed (and written) by step 1
    std::vector<Window> windows_;
    std::vector<std::uint8_t> counted_;        // windows whose counts are in the report
    std::vector<std::uint64_t> band_;          // damaged data units of this band, ascending
    std::vector<std::uint8_t> store_;          // their bytes, repaired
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
    // A sink with positional writes gets the described length at once, as
    // a sparse extension: what no unit can give stays a hole of zeros, and
    // a length the file system cannot hold fails here, before any work.
    // Its blocks are then reserved at once only for what can be written
    // (what the file as read holds at most), so the file system does not
    // reserve them write by write (a fifth of a one-core decode otherwise).
    if (parallel) {
        try {
            out->truncate(layout.dataLength());
        } catch (const IoError& e) {
            throw IoError(std::string(e.what()) + " (the header copies describe " +
                          plural(layout.dataLength(), "byte", "bytes") + " of data)");
        }
        out->preallocate(std::min(layout.dataLength(), size));
    }
    DataHashRoot root(copy.hashKind);
    std::vector<std::uint8_t> windowStorage;
    std::vector<GroupRepair::Scratch> scratch(pool.size());
    std::vector<Digest> leaves;
    // Reads from several threads at once; a source that cannot take them
    // is locked.
    LockedSource locked(in);
    RandomSource& source = in.concurrentReads() ? in : static_cast<RandomSource&>(locked);
    // Every group is read a leaf at a time and checked, its sound leaves
    // hashed and written at once; a group with damage is then repaired by
    // column windows and its other leaves written. An ordered sink gets
    // every leaf afterwards, in order (nothing may reach it before the
    // group is repaired).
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
        GroupRepair work(layout, group, source, size, alignment, copy.hashKind, pool, codecs, options, scratch,
                         windowStorage);
        work.check(parallel ? out : nullptr, leaves);
        if (!work.clean() || sink) work.repair(parallel ? out : nullptr, sink ? &*sink : nullptr, leaves, report);
        root.absorb(leaves);
        report.bytesWritten += group.dataBytes;
        if (progress) progress(group.dataOffset + group.dataBytes, layout.dataLength());
    }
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
