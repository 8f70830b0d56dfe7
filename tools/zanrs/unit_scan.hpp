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

#include <cstddef>
#include <cstdint>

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

}  // namespace zanrs
