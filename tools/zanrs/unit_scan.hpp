// SPDX-License-Identifier: Apache-2.0 OR MIT
// Finding blocks of known length at any byte offset by their checks alone.
//
// A check that is the CRC-32C of a prefix (identity, number, role) followed
// by the block is linear in that prefix's state:
//     crc32c(state, block, length) == crc32c(0, block, length) ^ crc32cShift(state, length).
// So with the CRC-32C of every window of the file at hand (windowCrcs), a
// block that would pass under prefix state P sits at offset i exactly when
// its check ^ window crc at i == crc32cShift(P, length): one lookup an
// offset, whatever the length.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine.hpp"
#include "format.hpp"

namespace zanrs {

// out[i] = crc32c(0, data + i, window) for i = 0 .. size - window (none
// when size < window): the CRC-32C of every window, rolling. A few cycles a
// byte whatever the window; the processor's CRC instruction where there is
// one.
void windowCrcs(const std::uint8_t* data, std::size_t size, std::size_t window, std::uint32_t* out);

// What a starting value contributes after `length` more bytes:
// crc32c(crc, d, length) == crc32c(0, d, length) ^ crc32cShift(crc, length) for every d.
// (A product by x^(8 length) modulo the CRC polynomial; linear in crc.)
std::uint32_t crc32cShift(std::uint32_t crc, std::uint64_t length);

// The rolling CRC of one window length, its table made once, for callers
// that scan many pieces.
class WindowCrc {
public:
    explicit WindowCrc(std::size_t window);
    std::size_t window() const { return window_; }
    // As windowCrcs. `portable` forces the table form (the tests compare).
    void run(const std::uint8_t* data, std::size_t size, std::uint32_t* out, bool portable = false) const;

private:
    std::size_t window_;
    std::uint32_t leaving_[256];  // what a byte leaving the window contributes
};

// A run of consecutive container units found at one shift: file units
// [firstUnit, firstUnit + units) lie at fileUnit * 512 + shift (a header
// copy's place inside the run is part of it, whatever it holds).
struct UnitRun {
    std::uint64_t firstUnit = 0;
    std::uint64_t units = 0;
    std::int64_t shift = 0;
};

// Container units of one layout at any byte offset. A window passes as
// unit f when its last 4 bytes are f's check of its first 508: with the
// window's rolling CRC, the check is an affine function of f's low 32 bits
// that is one to one, so the number is computed from the window (four
// table lookups), not looked up. A unit must also lie in the layout, have
// the role the layout gives its number, and not be blank.
class UnitFinder {
public:
    explicit UnitFinder(const Layout& layout);

    struct Found {
        std::uint64_t offset;    // of the window, in the file
        std::uint64_t fileUnit;  // the number it passes as
    };
    // Appends every window of `data` (at file offset `base`) starting
    // before `starts` (at most size - 511) that passes as a unit, in
    // order of offset. `crcs` is scratch.
    void find(const std::uint8_t* data, std::size_t size, std::size_t starts, std::uint64_t base,
              std::vector<Found>& found, std::vector<std::uint32_t>& crcs) const;

    // Whether file unit f is a data or parity unit of the layout, and its role.
    bool holds(std::uint64_t fileUnit) const;
    Role role(std::uint64_t fileUnit) const;
    const Layout& layout() const { return layout_; }

private:
    std::uint32_t invert(std::uint32_t v) const {
        return inverse_[0][v & 0xFFu] ^ inverse_[1][(v >> 8) & 0xFFu] ^ inverse_[2][(v >> 16) & 0xFFu] ^
               inverse_[3][v >> 24];
    }

