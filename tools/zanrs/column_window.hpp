// SPDX-License-Identifier: Apache-2.0 OR MIT
// A window of a group's codewords in memory: columns c0 .. c0 + w - 1 of
// all n shards of its symbol stream (format.hpp), so a damaged group is
// repaired a window at a time and never held whole. The window of all d
// columns is the whole stream.
#pragma once

#include <cstdint>
#include <vector>

#include "format.hpp"
#include "group_codec.hpp"
#include "pool.hpp"

namespace zanrs {

class ColumnWindow {
public:
    // `storage` grows to n * width bytes when smaller (with `hold` false
    // it is not touched: the window then only tells where units lie).
    ColumnWindow(const Layout& layout, const Layout::Group& group, std::uint64_t c0, std::uint64_t width,
                 std::vector<std::uint8_t>& storage, bool hold = true);

    std::uint64_t firstColumn() const { return c0_; }
    std::uint64_t width() const { return w_; }
    // Shard s's symbols of the window's columns.
    std::uint8_t* row(int s) { return s_ + static_cast<std::uint64_t>(s) * w_; }

    // Stream positions of unit u of the group (data units, then parity
    // units): where they start and how many (512 with the check for a data
    // unit, 508 for a parity unit, whose check is not among the symbols).
    std::uint64_t unitStart(std::uint64_t u) const;
    std::uint64_t unitSymbols(std::uint64_t u) const;
    // Copies into `to` (the unit's bytes) the symbols of unit u that lie in
    // the window, and returns how many.
    std::uint64_t copyUnitPart(std::uint64_t u, std::uint8_t* to) const;
    // Whether every symbol of unit u lies in the window.
    bool holdsUnit(std::uint64_t u) const;

    struct RepairCounts {
        std::uint64_t decoded = 0;
        std::uint64_t corrected = 0;  // symbols
        std::uint64_t uncorrectable = 0;
    };
    // Repairs the window's codewords. `sound` tells, for every unit of the
    // group, whether it was read intact; `damaged` lists the units that
    // were not (ascending). Data units that lie wholly in the window and
    // check again once repaired are marked sound in `sound` (and listed in
    // `nowSound`), so later passes take them as known; a parity unit's
    // check is not among the symbols, so a damaged one stays an erasure.
    RepairCounts repair(std::vector<std::uint8_t>& sound, const std::vector<std::uint64_t>& damaged,
                        std::vector<std::uint64_t>& nowSound, WorkerPool& pool, CodecSet& codecs);

private:
    // Unit of stream position p, or -1 for the zeros that are not stored.
    std::int64_t unitOf(std::uint64_t p) const;
    // The damaged units with a symbol in the window.
    std::vector<std::uint64_t> inWindow(const std::vector<std::uint64_t>& damaged) const;
    RepairCounts repairByStripe(const std::vector<std::uint8_t>& sound, const std::vector<std::uint64_t>& units,
                                WorkerPool& pool, CodecSet& codecs);
    RepairCounts repairByCodeword(const std::vector<std::uint8_t>& sound, const std::vector<std::uint64_t>& units,
                                  WorkerPool& pool, CodecSet& codecs);
    bool recheck(std::vector<std::uint8_t>& sound, const std::vector<std::uint64_t>& units,
                 std::vector<std::uint64_t>& nowSound);

    Layout::Group group_;
    UnitKey key_;
    int n_, k_;
    std::uint64_t d_, c0_, w_;
    std::uint64_t dataEnd_;      // 512 * data units
    std::uint64_t parityStart_;  // d * k
    std::uint8_t* s_;
};

}  // namespace zanrs
