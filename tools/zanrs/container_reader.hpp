// SPDX-License-Identifier: Apache-2.0 OR MIT
// Finding the header copies of a container, and the units of a group,
// wherever damage, insertions or deletions have left them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine.hpp"
#include "format.hpp"

namespace zanrs {

std::string plural(std::uint64_t n, const char* one, const char* many);

// Where the container's header copies are, and which one is used.
struct Discovery {
    std::optional<HeaderCopy> copy;
    std::int64_t shift = 0;  // bytes the file is displaced by (insertions before the copy found)
    bool signatureSeen = false;
    std::string why;  // of the last unsound copy
};

// The copy at unit 0, at the end, and at every copy position until one that
// holds both the length and the hash; failing all, a search for a copy at
// any byte offset near both ends (bytes inserted or deleted before it).
Discovery discover(RandomSource& in, std::uint64_t size);

// How far each segment of the file (the units from one copy position to
// the next) has moved: bytes inserted or deleted shift everything after
// them. A segment's copy is looked for where it belongs and, failing that,
// within kSearch bytes of it; the copy found gives the segment's shift.
class Alignment {
public:
    static constexpr std::int64_t kSearch = 64 * 1024;

    // Looks for every copy of `layout` (from a start displaced by `start`),
    // counting in `report` those found and those damaged, and noting every
    // displacement.
    Alignment(RandomSource& in, std::uint64_t size, const Layout& layout, std::int64_t start, RepairReport& report);

    // Shifts to try for a unit: its segment's, then the next segment's (the
    // unit may lie after an insertion within its segment).
    std::int64_t shift(std::uint64_t fileUnit) const { return shifts_[segment(fileUnit)]; }
    std::int64_t nextShift(std::uint64_t fileUnit) const {
        const std::size_t s = segment(fileUnit);
        return s + 1 < shifts_.size() ? shifts_[s + 1] : end_;
    }
    std::int64_t endShift() const { return end_; }

private:
    std::size_t segment(std::uint64_t fileUnit) const {
        return static_cast<std::size_t>(std::min<std::uint64_t>(fileUnit / kCopySpacing, shifts_.size() - 1));
    }
    bool soundCopyAt(std::int64_t offset, std::uint64_t unit);
    std::optional<std::int64_t> locate(std::uint64_t unit, std::int64_t shift);

    RandomSource& in_;
    std::uint64_t size_;
    std::vector<std::int64_t> shifts_;
    std::int64_t end_ = 0;
    std::vector<std::uint8_t> window_;
};

// Reads of one source from several threads, one at a time.
class LockedSource final : public RandomSource {
public:
    explicit LockedSource(RandomSource& in) : in_(in) {}
    std::uint64_t size() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return in_.size();
    }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return in_.readAt(offset, data, size);
    }
    bool concurrentReads() const override { return true; }

private:
    RandomSource& in_;
    std::mutex mutex_;
};

// Reads `bytes` at a possibly displaced offset; 0 outside the file.
std::size_t readUnitsAt(RandomSource& in, std::uint64_t size, std::int64_t at, std::uint8_t* data, std::size_t bytes);

// Reads the units [first, first + count) of the container (unit numbers as
// in Layout) into `units`; present[j] says whether unit j was there.
void readGroupUnits(RandomSource& in, std::uint64_t size, const Alignment& alignment, std::uint64_t first,
                    std::uint64_t count, std::vector<std::uint8_t>& units, std::vector<std::uint8_t>& present);

}  // namespace zanrs
