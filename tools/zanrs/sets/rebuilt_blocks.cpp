// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "rebuilt_blocks.hpp"

#include <cstring>

#include "engine.hpp"

namespace zanrs::sets {

// Keeps rebuilt blocks by number, in memory_ until one more would pass the bound, then in slots of
// a temporary file whose offsets spilled_ records. The first put of a number wins. The lock covers
// each seek with its read or write, because all threads share one file position.
RebuiltBlocks::~RebuiltBlocks() {
    if (file_) std::fclose(file_);
}

bool RebuiltBlocks::has(std::uint64_t g) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return holds(g);
}

void RebuiltBlocks::put(std::uint64_t g, const std::uint8_t* data) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (holds(g)) return;
    // When no temporary file can be made, spill returns false and the block stays in memory beyond
    // the bound.
    if ((memory_.size() + 1) * b_ > memoryBound_ && spill(g, data)) return;
    memory_[g].assign(data, data + b_);
}

void RebuiltBlocks::get(std::uint64_t g, std::uint8_t* out) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = memory_.find(g); it != memory_.end()) {
        std::memcpy(out, it->second.data(), b_);
        return;
    }
    if (!seek(spilled_.at(g)) || std::fread(out, 1, b_, file_) != b_)
        throw IoError("cannot read back a rebuilt block from the temporary file");
}

bool RebuiltBlocks::seek(std::uint64_t offset) const {
#ifdef _WIN32
    return _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool RebuiltBlocks::spill(std::uint64_t g, const std::uint8_t* data) {
    if (!file_ && !noFile_) {
        file_ = std::tmpfile();
        noFile_ = file_ == nullptr;
    }
    if (!file_) return false;
    const std::uint64_t at = next_ * b_;
    if (!seek(at) || std::fwrite(data, 1, b_, file_) != b_)
        throw IoError("cannot write a rebuilt block to the temporary file");
    // Recorded after the full write, so a failed one leaves g absent.
    spilled_[g] = at;
    ++next_;
    return true;
}

}  // namespace zanrs::sets
