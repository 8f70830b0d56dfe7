// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "unit_scan.hpp"

#include <algorithm>

#include "checksum.hpp"
#include "container_reader.hpp"
#include "little_endian.hpp"

namespace zanrs {

UnitFinder::UnitFinder(const Layout& layout) : layout_(layout), payloadCrc_(kPayloadSize) {
    const UnitKey& key = layout.unitKey();
    stride_ = layout.groups() > 1 ? layout.group(1).firstUnit : UINT64_MAX;
    // What each bit of the number's low 32 bits adds to a window's value
    // (check ^ payload CRC), then the inverse of that 32 x 32 map over
    // GF(2) by elimination, keeping image[r] == map(preimage[r]).
    std::uint8_t number[8] = {};
    const std::uint32_t zero = crc32c(0, number, 8);
    std::uint32_t image[32], preimage[32];
    for (int j = 0; j < 32; ++j) {
        put64(number, std::uint64_t{1} << j);
        image[j] = crc32cShift(crc32c(0, number, 8) ^ zero, kPayloadSize);
        preimage[j] = 1u << j;
    }
    for (int bit = 0; bit < 32; ++bit) {
        int pivot = bit;
        while (pivot < 32 && (image[pivot] >> bit & 1u) == 0) ++pivot;
        if (pivot == 32) return;  // not one to one: finds nothing (never so for CRC-32C)
        std::swap(image[pivot], image[bit]);
        std::swap(preimage[pivot], preimage[bit]);
        for (int r = 0; r < 32; ++r)
            if (r != bit && (image[r] >> bit & 1u) != 0) {
                image[r] ^= image[bit];
                preimage[r] ^= preimage[bit];
            }
    }
    for (int k = 0; k < 4; ++k)
        for (unsigned b = 0; b < 256; ++b) {
            std::uint32_t v = 0;
            for (int t = 0; t < 8; ++t)
                if (b >> t & 1u) v ^= preimage[8 * k + t];
            inverse_[k][b] = v;
        }
    usable_ = true;
    // Numbers up to 2^34 (containers up to 8 TiB) are looked for; a header
    // that announces more does not make every window cost more.
    const std::uint64_t highest = std::min<std::uint64_t>(layout.lastFileUnit() >> 32, 3);
    for (std::uint64_t high = 0; high <= highest; ++high)
        for (const Role role : {Role::data, Role::parity}) {
            if (!key.bound && role == Role::parity) continue;  // version 2 checks bind no role
            put64(number, high << 32);
            if (key.bound) number[7] = static_cast<std::uint8_t>(role);
            const std::uint32_t value = crc32cShift(crc32c(key.bound ? key.seed : 0, number, 8), kPayloadSize);
            offsets_.push_back({role, high, invert(value)});
        }
}

bool UnitFinder::holds(std::uint64_t fileUnit) const {
    if (fileUnit == 0 || isCopyUnit(fileUnit) || fileUnit >= layout_.lastFileUnit()) return false;
    return fileUnit - 1 - fileUnit / kCopySpacing < layout_.units();
}

Role UnitFinder::role(std::uint64_t fileUnit) const {
    const std::uint64_t u = fileUnit - 1 - fileUnit / kCopySpacing;
    const Layout::Group group = layout_.group(std::min(u / stride_, layout_.groups() - 1));
    return u - group.firstUnit < group.dataUnits ? Role::data : Role::parity;
}

void UnitFinder::find(const std::uint8_t* data, std::size_t size, std::size_t starts, std::uint64_t base,
                      std::vector<Found>& found, std::vector<std::uint32_t>& crcs) const {
    if (!usable_ || size < kUnitSize) return;
    starts = std::min(starts, size - kUnitSize + 1);
    if (starts == 0) return;
    crcs.resize(starts);
    payloadCrc_.run(data, starts - 1 + kPayloadSize, crcs.data());
    const bool bound = layout_.unitKey().bound;
    const std::uint64_t last = layout_.lastFileUnit();
    for (std::size_t i = 0; i < starts; ++i) {
        const std::uint32_t low = invert(get32(data + i + kPayloadSize) ^ crcs[i]);
        for (const Offset& o : offsets_) {
            const std::uint64_t fileUnit = o.high << 32 | (low ^ o.base);
            if (fileUnit >= last) continue;  // nearly every window of other bytes
            if (!holds(fileUnit) || (bound && role(fileUnit) != o.role)) continue;
            const std::uint8_t* unit = data + i;
            if (std::all_of(unit + 1, unit + kUnitSize, [&](std::uint8_t b) { return b == unit[0]; })) continue;
            found.push_back({base + i, fileUnit});
        }
    }
}

void RunBuilder::add(const UnitFinder::Found& found) {
    const std::int64_t shift =
        static_cast<std::int64_t>(found.offset) - static_cast<std::int64_t>(found.fileUnit * kUnitSize);
    // Runs the offsets have passed by can grow no more.
    if (found.offset > swept_ + 65536) {
        swept_ = found.offset;
        for (auto it = open_.begin(); it != open_.end();) {
            if (it->second.lastOffset + 2 * kUnitSize < found.offset) {
                close(it->second);
                it = open_.erase(it);
            } else {
                ++it;
            }
        }
    }
    auto it = open_.find(shift);
    if (it != open_.end()) {
        UnitRun& run = it->second.run;
        const std::uint64_t next = run.firstUnit + run.units;
        if (found.fileUnit < next) return;  // seen already
        const std::uint64_t step = found.fileUnit == next ? 1 : isCopyUnit(next) && found.fileUnit == next + 1 ? 2 : 0;
        if (step != 0) {
            run.units += step;
            it->second.lastOffset = found.offset;
            return;
        }
        close(it->second);
        it->second = {{found.fileUnit, 1, shift}, found.offset};
        return;
    }
    open_.emplace(shift, Open{{found.fileUnit, 1, shift}, found.offset});
}

void RunBuilder::close(const Open& open) {
    const UnitRun& run = open.run;
    if (run.units >= 2 || (run.firstUnit >= singlesFrom_ && run.firstUnit < singlesTo_)) out_.push_back(run);
}

void RunBuilder::finish() {
    for (const auto& [shift, open] : open_) close(open);
    open_.clear();
}

}  // namespace zanrs

