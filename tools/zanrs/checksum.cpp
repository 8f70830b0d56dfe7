// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "checksum.hpp"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <nmmintrin.h>
#define ZANRS_CRC_INSTRUCTION 1
#else
#define ZANRS_CRC_INSTRUCTION 0
#endif

namespace zanrs {
namespace {

// Slicing-by-8 tables: table[j][b] is the CRC of byte b followed by j zero
// bytes.
struct CrcTables {
    std::uint32_t t[8][256];
    constexpr CrcTables() : t{} {
        for (std::uint32_t b = 0; b < 256; ++b) {
            std::uint32_t c = b;
            for (int i = 0; i < 8; ++i) c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1u)));
            t[0][b] = c;
        }
        for (int j = 1; j < 8; ++j)
            for (std::uint32_t b = 0; b < 256; ++b) t[j][b] = (t[j - 1][b] >> 8) ^ t[0][t[j - 1][b] & 0xFFu];
    }
};
constexpr CrcTables kCrc;

std::uint32_t load32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

#if ZANRS_CRC_INSTRUCTION
__attribute__((target("sse4.2"))) std::uint32_t crc32cInstruction(std::uint32_t crc, const std::uint8_t* data,
                                                                   std::size_t size) noexcept {
#if defined(__x86_64__)
    std::uint64_t c = crc;
    for (; size >= 8; data += 8, size -= 8) {
        std::uint64_t word;
        std::memcpy(&word, data, 8);
        c = _mm_crc32_u64(c, word);
    }
    crc = static_cast<std::uint32_t>(c);
#else
    for (; size >= 4; data += 4, size -= 4) {
        std::uint32_t word;
        std::memcpy(&word, data, 4);
        crc = _mm_crc32_u32(crc, word);
    }
#endif
    for (; size > 0; ++data, --size) crc = _mm_crc32_u8(crc, *data);
    return crc;
}

__attribute__((target("sse4.2"))) void crc32cFourInstruction(std::uint32_t crc[4], const std::uint8_t* const data[4],
                                                             std::size_t size) noexcept {
#if defined(__x86_64__)
    std::uint64_t c0 = crc[0], c1 = crc[1], c2 = crc[2], c3 = crc[3];
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w0, w1, w2, w3;
        std::memcpy(&w0, data[0] + i, 8);
        std::memcpy(&w1, data[1] + i, 8);
        std::memcpy(&w2, data[2] + i, 8);
        std::memcpy(&w3, data[3] + i, 8);
        c0 = _mm_crc32_u64(c0, w0);
        c1 = _mm_crc32_u64(c1, w1);
        c2 = _mm_crc32_u64(c2, w2);
        c3 = _mm_crc32_u64(c3, w3);
    }
    const std::uint32_t c[4] = {static_cast<std::uint32_t>(c0), static_cast<std::uint32_t>(c1),
                                static_cast<std::uint32_t>(c2), static_cast<std::uint32_t>(c3)};
    for (int s = 0; s < 4; ++s) crc[s] = crc32cInstruction(c[s], data[s] + i, size - i);
#else
    for (int s = 0; s < 4; ++s) crc[s] = crc32cInstruction(crc[s], data[s], size);
#endif
}

