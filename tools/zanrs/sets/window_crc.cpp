// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "window_crc.hpp"

#include <array>
#include <vector>

#include "checksum.hpp"

namespace zanrs::sets {
namespace {

// The reflected CRC-32C register, one byte at a time, without the
// inversions at either end: linear in the register and the byte.
struct Table {
    std::array<std::uint32_t, 256> t{};
    Table() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i;
            for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0x82F63B78u & (0u - (r & 1)));
            t[i] = r;
        }
    }
    std::uint32_t step(std::uint32_t r, std::uint8_t byte) const { return t[(r ^ byte) & 0xFF] ^ (r >> 8); }
};

const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

void windowCrcs(const std::uint8_t* data, std::size_t size, std::size_t window, std::uint32_t* out) {
    if (window == 0 || size < window) return;
    const Table& t = table();
    // The register after window + 1 bytes, less what the first of them and
    // the starting register contribute, is the register of the next window:
    // out[x] is that correction for a first byte x.
    std::uint32_t ones = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < window; ++i) ones = t.step(ones, 0);
    const std::uint32_t constant = ones ^ t.step(ones, 0);
    std::array<std::uint32_t, 256> leaving{};
    for (std::uint32_t x = 0; x < 256; ++x) {
        std::uint32_t r = t.step(0, static_cast<std::uint8_t>(x));
        for (std::size_t i = 0; i < window; ++i) r = t.step(r, 0);
        leaving[x] = r ^ constant;
    }
    std::uint32_t r = ~crc32c(0, data, window);
    out[0] = ~r;
    for (std::size_t i = 0; i + window < size; ++i) {
        r = t.step(r, data[i + window]) ^ leaving[data[i]];
        out[i + 1] = ~r;
    }
}

std::uint32_t crc32cShift(std::uint32_t crc, std::uint64_t length) {
    static const std::vector<std::uint8_t> zeros(std::size_t{1} << 16, 0);
    std::uint32_t a = crc, z = 0;
    for (std::uint64_t left = length; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(left < zeros.size() ? left : zeros.size());
        a = crc32c(a, zeros.data(), n);
        z = crc32c(z, zeros.data(), n);
        left -= n;
    }
    return a ^ z;
}

}  // namespace zanrs::sets