namespace zanrs {
namespace {

constexpr std::uint64_t kWalk = 16384;                       // units walked each way from a failing unit
constexpr std::size_t kScanPiece = std::size_t{1} << 20;     // bytes scanned at once
constexpr std::uint64_t kProbeStep = std::uint64_t{16} << 10;
constexpr std::int64_t kLoneBand = 2048;                     // shifts a unit alone may take (see searchAround)
constexpr std::size_t kProbeBytes = 3 * kUnitSize;           // two whole units from any start in the first 512

std::uint64_t fileSpan(std::uint64_t fileUnit, std::int64_t shift) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(fileUnit * kUnitSize) + shift);
}

}  // namespace

UnitSearch::UnitSearch(RandomSource& in, std::uint64_t size, const Layout& layout,
                       std::vector<std::int64_t> segmentShifts, RepairReport* report)
    : in_(in), size_(size), finder_(layout), shifts_(std::move(segmentShifts)), report_(report),
      budget_(2 * size + (std::uint64_t{64} << 20)) {
    if (shifts_.empty()) shifts_.push_back(0);
}

std::int64_t UnitSearch::segmentShift(std::uint64_t fileUnit) const {
    return shifts_[static_cast<std::size_t>(std::min<std::uint64_t>(fileUnit / kCopySpacing, shifts_.size() - 1))];
}

std::optional<std::int64_t> UnitSearch::placedAt(std::uint64_t fileUnit) const {
    auto it = placed_.upper_bound(fileUnit);
    if (it == placed_.begin()) return std::nullopt;
    --it;
    if (fileUnit < it->second.first) return it->second.second;
    return std::nullopt;
}

std::int64_t UnitSearch::believed(std::uint64_t fileUnit) const {
    return placedAt(fileUnit).value_or(segmentShift(fileUnit));
}