bool haveCrcInstruction() noexcept {
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#endif

constexpr std::uint64_t kIv[8] = {0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull,
                                  0xa54ff53a5f1d36f1ull, 0x510e527fade682d1ull, 0x9b05688c2b3e6c1full,
                                  0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull};

constexpr std::uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

inline std::uint64_t rotr(std::uint64_t x, int r) noexcept { return (x >> r) | (x << (64 - r)); }

inline std::uint64_t load64(const std::uint8_t* p) noexcept {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::uint32_t crc32cPortable(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept {
    crc = ~crc;
    for (; size >= 8; data += 8, size -= 8) {
        const std::uint32_t lo = load32(data) ^ crc;
        const std::uint32_t hi = load32(data + 4);
        crc = kCrc.t[7][lo & 0xFF] ^ kCrc.t[6][(lo >> 8) & 0xFF] ^ kCrc.t[5][(lo >> 16) & 0xFF] ^
              kCrc.t[4][lo >> 24] ^ kCrc.t[3][hi & 0xFF] ^ kCrc.t[2][(hi >> 8) & 0xFF] ^
              kCrc.t[1][(hi >> 16) & 0xFF] ^ kCrc.t[0][hi >> 24];
    }
    for (; size > 0; ++data, --size) crc = (crc >> 8) ^ kCrc.t[0][(crc ^ *data) & 0xFF];
    return ~crc;
}

std::uint32_t crc32c(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept {
#if ZANRS_CRC_INSTRUCTION
    if (haveCrcInstruction()) return ~crc32cInstruction(~crc, data, size);
#endif
    return crc32cPortable(crc, data, size);
}

void crc32cFour(std::uint32_t crc[4], const std::uint8_t* const data[4], std::size_t size) noexcept {
#if ZANRS_CRC_INSTRUCTION
    if (haveCrcInstruction()) {
        for (int s = 0; s < 4; ++s) crc[s] = ~crc[s];
        crc32cFourInstruction(crc, data, size);
        for (int s = 0; s < 4; ++s) crc[s] = ~crc[s];
        return;
    }
#endif
    for (int s = 0; s < 4; ++s) crc[s] = crc32cPortable(crc[s], data[s], size);
}

Blake2b::Blake2b() noexcept {
    for (int i = 0; i < 8; ++i) h_[i] = kIv[i];
    h_[0] ^= 0x01010000ull ^ 32u;  // digest length 32, no key, fanout 1, depth 1
}

void Blake2b::compress(const std::uint8_t* block, bool last) noexcept {
    std::uint64_t m[16], v[16];
    for (int i = 0; i < 16; ++i) m[i] = load64(block + 8 * i);
    for (int i = 0; i < 8; ++i) {
        v[i] = h_[i];
        v[i + 8] = kIv[i];
    }
    v[12] ^= counter_;
    if (last) v[14] = ~v[14];
    auto g = [&](int a, int b, int c, int d, std::uint64_t x, std::uint64_t y) {
        v[a] = v[a] + v[b] + x;
        v[d] = rotr(v[d] ^ v[a], 32);
        v[c] = v[c] + v[d];
        v[b] = rotr(v[b] ^ v[c], 24);
        v[a] = v[a] + v[b] + y;
        v[d] = rotr(v[d] ^ v[a], 16);
        v[c] = v[c] + v[d];
        v[b] = rotr(v[b] ^ v[c], 63);
    };
    for (const auto& s : kSigma) {
        g(0, 4, 8, 12, m[s[0]], m[s[1]]);
        g(1, 5, 9, 13, m[s[2]], m[s[3]]);
        g(2, 6, 10, 14, m[s[4]], m[s[5]]);
        g(3, 7, 11, 15, m[s[6]], m[s[7]]);
        g(0, 5, 10, 15, m[s[8]], m[s[9]]);
        g(1, 6, 11, 12, m[s[10]], m[s[11]]);
        g(2, 7, 8, 13, m[s[12]], m[s[13]]);
        g(3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    for (int i = 0; i < 8; ++i) h_[i] ^= v[i] ^ v[i + 8];
}

void Blake2b::update(const std::uint8_t* data, std::size_t size) noexcept {
    // The last block is compressed only in finish(), with the final flag, so
    // a full buffer is kept back until more data arrives.
    while (size > 0) {
        if (fill_ == sizeof buffer_) {
            counter_ += sizeof buffer_;
            compress(buffer_, false);
            fill_ = 0;
        }
        if (fill_ == 0 && size > sizeof buffer_) {
            counter_ += sizeof buffer_;
            compress(data, false);
            data += sizeof buffer_;
            size -= sizeof buffer_;
            continue;
        }
        const std::size_t take = size < sizeof buffer_ - fill_ ? size : sizeof buffer_ - fill_;
        std::memcpy(buffer_ + fill_, data, take);
        fill_ += take;
        data += take;
        size -= take;
    }
}

Digest Blake2b::finish() noexcept {
    counter_ += fill_;
    std::memset(buffer_ + fill_, 0, sizeof buffer_ - fill_);
    compress(buffer_, true);
    Digest d{};
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(h_[i / 8] >> (8 * (i % 8)));
    return d;
}

Digest blake2b256(const std::uint8_t* data, std::size_t size) noexcept {
    Blake2b h;
    h.update(data, size);
    return h.finish();
}

}  // namespace zanrs
