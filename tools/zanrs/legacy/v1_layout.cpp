// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "v1_layout.hpp"

namespace zanrs::legacy {

// Derives the group count and the last group's depth once, so that later queries are plain
// arithmetic. With k = 223, depth 16 and 10000 bytes, a full group holds 3568 bytes, which gives 3
// groups, the last with 2864 bytes in 13 codewords. Empty data gives no groups.
Layout::Layout(const Parameters& code, std::uint64_t dataLength)
    : n_(static_cast<std::uint64_t>(code.n)),
      k_(static_cast<std::uint64_t>(code.k)),
      depth_(static_cast<std::uint64_t>(code.interleave)),
      dataLength_(dataLength) {
    const std::uint64_t perGroup = depth_ * k_;
    groups_ = dataLength / perGroup + (dataLength % perGroup != 0 ? 1 : 0);
    const std::uint64_t rest = dataLength - (groups_ == 0 ? 0 : (groups_ - 1) * perGroup);
    lastDepth_ = static_cast<int>((rest + k_ - 1) / k_);
}

std::uint64_t Layout::dataBytes(std::uint64_t g) const {
    const std::uint64_t perGroup = depth_ * k_;
    return g + 1 == groups_ ? dataLength_ - g * perGroup : perGroup;
}

std::uint64_t Layout::codewordCount() const {
    return groups_ == 0 ? 0 : (groups_ - 1) * depth_ + static_cast<std::uint64_t>(lastDepth_);
}

// For those 10000 bytes and n = 255 this is 32 + 2 * 4080 + 3315 = 11507.
std::uint64_t Layout::fileSize() const {
    return groups_ == 0 ? kHeaderSize : groupOffset(groups_ - 1) + groupBytes(groups_ - 1);
}

}  // namespace zanrs::legacy