bool UnitSearch::soundAt(std::uint64_t fileUnit, std::int64_t shift) {
    const std::int64_t signedAt = static_cast<std::int64_t>(fileUnit * kUnitSize) + shift;
    if (signedAt < 0 || static_cast<std::uint64_t>(signedAt) + kUnitSize > size_ || !finder_.holds(fileUnit))
        return false;
    // Walks go unit by unit, either way: the bytes around are read at once.
    const std::uint64_t at = static_cast<std::uint64_t>(signedAt);
    if (at < cacheAt_ || at + kUnitSize > cacheAt_ + cache_.size()) {
        cacheAt_ = at > kCacheBytes / 2 ? at - kCacheBytes / 2 : 0;
        cache_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCacheBytes, size_ - cacheAt_)));
        cache_.resize(in_.readAt(cacheAt_, cache_.data(), cache_.size()));
        if (at < cacheAt_ || at + kUnitSize > cacheAt_ + cache_.size()) return false;
    }
    return unitSound(finder_.layout().unitKey(), fileUnit, finder_.role(fileUnit),
                     cache_.data() + static_cast<std::size_t>(at - cacheAt_));
}

bool UnitSearch::searched(std::uint64_t fileUnit) const {
    auto it = searched_.upper_bound(fileUnit);
    if (it == searched_.begin()) return false;
    --it;
    return fileUnit < it->second;
}

void UnitSearch::markSearched(std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    auto it = searched_.upper_bound(from);
    if (it != searched_.begin() && std::prev(it)->second >= from) {
        --it;
        from = it->first;
        to = std::max(to, it->second);
        it = searched_.erase(it);
    }
    while (it != searched_.end() && it->first <= to) {
        to = std::max(to, it->second);
        it = searched_.erase(it);
    }
    searched_.emplace(from, to);
}

std::optional<std::int64_t> UnitSearch::find(std::uint64_t fileUnit) {
    if (!finder_.holds(fileUnit)) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto s = placedAt(fileUnit)) return s;
    if (!searched(fileUnit)) searchAround(fileUnit);
    if (auto s = placedAt(fileUnit)) return s;
    if (!everywhere_) {
        everywhere_ = true;
        searchEverywhere();
    }
    return placedAt(fileUnit);
}

void UnitSearch::searchAround(std::uint64_t fileUnit) {
    // The nearest units before and after that check where they are
    // believed to lie (or that were searched for already, or the walk's
    // end): the failing stretch's bytes lie between theirs.
    const std::uint64_t last = finder_.layout().lastFileUnit();
    std::uint64_t before = fileUnit;
    for (std::uint64_t steps = 0; before > 0 && steps < kWalk;) {
        --before;
        if (isCopyUnit(before)) continue;
        if (searched(before) || soundAt(before, believed(before))) break;
        ++steps;
    }
    std::uint64_t after = fileUnit;
    for (std::uint64_t steps = 0; after < last && steps < kWalk;) {
        ++after;
        if (after >= last) break;
        if (isCopyUnit(after)) continue;
        if (searched(after) || soundAt(after, believed(after))) break;
        ++steps;
    }
    markSearched(before + 1, after);
    const std::int64_t from = static_cast<std::int64_t>(before * kUnitSize) + believed(before);
    const std::int64_t to = static_cast<std::int64_t>(after * kUnitSize) + believed(after);
    const std::int64_t lo = std::max<std::int64_t>(0, std::min(from, to) - static_cast<std::int64_t>(kUnitSize));
    const std::int64_t hi = std::min<std::int64_t>(static_cast<std::int64_t>(size_),
                                                   std::max(from, to) + 2 * static_cast<std::int64_t>(kUnitSize));
    if (hi <= lo) return;
    // The stretch's units lie after `before` or before `after`, each side
    // displaced by what was inserted or deleted there; when the bytes
    // between are far more than the stretch (a large insertion, or a
    // boundary that was moved away), only both ends are scanned.
    const std::uint64_t reach = std::max<std::uint64_t>(2 * (after - before) * kUnitSize, std::uint64_t{64} << 10);
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo);
    const std::uint64_t bytes = std::min(span, 2 * reach);
    if (bytes > budget_) return;
    budget_ -= bytes;
    std::vector<UnitRun> runs;
    const std::uint64_t start = static_cast<std::uint64_t>(lo), end = static_cast<std::uint64_t>(hi);
    if (span <= 2 * reach) {
        scan(start, end, before + 1, after, runs);
    } else {
        scan(start, start + reach, before + 1, after, runs);
        scan(end - reach, end, before + 1, after, runs);
    }
    std::vector<std::int64_t> shifts = {believed(before), believed(after)};
    for (const UnitRun& run : runs)
        if (run.units >= 2) {
            place(run);
            shifts.push_back(run.shift);
        }
    const auto [low, high] = std::minmax_element(shifts.begin(), shifts.end());
    // A unit alone passes by its 32-bit check only: a window that passes
    // by chance would be read as sound data. Every shift in a band of b
    // bytes lets each window pass as about b / 512 numbers: around a
    // deletion of 200 KiB that made a chance unit in about one file in
    // fifty. So a unit alone is taken at the shift of the units before or
    // after the stretch or of a run found in it (a unit cut off from its
    // run by damage), and at a shift of its own only in a band of at most
    // kLoneBand bytes (between two small edits close together): at most
    // five numbers a window, a chance unit in about 800 MiB scanned. As
    // units that moved but are whole lie in order without
    // overlap, it must also lie wholly in the bytes between `before` and
    // `after`. A unit alone refused stays lost and is rebuilt from the
    // parity.
    const std::int64_t unitBytes = static_cast<std::int64_t>(kUnitSize);
    const bool ownShifts = *high - *low <= kLoneBand;
    for (const UnitRun& run : runs) {
        const bool known = std::find(shifts.begin(), shifts.end(), run.shift) != shifts.end();
        const bool inBand = ownShifts && run.shift >= *low && run.shift <= *high;
        if (run.units != 1 || run.firstUnit <= before || run.firstUnit >= after || !(known || inBand)) continue;
        const std::int64_t at = static_cast<std::int64_t>(run.firstUnit * kUnitSize) + run.shift;
        if (at >= from + unitBytes && at + unitBytes <= to) place(run);
    }
}

