// SPDX-License-Identifier: Apache-2.0 OR MIT
// The checksums of the container: CRC-32C for every 512-byte unit and for
// the header copies, and BLAKE2b-256 for the whole data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zanrs {

// CRC-32C (Castagnoli, reflected 0x82F63B78), continued from `crc` (0 to
// start). Uses the processor's CRC32 instruction where there is one.
std::uint32_t crc32c(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept;
// Four CRC-32C of `size` bytes each at once, each continued from its
// crc[i]; the results replace them. The four run as independent chains
// through the CRC instruction, so they cost about what one does.
void crc32cFour(std::uint32_t crc[4], const std::uint8_t* const data[4], std::size_t size) noexcept;
// The portable table form, always (tests compare the two).
std::uint32_t crc32cPortable(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept;

using Digest = std::array<std::uint8_t, 32>;

// BLAKE2b with a 32-byte digest and no key.
class Blake2b {
public:
    Blake2b() noexcept;
    void update(const std::uint8_t* data, std::size_t size) noexcept;
    Digest finish() noexcept;

private:
    void compress(const std::uint8_t* block, bool last) noexcept;

    std::uint64_t h_[8];
    std::uint64_t counter_ = 0;  // bytes compressed (data lengths stay below 2^64)
    std::uint8_t buffer_[128];
    std::size_t fill_ = 0;
};

Digest blake2b256(const std::uint8_t* data, std::size_t size) noexcept;

}  // namespace zanrs
