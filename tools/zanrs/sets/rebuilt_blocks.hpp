// SPDX-License-Identifier: Apache-2.0 OR MIT
// The blocks a repair has rebuilt, kept until their files are written: in
// memory up to a bound, then in an unnamed temporary file, which the
// system removes however the process ends (kept in memory where none can
// be made). Any thread may put and get.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace zanrs::sets {

class RebuiltBlocks {
public:
    RebuiltBlocks(std::uint32_t blockSize, std::uint64_t memoryBound = std::uint64_t{64} << 20)
        : b_(blockSize), memoryBound_(memoryBound) {}
    ~RebuiltBlocks();
    RebuiltBlocks(const RebuiltBlocks&) = delete;
    RebuiltBlocks& operator=(const RebuiltBlocks&) = delete;

    void put(std::uint64_t g, const std::uint8_t* data);
    bool has(std::uint64_t g) const;
    // Throws IoError when the temporary file cannot be read back.
    void get(std::uint64_t g, std::uint8_t* out) const;
    std::uint64_t spilled() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return spilled_.size();
    }

private:
    bool holds(std::uint64_t g) const { return memory_.count(g) != 0 || spilled_.count(g) != 0; }
    bool seek(std::uint64_t offset) const;
    bool spill(std::uint64_t g, const std::uint8_t* data);

    std::uint32_t b_;
    std::uint64_t memoryBound_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> memory_;
    std::map<std::uint64_t, std::uint64_t> spilled_;
    std::FILE* file_ = nullptr;
    bool noFile_ = false;
    std::uint64_t next_ = 0;
    mutable std::mutex mutex_;
};

}  // namespace zanrs::sets