void UnitSearch::scan(std::uint64_t from, std::uint64_t to, std::uint64_t singlesFrom, std::uint64_t singlesTo,
                      std::vector<UnitRun>& runs) {  // appends
    RunBuilder builder(runs, singlesFrom, singlesTo);
    buffer_.resize(kScanPiece + kUnitSize);
    for (std::uint64_t at = from; at < to; at += kScanPiece) {
        const std::size_t starts = static_cast<std::size_t>(std::min<std::uint64_t>(kScanPiece, to - at));
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(starts + kUnitSize - 1, size_ - at));
        const std::size_t got = in_.readAt(at, buffer_.data(), want);
        found_.clear();
        finder_.find(buffer_.data(), got, starts, at, found_, crcs_);
        for (const UnitFinder::Found& f : found_) builder.add(f);
    }
    builder.finish();
}

void UnitSearch::searchEverywhere() {
    std::vector<UnitRun> runs;
    std::uint64_t skipTo = 0;
    buffer_.resize(std::max(buffer_.size(), kProbeBytes));
    for (std::uint64_t at = 0; at + kUnitSize <= size_; at += kProbeStep) {
        if (at < skipTo) continue;
        const std::size_t got = in_.readAt(at, buffer_.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kProbeBytes, size_ - at)));
        found_.clear();
        finder_.find(buffer_.data(), got, kProbeBytes - kUnitSize + 1, at, found_, crcs_);
        runs.clear();
        RunBuilder builder(runs);
        for (const UnitFinder::Found& f : found_) builder.add(f);
        builder.finish();
        for (UnitRun run : runs) {
            const std::uint64_t lastUnit = run.firstUnit + run.units - 1;
            const bool inPlace = segmentShift(run.firstUnit) == run.shift && segmentShift(lastUnit) == run.shift;
            if (inPlace || placedAt(run.firstUnit) == run.shift) continue;
            // Followed to both ends, a unit at a time (a header copy's
            // place is stepped over).
            const std::uint64_t last = finder_.layout().lastFileUnit();
            // Units whose own segment is at this shift are in place: the
            // run is followed only as far as it is displaced.
            auto grows = [&](std::uint64_t u) {
                if (budget_ < kUnitSize || segmentShift(u) == run.shift) return false;
                budget_ -= kUnitSize;
                return soundAt(u, run.shift);
            };
            std::uint64_t end = lastUnit + 1;
            while (end < last && (isCopyUnit(end) ? end + 1 < last && grows(end + 1) : grows(end)))
                end += isCopyUnit(end) ? 2 : 1;
            std::uint64_t first = run.firstUnit;
            while (first > 1 && (isCopyUnit(first - 1) ? first > 2 && grows(first - 2) : grows(first - 1)))
                first -= isCopyUnit(first - 1) ? 2 : 1;
            run.firstUnit = first;
            run.units = end - first;
            place(run);
            skipTo = std::max(skipTo, fileSpan(end, run.shift));
        }
    }
}

