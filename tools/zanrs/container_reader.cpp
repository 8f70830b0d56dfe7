// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "container_reader.hpp"
#include "large_buffer.hpp"

#include <climits>
#include <cstdint>

#include <algorithm>
#include <cstring>

namespace zanrs {
namespace {

std::optional<HeaderCopy> copyAt(RandomSource& in, std::uint64_t offset, Discovery& found) {
    UnitBytes bytes{};
    if (in.readAt(offset, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    if (std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0) found.signatureSeen = true;
    return readCopy(bytes.data(), found.why);
}

// A sound copy and the displacement of the file its place implies.
struct Placed {
    HeaderCopy copy;
    std::int64_t shift;
};

// One description the copies give, and the copies that agree with it.
struct Candidate {
    HeaderCopy copy;
    std::int64_t shift = 0;  // that of its first copy
    std::uint64_t votes = 0;
    std::uint64_t unitsChecking = 0;
};

// A candidate's copy takes the fields a more complete copy adds.
void complete(HeaderCopy& into, const HeaderCopy& from) {
    if (!into.dataLength) into.dataLength = from.dataLength;
    if (!into.dataHash) into.dataHash = from.dataHash;
}

// The most candidates weighed by their units; more are only counted (a
// file can hold no more than one description's units).
constexpr std::size_t kMaxCandidates = 16;
constexpr std::uint64_t kUnitSamples = 48;

}  // namespace


std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::uint64_t unitsThatCheck(RandomSource& in, std::uint64_t size, const Layout& layout, std::int64_t shift,
                             std::uint64_t samples) {
    const std::uint64_t units = layout.units();
    if (units == 0 || samples == 0) return 0;
    const std::uint64_t count = std::min(units, samples);
    const Layout::Group first = layout.group(0);
    const std::uint64_t perGroup = first.units();
    std::uint64_t passing = 0;
    UnitBytes bytes{};
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t u = count == 1 ? 0 : i * (units - 1) / (count - 1);
        const std::uint64_t g = std::min(u / perGroup, layout.groups() - 1);
        const Layout::Group group = layout.group(g);
        const Role role = u - group.firstUnit < group.dataUnits ? Role::data : Role::parity;
        const std::uint64_t fileUnit = Layout::fileUnit(u);
        const std::int64_t at = static_cast<std::int64_t>(fileUnit * kUnitSize) + shift;
        if (readUnitsAt(in, size, at, bytes.data(), bytes.size()) != bytes.size()) continue;
        if (unitSound(layout.unitKey(), fileUnit, role, bytes.data())) ++passing;
    }
    return passing;
}

namespace {

// Complete copies (with the data's length) make the candidates; every copy
// votes for each candidate it agrees with. The winner is the candidate
// whose units check best, then the one with the most copies.
void elect(RandomSource& in, std::uint64_t size, const std::vector<Placed>& copies, Discovery& found) {
    std::vector<Candidate> candidates;
    for (const Placed& p : copies) {
        if (!p.copy.dataLength) continue;
        auto same = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const Candidate& k) { return sameDescription(k.copy, p.copy); });
        if (same == candidates.end()) candidates.push_back({p.copy, p.shift, 0, 0});
        else complete(same->copy, p.copy);
    }
    for (Candidate& k : candidates)
        for (const Placed& p : copies)
            if (sameDescription(k.copy, p.copy)) ++k.votes;
    if (candidates.empty()) {
        if (!copies.empty()) {  // no length: refused by the caller
            found.copy = copies.front().copy;
            found.shift = copies.front().shift;
        }
        return;
    }
    if (candidates.size() == 1) {
        found.copy = candidates.front().copy;
        found.shift = candidates.front().shift;
        return;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.votes > b.votes; });
    const auto weighed = candidates.begin() + static_cast<std::ptrdiff_t>(std::min(candidates.size(), kMaxCandidates));
    for (auto k = candidates.begin(); k != weighed; ++k) {
        const Layout layout(k->copy.code, k->copy.depth, *k->copy.dataLength, UnitKey::of(k->copy));
        k->unitsChecking = unitsThatCheck(in, size, layout, k->shift, kUnitSamples);
    }
    const auto winner = std::max_element(candidates.begin(), weighed, [](const Candidate& a, const Candidate& b) {
        return a.unitsChecking != b.unitsChecking ? a.unitsChecking < b.unitsChecking : a.votes < b.votes;
    });
    found.copy = winner->copy;
    found.shift = winner->shift;
    std::uint64_t others = 0;
    for (const Candidate& k : candidates)
        if (&k != &*winner) others += k.votes;
    const bool byUnits = winner != candidates.begin() || candidates[0].votes == candidates[1].votes;
    found.notes.push_back(
        "the header copies disagree: " + plural(winner->votes, "copy describes", "copies describe") +
        " the file used, " + plural(others, "copy", "copies") + " another file or another version of it (" +
        plural(candidates.size() - 1, "other description", "other descriptions") + "); " +
        (byUnits ? "the units decided: " + plural(winner->unitsChecking, "unit", "units") + " of a sample of " +
                       std::to_string(kUnitSamples) + " check under the description used"
                 : std::string("the majority decided")));
}

}  // namespace

