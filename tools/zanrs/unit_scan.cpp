// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "unit_scan.hpp"

#include <algorithm>

#include "checksum.hpp"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <nmmintrin.h>
#define ZANRS_SCAN_CRC_INSTRUCTION 1
#else
#define ZANRS_SCAN_CRC_INSTRUCTION 0
#endif

namespace zanrs {
namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78u;  // reflected: bit 31 is x^0

// Product of two residues modulo the polynomial, in the reflected order.
constexpr std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1u) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// powers.x[k] = x^(2^k) modulo the polynomial, k = 0 .. 66 (enough for
// 8 * length with any 64-bit length).
struct PowersOfX {
    std::uint32_t x[67];
    constexpr PowersOfX() : x{} {
        x[0] = 1u << 30;  // x^1
        for (int k = 1; k < 67; ++k) x[k] = multiplyModP(x[k - 1], x[k - 1]);
    }
};
constexpr PowersOfX kPowers;

// x^(8 length) modulo the polynomial.
std::uint32_t xToBytes(std::uint64_t length) {
    std::uint32_t p = 1u << 31;  // x^0
    for (int k = 3; length != 0; length >>= 1, ++k)
        if (length & 1u) p = multiplyModP(kPowers.x[k], p);
    return p;
}

struct ByteTable {
    std::uint32_t t[256];
    constexpr ByteTable() : t{} {
        for (std::uint32_t b = 0; b < 256; ++b) {
            std::uint32_t c = b;
            for (int i = 0; i < 8; ++i) c = (c >> 1) ^ (kPolynomial & (0u - (c & 1u)));
            t[b] = c;
        }
    }
};
constexpr ByteTable kByte;

// The rolling step on the raw (uninverted) register: a byte enters, and
// what the byte leaving the window contributed is taken out. Four chains
// over four parts of the output run interleaved, so the step's latency is
// hidden.
template <class Enter, class Start>
void roll(const std::uint8_t* data, std::size_t count, std::size_t window, const std::uint32_t* leaving,
          std::uint32_t* out, Enter enter, Start start) {
    constexpr int kChains = 4;
    const int chains = count >= 256 ? kChains : 1;
    std::size_t from[kChains], to[kChains];
    std::uint32_t v[kChains];
    for (int c = 0; c < chains; ++c) {
        from[c] = count * static_cast<std::size_t>(c) / static_cast<std::size_t>(chains);
        to[c] = count * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(chains);
        v[c] = ~start(data + from[c], window);
        out[from[c]] = ~v[c];
    }
    std::size_t shortest = to[0] - from[0];
    for (int c = 1; c < chains; ++c) shortest = std::min(shortest, to[c] - from[c]);
    // Window i + 1 from window i: data[i + window] enters, data[i] leaves.
    for (std::size_t j = 0; j + 1 < shortest; ++j)
        for (int c = 0; c < chains; ++c) {
            const std::size_t i = from[c] + j;
            v[c] = enter(v[c], data[i + window]) ^ leaving[data[i]];
            out[i + 1] = ~v[c];
        }
    for (int c = 0; c < chains; ++c)
        for (std::size_t i = from[c] + shortest - 1; i + 1 < to[c]; ++i) {
            v[c] = enter(v[c], data[i + window]) ^ leaving[data[i]];
            out[i + 1] = ~v[c];
        }
}

std::uint32_t enterPortable(std::uint32_t v, std::uint8_t b) { return (v >> 8) ^ kByte.t[(v ^ b) & 0xFFu]; }

#if ZANRS_SCAN_CRC_INSTRUCTION
struct EnterInstruction {
    __attribute__((target("sse4.2"))) std::uint32_t operator()(std::uint32_t v, std::uint8_t b) const {
        return _mm_crc32_u8(v, b);
    }
};

// Flattened, so the rolling loop and its step are compiled together for
// the instruction.
__attribute__((target("sse4.2"), flatten)) void rollInstruction(const std::uint8_t* data, std::size_t count,
                                                                std::size_t window, const std::uint32_t* leaving,
                                                                std::uint32_t* out) {
    roll(data, count, window, leaving, out, EnterInstruction{},
         [](const std::uint8_t* p, std::size_t n) { return crc32c(0, p, n); });
}

bool haveInstruction() {
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#endif

}  // namespace

std::uint32_t crc32cShift(std::uint32_t crc, std::uint64_t length) { return multiplyModP(xToBytes(length), crc); }

WindowCrc::WindowCrc(std::size_t window) : window_(window) {
    const std::uint32_t x = xToBytes(window);
    for (unsigned b = 0; b < 256; ++b) {
        const std::uint8_t byte = static_cast<std::uint8_t>(b);
        leaving_[b] = multiplyModP(x, crc32cPortable(0, &byte, 1));
    }
}

void WindowCrc::run(const std::uint8_t* data, std::size_t size, std::uint32_t* out, bool portable) const {
    if (size < window_) return;
    const std::size_t count = size - window_ + 1;
    if (window_ == 0) {
        std::fill(out, out + count, 0u);
        return;
    }
#if ZANRS_SCAN_CRC_INSTRUCTION
    if (!portable && haveInstruction()) {
        rollInstruction(data, count, window_, leaving_, out);
        return;
    }
#endif
    roll(data, count, window_, leaving_, out, enterPortable,
         [](const std::uint8_t* p, std::size_t n) { return crc32cPortable(0, p, n); });
}

void windowCrcs(const std::uint8_t* data, std::size_t size, std::size_t window, std::uint32_t* out) {
    WindowCrc(window).run(data, size, out);
}

}  // namespace zanrs
