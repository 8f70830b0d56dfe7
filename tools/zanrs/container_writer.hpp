// SPDX-License-Identifier: Apache-2.0 OR MIT
// The writing end of protect(): units in order, header copies where they
// belong.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "engine.hpp"
#include "format.hpp"
#include "pool.hpp"

namespace zanrs {

// Writes the units of a container in order, with a header copy wherever one
// belongs. To a sink with parallel writes, a group's units go as pieces at
// their offsets, written by several threads at once, so no single thread
// bounds how fast the file is written.
class ContainerWriter {
public:
    ContainerWriter(Sink& out, const HeaderCopy& base, unsigned writers)
        : out_(out), base_(base), parallel_(out.parallelWrites()), writers_(parallel_ ? writers : 1) {}

    void know(std::uint64_t length, std::optional<Digest> hash) {
        base_.dataLength = length;
        base_.dataHash = hash;
    }

    void writeUnits(const std::uint8_t* units, std::uint64_t count) {
        while (count > 0) {
            if (isCopyUnit(fileUnit_)) writeCopy(false);
            const std::uint64_t room = kCopySpacing - fileUnit_ % kCopySpacing;
            const std::uint64_t run = std::min(count, room);
            put(units, static_cast<std::size_t>(run * kUnitSize));
            units += run * kUnitSize;
            count -= run;
            fileUnit_ += run;
        }
    }

    // Writes the pieces gathered since the last flush (parallel writes).
    void flush() {
        if (!parallel_) return;
        writers_.run(pieces_.size(), [&](std::size_t i, unsigned) {
            out_.writeAt(pieces_[i].offset, pieces_[i].data, pieces_[i].size);
        });
        pieces_.clear();
        copies_.clear();
    }

    // The last copy, then the copies written before the length and hash were
    // known, where the sink can rewrite them. Returns the container's size.
    std::uint64_t finish() {
        if (fileUnit_ == 0) writeCopy(false);
        writeCopy(true);
        flush();
        if (out_.canRewrite()) {
            for (const std::uint64_t unit : incomplete_) {
                HeaderCopy copy = base_;
                copy.unit = unit;
                const UnitBytes bytes = zanrs::writeCopy(copy);
                if (parallel_)
                    out_.writeAt(unit * kUnitSize, bytes.data(), bytes.size());
                else
                    out_.rewriteAt(unit * kUnitSize, bytes.data(), bytes.size());
            }
        }
        return offset_;
    }

private:
    struct Piece {
        std::uint64_t offset;
        const std::uint8_t* data;
        std::size_t size;
    };
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    void put(const std::uint8_t* data, std::size_t size) {
        if (!parallel_) {
            out_.write(data, size);
            offset_ += size;
            return;
        }
        for (std::size_t at = 0; at < size; at += kPiece) {
            const std::size_t take = std::min(kPiece, size - at);
            pieces_.push_back({offset_, data + at, take});
            offset_ += take;
        }
    }

    void writeCopy(bool last) {
        HeaderCopy copy = base_;
        copy.unit = fileUnit_;
        copy.lastUnit = last;
        if (!copy.dataLength || !copy.dataHash) incomplete_.push_back(fileUnit_);
        copies_.push_back(zanrs::writeCopy(copy));
        put(copies_.back().data(), copies_.back().size());
        if (!parallel_) copies_.clear();
        ++fileUnit_;
    }

    Sink& out_;
    HeaderCopy base_;
    bool parallel_;
    WorkerPool writers_;
    std::uint64_t fileUnit_ = 0;
    std::uint64_t offset_ = 0;
    std::vector<std::uint64_t> incomplete_;
    std::vector<Piece> pieces_;
    std::deque<UnitBytes> copies_;  // stable until flushed
};

}  // namespace zanrs
