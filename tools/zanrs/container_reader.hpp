// SPDX-License-Identifier: Apache-2.0 OR MIT
// Finding the header copies of a container, and the units of a group,
// wherever damage, insertions or deletions have left them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine.hpp"
#include "format.hpp"
#include "pool.hpp"
#include "unit_scan.hpp"

namespace zanrs {

std::string plural(std::uint64_t n, const char* one, const char* many);

// Where the container's header copies are, and which description of the
// file they give.
struct Discovery {
    std::optional<HeaderCopy> copy;  // the description chosen
    std::int64_t shift = 0;          // bytes the file is displaced by (insertions before the copy found)
    bool signatureSeen = false;
    std::string why;                 // of the last unsound copy
    std::vector<std::string> notes;  // how the copies' disagreement was settled
};

// Every copy at its place (unit 0, every copy position, the last unit) is
// read; copies that pass their own check vote for the description they
// give. When they disagree, the units decide where they can tell (the
// description under which more of a sample of units spread over its layout
// check), then the number of copies; copies that disagree with the winner
// are never used. Failing any copy at its place, the copies at any byte
// offset near both ends vote the same way, each with the displacement its
// place implies (bytes inserted or deleted before it).
Discovery discover(RandomSource& in, std::uint64_t size);

// How many of up to `samples` units spread over `layout` check where the
// layout puts them, displaced by `shift` bytes.
std::uint64_t unitsThatCheck(RandomSource& in, std::uint64_t size, const Layout& layout, std::int64_t shift,
                             std::uint64_t samples);

// How far each segment of the file (the units from one copy position to
// the next) has moved: bytes inserted or deleted shift everything after
// them. A segment's copy is looked for where it belongs, failing that
// within kSearch bytes of it, and failing that anywhere in the file (one
// scan, made the first time it is needed); the copy found gives the
// segment's shift. A unit that fails under its segment's shift is looked
// for by its check (UnitSearch): between the units around it that check,
// then in the whole file. So insertions and deletions of any size and
// number, and stretches duplicated or moved, with their copies or without,
// are read where they lie.
class Alignment {
public:
    static constexpr std::int64_t kSearch = 64 * 1024;

    // Looks for every copy of `layout` that `description` agrees with
    // (from a start displaced by `start`), counting in `report` those found
    // and those damaged or stale among the places the file holds, and
    // noting every displacement. Units found later by their checks away
    // from their segment's shift are noted in `report` too (unitsDisplaced
    // and a note), so it must outlive the alignment.
    Alignment(RandomSource& in, std::uint64_t size, const Layout& layout, const HeaderCopy& description,
              std::int64_t start, RepairReport& report);

    // The shift of a unit's segment.
    std::int64_t shift(std::uint64_t fileUnit) const { return shifts_[segment(fileUnit)]; }
    // The shift to try for a unit that fails under its segment's: where
    // its check found it, else the next segment's (the unit may lie after
    // an insertion within its segment).
    std::int64_t nextShift(std::uint64_t fileUnit) const;
    std::int64_t endShift() const { return end_; }
    // Where a unit that fails under its segment's shift was found by its
    // check, searching the first time it is asked (see UnitSearch). Safe
    // from any thread.
    std::optional<std::int64_t> foundShift(std::uint64_t fileUnit) const;
    // The file units [first, first + count) in pieces of one shift: units
    // found by their checks at their found shift, the others at their
    // segment's (what readGroupUnits reads). Safe from any thread.
    void pieces(std::uint64_t first, std::uint64_t count, std::vector<UnitSearch::Piece>& out) const;

private:
    std::size_t segment(std::uint64_t fileUnit) const {
        return static_cast<std::size_t>(std::min<std::uint64_t>(fileUnit / kCopySpacing, shifts_.size() - 1));
    }
    enum class Found { none, ours, other };
    Found copyAt(std::int64_t offset, std::uint64_t unit);
    // The shift at which the copy of `unit` lies, if found; `stale` tells
    // whether its place held a sound copy of another description.
    std::optional<std::int64_t> locate(std::uint64_t unit, std::int64_t shift, bool& stale);
    // The shift of the copy of `unit` found anywhere, nearest `shift`.
    std::optional<std::int64_t> locateAnywhere(std::uint64_t unit, std::int64_t shift);

    RandomSource& in_;
    std::uint64_t size_;
    HeaderCopy description_;
    std::vector<std::int64_t> shifts_;
    std::int64_t end_ = 0;
    std::vector<std::uint8_t> window_;
    bool scanned_ = false;
    std::vector<std::pair<std::uint64_t, std::int64_t>> anywhere_;  // (unit, shift), sorted
    std::unique_ptr<UnitSearch> units_;  // searches lazily; its state changes under const use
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
// in Layout) into `units`, each where the alignment places it; present[j]
// says whether unit j was there.
// With `readers`, the runs between copies are read on its threads (the
// source must take concurrent reads).
void readGroupUnits(RandomSource& in, std::uint64_t size, const Alignment& alignment, std::uint64_t first,
                    std::uint64_t count, std::vector<std::uint8_t>& units, std::vector<std::uint8_t>& present,
                    WorkerPool* readers = nullptr);

}  // namespace zanrs