Discovery discover(RandomSource& in, std::uint64_t size) {
    Discovery found;
    std::vector<Placed> copies;
    auto consider = [&](std::uint64_t unit) {
        std::optional<HeaderCopy> c = copyAt(in, unit * kUnitSize, found);
        if (c && c->unit == unit) copies.push_back({*c, 0});  // a copy that is not where it says does not vote
    };
    const std::uint64_t lastUnit = size / kUnitSize;  // one past the last whole unit
    for (std::uint64_t unit = 0; unit < lastUnit; unit += kCopySpacing) consider(unit);
    if (lastUnit > 0 && (lastUnit - 1) % kCopySpacing != 0) consider(lastUnit - 1);
    elect(in, size, copies, found);
    if (found.copy) return found;

    // No copy at its place: bytes were inserted or deleted before each.
    // The copies at any offset near both ends vote, each with the
    // displacement its place implies.
    const std::uint64_t window = std::uint64_t{4} << 20;
    constexpr std::size_t kMaxPlaced = 256;
    std::vector<std::uint8_t> buffer;
    auto scan = [&](std::uint64_t from, std::uint64_t to) {
        buffer.resize(static_cast<std::size_t>(to - from));
        const std::size_t got = in.readAt(from, buffer.data(), buffer.size());
        for (std::size_t i = 0; i + kUnitSize <= got && copies.size() < kMaxPlaced; ++i) {
            if (buffer[i] != kSignature[0] || std::memcmp(&buffer[i], kSignature, sizeof kSignature) != 0) continue;
            found.signatureSeen = true;
            std::optional<HeaderCopy> c = readCopy(&buffer[i], found.why);
            if (!c || c->unit > (std::uint64_t{1} << 50)) continue;
            copies.push_back(
                {*c, static_cast<std::int64_t>(from + i) - static_cast<std::int64_t>(c->unit * kUnitSize)});
        }
    };
    scan(0, std::min(size, window));
    if (size > window) scan(std::max(window, size - window), size);
    elect(in, size, copies, found);
    return found;
}

