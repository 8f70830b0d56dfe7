// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "large_buffer.hpp"

#include <atomic>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zanrs {
namespace {

std::atomic<std::uint64_t> reserved{0};

}  // namespace

std::uint64_t largeBytesReserved() { return reserved.load(); }

void reserveLarge(std::vector<std::uint8_t>& v, std::size_t size) {
    if (v.capacity() >= size) return;
    reserved += size - v.capacity();
    v.reserve(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The whole huge pages inside the new room; the advice is only a hint.
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(v.data()) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(v.data()) + v.capacity()) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace zanrs
