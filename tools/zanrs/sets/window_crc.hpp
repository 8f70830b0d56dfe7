// SPDX-License-Identifier: Apache-2.0 OR MIT
// The rolling CRC-32C the set commands use to find a file's blocks at any
// byte offset. Until the engine's own scan of windows is in this tree,
// these are a portable table form with the same contract.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zanrs::sets {

// out[i] = crc32c(0, data + i, window) for i = 0 .. size - window: the
// CRC-32C of every window, rolling. Nothing when size < window.
void windowCrcs(const std::uint8_t* data, std::size_t size, std::size_t window, std::uint32_t* out);
// crc32c(crc, d, length) == crc32c(0, d, length) ^ crc32cShift(crc, length)
// for every d.
std::uint32_t crc32cShift(std::uint32_t crc, std::uint64_t length);

}  // namespace zanrs::sets