Alignment::Alignment(RandomSource& in, std::uint64_t size, const Layout& layout, const HeaderCopy& description,
                     std::int64_t start, RepairReport& report)
    : in_(in), size_(size), description_(description) {
    const std::uint64_t last = layout.lastFileUnit();
    std::int64_t shift = start;
    auto count = [&](bool found, bool stale) {
        ++(found ? report.copiesFound : report.copiesDamaged);
        if (!found && stale) ++report.copiesStale;
    };
    // Copies past the end of the file are lost with it: the size says so,
    // and they are not counted among the copies the file holds.
    auto inFile = [&](std::uint64_t unit, std::int64_t s) {
        return static_cast<std::int64_t>((unit + 1) * kUnitSize) + s <= static_cast<std::int64_t>(size);
    };
    for (std::uint64_t unit = 0; unit <= last; unit += kCopySpacing) {
        if (static_cast<std::int64_t>(unit * kUnitSize) + shift > static_cast<std::int64_t>(size) + kSearch) {
            end_ = shift;
            if (shifts_.empty()) shifts_.push_back(shift);
            units_ = std::make_unique<UnitSearch>(in, size, layout, shifts_, &report);
            return;
        }
        bool stale = false;
        const std::optional<std::int64_t> found = locate(unit, shift, stale);
        if (found || inFile(unit, shift)) count(found.has_value(), stale);
        if (found && *found != shift) {
            const std::int64_t moved = *found - shift;
            report.unitsDisplaced = true;
            report.notes.push_back(
                plural(static_cast<std::uint64_t>(moved < 0 ? -moved : moved), "byte", "bytes") +
                (moved > 0 ? " inserted" : " deleted") + " between offsets " +
                std::to_string(unit == 0 ? 0 : (unit - kCopySpacing) * kUnitSize + static_cast<std::uint64_t>(std::max<std::int64_t>(0, shift))) +
                " and " + std::to_string(unit * kUnitSize + static_cast<std::uint64_t>(std::max<std::int64_t>(0, *found))) +
                " of the file; the units after them are read where they moved to");
            shift = *found;
        }
        shifts_.push_back(shift);
    }
    if (last % kCopySpacing != 0) {
        bool stale = false;
        const std::optional<std::int64_t> found = locate(last, shift, stale);
        if (found || inFile(last, shift)) count(found.has_value(), stale);
    }
    end_ = shift;
    units_ = std::make_unique<UnitSearch>(in, size, layout, shifts_, &report);
}

std::int64_t Alignment::nextShift(std::uint64_t fileUnit) const {
    if (const std::optional<std::int64_t> found = foundShift(fileUnit)) return *found;
    const std::size_t s = segment(fileUnit);
    return s + 1 < shifts_.size() ? shifts_[s + 1] : end_;
}

std::optional<std::int64_t> Alignment::foundShift(std::uint64_t fileUnit) const {
    return units_ ? units_->find(fileUnit) : std::nullopt;
}

void Alignment::pieces(std::uint64_t first, std::uint64_t count, std::vector<UnitSearch::Piece>& out) const {
    if (units_) {
        units_->pieces(first, count, out);
        return;
    }
    out.assign(1, {first, count, shift(first)});
}

Alignment::Found Alignment::copyAt(std::int64_t offset, std::uint64_t unit) {
    if (offset < 0) return Found::none;
    Discovery unused;
    const std::optional<HeaderCopy> c = zanrs::copyAt(in_, static_cast<std::uint64_t>(offset), unused);
    if (!c) return Found::none;
    return c->unit == unit && sameDescription(*c, description_) ? Found::ours : Found::other;
}

std::optional<std::int64_t> Alignment::locate(std::uint64_t unit, std::int64_t shift, bool& stale) {
    const std::int64_t expected = static_cast<std::int64_t>(unit * kUnitSize) + shift;
    const Found there = copyAt(expected, unit);
    if (there == Found::ours) return shift;
    stale = there == Found::other;
    const std::int64_t from = std::max<std::int64_t>(0, expected - kSearch);
    const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(size_), expected + kSearch + static_cast<std::int64_t>(kUnitSize));
    if (to - from < static_cast<std::int64_t>(kUnitSize)) return std::nullopt;
    window_.resize(static_cast<std::size_t>(to - from));
    const std::size_t got = in_.readAt(static_cast<std::uint64_t>(from), window_.data(), window_.size());
    std::string why;
    for (std::size_t i = 0; i + kUnitSize <= got; ++i) {
        if (window_[i] != kSignature[0] || std::memcmp(&window_[i], kSignature, sizeof kSignature) != 0) continue;
        const std::optional<HeaderCopy> c = readCopy(&window_[i], why);
        if (c && c->unit == unit && sameDescription(*c, description_))
            return from + static_cast<std::int64_t>(i) - static_cast<std::int64_t>(unit * kUnitSize);
    }
    return locateAnywhere(unit, shift);
}