    Layout layout_;
    WindowCrc payloadCrc_;
    bool usable_ = false;
    std::uint64_t stride_ = 0;  // units from one group's start to the next
    std::uint32_t inverse_[4][256];
    // For each role and each value of the number's high 32 bits: the low
    // 32 bits that a window's value maps to are invert(value) ^ base.
    struct Offset {
        Role role;
        std::uint64_t high;
        std::uint32_t base;
    };
    std::vector<Offset> offsets_;
};

// Groups units found in order of offset into runs of consecutive numbers
// at one shift; runs of at least two units go to `out`, and single units
// only with numbers in [singlesFrom, singlesTo). (One unit alone may be a
// chance match of its 32-bit check: with n possible numbers, about
// n / 2^32 of random windows pass as some unit; two in a row almost
// never.) Memory is bounded by the runs still open: a run closes once the
// offsets pass it by.
class RunBuilder {
public:
    explicit RunBuilder(std::vector<UnitRun>& out, std::uint64_t singlesFrom = 0, std::uint64_t singlesTo = 0)
        : out_(out), singlesFrom_(singlesFrom), singlesTo_(singlesTo) {}
    void add(const UnitFinder::Found& found);
    // Closes every run (the caller's scan is over).
    void finish();

private:
    struct Open {
        UnitRun run;
        std::uint64_t lastOffset;
    };
    void close(const Open& open);
    std::vector<UnitRun>& out_;
    std::uint64_t singlesFrom_, singlesTo_;
    std::unordered_map<std::int64_t, Open> open_;  // by shift
    std::uint64_t swept_ = 0;
};

// Where the units of a container lie when they are not where the header
// copies put them: each file unit has its segment's shift (given), and a
// unit that fails there is searched for by its check, with bounded work:
//  - around it: the bytes between the nearest units before and after it
//    that check where they are believed to lie (one scan a stretch of
//    failing units; every run found there is placed, whatever its
//    numbers, so a swapped neighbour is found with it; a unit alone only
//    when its number lies between those two units' and its shift between
//    the shifts seen around it, as between two close insertions);
//  - failing that, once, the whole file, sampled: every 16 KiB a probe
//    of 1.5 KiB tests every offset, and a displaced run it meets is
//    followed unit by unit to both its ends. So a moved stretch longer
//    than about 17 KiB is found wherever it lies, with its copy or not.
// Work: at most twice the file's size scanned around failing units (then
// no more is scanned), the probes, and reads along the runs found; memory:
// one scan piece and the runs placed (at most kMaxPlaced).
class UnitSearch {
public:
    static constexpr std::size_t kMaxPlaced = std::size_t{1} << 20;

    UnitSearch(RandomSource& in, std::uint64_t size, const Layout& layout, std::vector<std::int64_t> segmentShifts,
               RepairReport* report);

    // The shift at which file unit `fileUnit` was found by its check away
    // from its segment's shift, searching first when it has not been. For
    // units that fail at their segment's shift. Safe from any thread.
    std::optional<std::int64_t> find(std::uint64_t fileUnit);

    struct Piece {
        std::uint64_t firstFileUnit, count;
        std::int64_t shift;
    };
    // The file units [first, first + count) in pieces of one shift: those
    // found by their checks at the shift found, the others at their
    // segment's. Safe from any thread.
    void pieces(std::uint64_t first, std::uint64_t count, std::vector<Piece>& out);

private:
    std::int64_t segmentShift(std::uint64_t fileUnit) const;
    std::optional<std::int64_t> placedAt(std::uint64_t fileUnit) const;
    std::int64_t believed(std::uint64_t fileUnit) const;
    bool soundAt(std::uint64_t fileUnit, std::int64_t shift);
    bool searched(std::uint64_t fileUnit) const;
    void markSearched(std::uint64_t from, std::uint64_t to);
    void searchAround(std::uint64_t fileUnit);
    void searchEverywhere();
    // Runs in the bytes [from, to); single units numbered in [singlesFrom, singlesTo) too.
    void scan(std::uint64_t from, std::uint64_t to, std::uint64_t singlesFrom, std::uint64_t singlesTo,
              std::vector<UnitRun>& runs);
    void place(const UnitRun& run);
    void placePart(std::uint64_t from, std::uint64_t to, std::int64_t shift);

    RandomSource& in_;
    std::uint64_t size_;
    UnitFinder finder_;
    std::vector<std::int64_t> shifts_;
    RepairReport* report_;
    std::size_t noteAt_ = SIZE_MAX;
    std::uint64_t unitsPlaced_ = 0;

    std::mutex mutex_;
    std::map<std::uint64_t, std::pair<std::uint64_t, std::int64_t>> placed_;  // first -> (end, shift)
    std::map<std::uint64_t, std::uint64_t> searched_;                         // first -> end, merged
    std::atomic<bool> anyPlaced_{false};
    bool everywhere_ = false;
    std::uint64_t budget_;
    std::vector<std::uint8_t> buffer_;
    static constexpr std::size_t kCacheBytes = 64 * 1024;
    std::vector<std::uint8_t> cache_;  // bytes at cacheAt_, for soundAt
    std::uint64_t cacheAt_ = 0;
    std::vector<std::uint32_t> crcs_;
    std::vector<UnitFinder::Found> found_;
};

}  // namespace zanrs
