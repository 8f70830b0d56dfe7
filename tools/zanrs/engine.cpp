// SPDX-License-Identifier: Apache-2.0 OR MIT
// The engine's memory sources and sinks; protect() and repair() live in
// protect.cpp and repair.cpp.
#include "engine.hpp"

#include <algorithm>
#include <cstring>

namespace zanrs {

std::size_t readFully(Source& in, std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const std::size_t n = in.read(data + got, size - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

std::size_t MemorySource::read(std::uint8_t* data, std::size_t size) {
    const std::size_t take = std::min(size, data_.size() - at_);
    if (take > 0) std::memcpy(data, data_.data() + at_, take);
    at_ += take;
    return take;
}

std::size_t MemoryRandomSource::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    if (offset >= data_.size()) return 0;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, data_.size() - offset));
    std::memcpy(data, data_.data() + offset, take);
    return take;
}

void MemorySink::rewriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    if (offset > bytes_.size() || size > bytes_.size() - offset) throw IoError("rewrite beyond the end");
    std::memcpy(bytes_.data() + offset, data, size);
}

void Sink::writeGatherAt(std::uint64_t offset, const std::uint8_t* data, std::size_t stride, std::size_t piece,
                         std::uint64_t size) {
    std::uint8_t buffer[64 * 1024];
    std::size_t used = 0;
    while (size > 0) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(piece, size));
        if (used + take > sizeof buffer) {
            writeAt(offset, buffer, used);
            offset += used;
            used = 0;
        }
        std::memcpy(buffer + used, data, take);
        used += take;
        data += stride;
        size -= take;
    }
    if (used > 0) writeAt(offset, buffer, used);
}

}  // namespace zanrs