std::optional<std::int64_t> Alignment::locateAnywhere(std::uint64_t unit, std::int64_t shift) {
    if (!scanned_) {
        scanned_ = true;
        // The file in pieces that overlap by a unit, so a copy across two
        // pieces is seen whole in one of them.
        constexpr std::size_t kPiece = std::size_t{8} << 20;
        std::vector<std::uint8_t> piece(kPiece + kUnitSize);
        std::string why;
        for (std::uint64_t at = 0; at < size_; at += kPiece) {
            const std::size_t got = in_.readAt(at, piece.data(), piece.size());
            for (std::size_t i = 0; i + kUnitSize <= got && i < kPiece; ++i) {
                const std::uint8_t* p = static_cast<const std::uint8_t*>(
                    std::memchr(&piece[i], kSignature[0], std::min(got - kUnitSize + 1, kPiece) - i));
                if (p == nullptr) break;
                i = static_cast<std::size_t>(p - piece.data());
                if (std::memcmp(p, kSignature, sizeof kSignature) != 0) continue;
                const std::optional<HeaderCopy> c = readCopy(p, why);
                if (!c || !sameDescription(*c, description_) || c->unit > (std::uint64_t{1} << 50)) continue;
                anywhere_.emplace_back(c->unit, static_cast<std::int64_t>(at + i) -
                                                    static_cast<std::int64_t>(c->unit * kUnitSize));
            }
        }
        std::sort(anywhere_.begin(), anywhere_.end());
    }
    std::optional<std::int64_t> best;
    auto distance = [&](std::int64_t s) { return s > shift ? s - shift : shift - s; };
    for (auto it = std::lower_bound(anywhere_.begin(), anywhere_.end(), std::make_pair(unit, INT64_MIN));
         it != anywhere_.end() && it->first == unit; ++it)
        if (!best || distance(it->second) < distance(*best)) best = it->second;
    return best;
}

std::size_t readUnitsAt(RandomSource& in, std::uint64_t size, std::int64_t at, std::uint8_t* data, std::size_t bytes) {
    if (at < 0 || static_cast<std::uint64_t>(at) >= size) return 0;
    return in.readAt(static_cast<std::uint64_t>(at), data, bytes);
}

namespace {

void readUnits(RandomSource& in, std::uint64_t size, const Alignment& alignment, std::uint64_t first,
               std::uint64_t count, std::uint8_t* units, std::uint8_t* present, WorkerPool* readers) {
    struct Run {
        std::uint64_t j, count;
        std::int64_t at;
    };
    std::vector<Run> runs;
    std::vector<UnitSearch::Piece> pieces;
    for (std::uint64_t j = 0; j < count;) {
        const std::uint64_t fileUnit = Layout::fileUnit(first + j);
        // Units up to the next copy are contiguous in the file, except
        // where some were found elsewhere by their checks.
        const std::uint64_t run = std::min(count - j, kCopySpacing - fileUnit % kCopySpacing);
        alignment.pieces(fileUnit, run, pieces);
        for (const UnitSearch::Piece& p : pieces)
            runs.push_back({j + (p.firstFileUnit - fileUnit), p.count,
                            static_cast<std::int64_t>(p.firstFileUnit * kUnitSize) + p.shift});
        j += run;
    }
    auto read = [&](std::size_t r, unsigned) {
        const Run& run = runs[r];
        const std::size_t want = static_cast<std::size_t>(run.count * kUnitSize);
        std::uint8_t* to = units + run.j * kUnitSize;
        const std::size_t got = readUnitsAt(in, size, run.at, to, want);
        std::memset(to + got, 0, want - got);  // what the file does not hold
        for (std::uint64_t i = 0; i < run.count; ++i) present[run.j + i] = i < got / kUnitSize ? 1 : 0;
    };
    if (readers != nullptr && in.concurrentReads())
        readers->run(runs.size(), read);
    else
        for (std::size_t r = 0; r < runs.size(); ++r) read(r, 0);
}

}  // namespace

void readGroupUnits(RandomSource& in, std::uint64_t size, const Alignment& alignment, std::uint64_t first,
                    std::uint64_t count, std::vector<std::uint8_t>& units, std::vector<std::uint8_t>& present,
                    WorkerPool* readers) {
    reserveLarge(units, static_cast<std::size_t>(count * kUnitSize));
    units.resize(static_cast<std::size_t>(count * kUnitSize));
    present.resize(static_cast<std::size_t>(count));
    readUnits(in, size, alignment, first, count, units.data(), present.data(), readers);
}

}  // namespace zanrs
