// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "container_reader.hpp"

#include <cstring>

namespace zanrs {
namespace {

std::optional<HeaderCopy> copyAt(RandomSource& in, std::uint64_t offset, Discovery& found) {
    UnitBytes bytes{};
    if (in.readAt(offset, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    if (std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0) found.signatureSeen = true;
    return readCopy(bytes.data(), found.why);
}

bool better(const std::optional<HeaderCopy>& candidate, const std::optional<HeaderCopy>& current) {
    if (!candidate) return false;
    if (!current) return true;
    const int a = (candidate->dataLength ? 1 : 0) + (candidate->dataHash ? 1 : 0);
    const int b = (current->dataLength ? 1 : 0) + (current->dataHash ? 1 : 0);
    return a > b;
}

}  // namespace

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

Discovery discover(RandomSource& in, std::uint64_t size) {
    Discovery found;
    auto consider = [&](std::uint64_t unit) {
        if ((unit + 1) * kUnitSize > size) return false;
        std::optional<HeaderCopy> c = copyAt(in, unit * kUnitSize, found);
        if (c && c->unit != unit) return false;  // a copy that is not where it says
        if (better(c, found.copy)) found.copy = c;
        return found.copy && found.copy->dataLength && found.copy->dataHash;
    };
    if (consider(0)) return found;
    if (size >= kUnitSize && consider(size / kUnitSize - 1)) return found;
    for (std::uint64_t unit = kCopySpacing; unit * kUnitSize < size; unit += kCopySpacing)
        if (consider(unit)) return found;
    if (found.copy) return found;

    const std::uint64_t window = std::uint64_t{4} << 20;
    std::vector<std::uint8_t> buffer;
    auto scan = [&](std::uint64_t from, std::uint64_t to) {
        buffer.resize(static_cast<std::size_t>(to - from));
        const std::size_t got = in.readAt(from, buffer.data(), buffer.size());
        for (std::size_t i = 0; i + kUnitSize <= got; ++i) {
            if (buffer[i] != kSignature[0] || std::memcmp(&buffer[i], kSignature, sizeof kSignature) != 0) continue;
            found.signatureSeen = true;
            std::optional<HeaderCopy> c = readCopy(&buffer[i], found.why);
            if (!c || c->unit > (std::uint64_t{1} << 50)) continue;
            found.copy = c;
            found.shift = static_cast<std::int64_t>(from + i) - static_cast<std::int64_t>(c->unit * kUnitSize);
            return true;
        }
        return false;
    };
    if (scan(0, std::min(size, window))) return found;
    if (size > window) scan(size - window, size);
    return found;
}

Alignment::Alignment(RandomSource& in, std::uint64_t size, const Layout& layout, std::int64_t start,
                     RepairReport& report)
    : in_(in), size_(size) {
    const std::uint64_t last = layout.lastFileUnit();
    std::int64_t shift = start;
    for (std::uint64_t unit = 0; unit <= last; unit += kCopySpacing) {
        if (static_cast<std::int64_t>(unit * kUnitSize) + shift > static_cast<std::int64_t>(size) + kSearch) {
            // Past the end of the file: these copies are lost with it.
            report.copiesDamaged += (last - unit) / kCopySpacing + 1 + (last % kCopySpacing != 0 ? 1 : 0);
            end_ = shift;
            if (shifts_.empty()) shifts_.push_back(shift);
            return;
        }
        const std::optional<std::int64_t> found = locate(unit, shift);
        ++(found ? report.copiesFound : report.copiesDamaged);
        if (found && *found != shift) {
            const std::int64_t moved = *found - shift;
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
    if (last % kCopySpacing != 0) ++(locate(last, shift) ? report.copiesFound : report.copiesDamaged);
    end_ = shift;
}

bool Alignment::soundCopyAt(std::int64_t offset, std::uint64_t unit) {
    if (offset < 0) return false;
    Discovery unused;
    const std::optional<HeaderCopy> c = copyAt(in_, static_cast<std::uint64_t>(offset), unused);
    return c && c->unit == unit;
}

std::optional<std::int64_t> Alignment::locate(std::uint64_t unit, std::int64_t shift) {
    const std::int64_t expected = static_cast<std::int64_t>(unit * kUnitSize) + shift;
    if (soundCopyAt(expected, unit)) return shift;
    const std::int64_t from = std::max<std::int64_t>(0, expected - kSearch);
    const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(size_), expected + kSearch + static_cast<std::int64_t>(kUnitSize));
    if (to - from < static_cast<std::int64_t>(kUnitSize)) return std::nullopt;
    window_.resize(static_cast<std::size_t>(to - from));
    const std::size_t got = in_.readAt(static_cast<std::uint64_t>(from), window_.data(), window_.size());
    std::string why;
    for (std::size_t i = 0; i + kUnitSize <= got; ++i) {
        if (window_[i] != kSignature[0] || std::memcmp(&window_[i], kSignature, sizeof kSignature) != 0) continue;
        const std::optional<HeaderCopy> c = readCopy(&window_[i], why);
        if (c && c->unit == unit) return from + static_cast<std::int64_t>(i) - static_cast<std::int64_t>(unit * kUnitSize);
    }
    return std::nullopt;
}

std::size_t readUnitsAt(RandomSource& in, std::uint64_t size, std::int64_t at, std::uint8_t* data, std::size_t bytes) {
    if (at < 0 || static_cast<std::uint64_t>(at) >= size) return 0;
    return in.readAt(static_cast<std::uint64_t>(at), data, bytes);
}

namespace {

void readUnits(RandomSource& in, std::uint64_t size, const Alignment& alignment, std::uint64_t first,
               std::uint64_t count, std::uint8_t* units, std::uint8_t* present) {
    std::uint64_t j = 0;
    while (j < count) {
        const std::uint64_t fileUnit = Layout::fileUnit(first + j);
        // Units up to the next copy are contiguous in the file.
        const std::uint64_t run = std::min(count - j, kCopySpacing - fileUnit % kCopySpacing);
        const std::int64_t at = static_cast<std::int64_t>(fileUnit * kUnitSize) + alignment.shift(fileUnit);
        const std::size_t want = static_cast<std::size_t>(run * kUnitSize);
        const std::size_t got = readUnitsAt(in, size, at, units + j * kUnitSize, want);
        std::memset(units + j * kUnitSize + got, 0, want - got);  // what the file does not hold
        for (std::uint64_t i = 0; i < run; ++i) present[j + i] = i < got / kUnitSize ? 1 : 0;
        j += run;
    }
}

}  // namespace

void readGroupUnits(RandomSource& in, std::uint64_t size, const Alignment& alignment, std::uint64_t first,
                    std::uint64_t count, std::vector<std::uint8_t>& units, std::vector<std::uint8_t>& present) {
    units.resize(static_cast<std::size_t>(count * kUnitSize));
    present.resize(static_cast<std::size_t>(count));
    readUnits(in, size, alignment, first, count, units.data(), present.data());
}

}  // namespace zanrs