void UnitSearch::place(const UnitRun& run) {
    // Units at their own segment's shift are where the copies put them
    // already; the others are placed where no placement is yet.
    std::uint64_t u = run.firstUnit;
    const std::uint64_t end = run.firstUnit + run.units;
    while (u < end) {
        const std::uint64_t segmentEnd = std::min(end, (u / kCopySpacing + 1) * kCopySpacing);
        if (segmentShift(u) != run.shift) placePart(u, segmentEnd, run.shift);
        u = segmentEnd;
    }
}

void UnitSearch::placePart(std::uint64_t from, std::uint64_t to, std::int64_t shift) {
    std::uint64_t added = 0;
    while (from < to && placed_.size() < kMaxPlaced) {
        auto next = placed_.upper_bound(from);
        if (next != placed_.begin()) {
            auto prev = std::prev(next);
            if (from < prev->second.first) {  // covered already
                from = prev->second.first;
                continue;
            }
        }
        const std::uint64_t gapEnd = next == placed_.end() ? to : std::min(to, next->first);
        if (gapEnd > from) {
            placed_.emplace(from, std::make_pair(gapEnd, shift));
            for (std::uint64_t v = from; v < gapEnd; ++v) added += isCopyUnit(v) ? 0 : 1;
        }
        from = gapEnd;
    }
    if (added == 0) return;
    anyPlaced_.store(true, std::memory_order_release);
    unitsPlaced_ += added;
    if (report_ == nullptr) return;
    report_->unitsDisplaced = true;
    std::string note = plural(unitsPlaced_, "unit", "units") +
                       " found by their checks away from where the header copies put them (bytes inserted, deleted or "
                       "moved between two copies); read where they lie";
    if (noteAt_ < report_->notes.size()) report_->notes[noteAt_] = std::move(note);
    else {
        noteAt_ = report_->notes.size();
        report_->notes.push_back(std::move(note));
    }
}

void UnitSearch::pieces(std::uint64_t first, std::uint64_t count, std::vector<Piece>& out) {
    out.clear();
    const std::uint64_t end = first + count;
    auto add = [&](std::uint64_t from, std::uint64_t to, std::int64_t shift) {
        if (from >= to) return;
        if (!out.empty() && out.back().shift == shift && out.back().firstFileUnit + out.back().count == from)
            out.back().count += to - from;
        else
            out.push_back({from, to - from, shift});
    };
    if (!anyPlaced_.load(std::memory_order_acquire)) {
        for (std::uint64_t u = first; u < end;) {
            const std::uint64_t segmentEnd = std::min(end, (u / kCopySpacing + 1) * kCopySpacing);
            add(u, segmentEnd, segmentShift(u));
            u = segmentEnd;
        }
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::uint64_t u = first; u < end;) {
        auto next = placed_.upper_bound(u);
        if (next != placed_.begin()) {
            auto prev = std::prev(next);
            if (u < prev->second.first) {
                const std::uint64_t to = std::min(end, prev->second.first);
                add(u, to, prev->second.second);
                u = to;
                continue;
            }
        }
        const std::uint64_t to = std::min({end, next == placed_.end() ? end : next->first,
                                           (u / kCopySpacing + 1) * kCopySpacing});
        add(u, to, segmentShift(u));
        u = to;
    }
}

}  // namespace zanrs
