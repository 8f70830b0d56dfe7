// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "v1_format.hpp"

#include <cstring>

#include "little_endian.hpp"

namespace zanrs::legacy {
namespace {

// Turns a Header into its 32 bytes on disk and back. Writing fills the fields and then seals bytes
// 0 to 27 with a CRC. Reading tests signature, size, checksum, version and ranges in that order,
// and hands out a Header only when all of them pass.
constexpr std::uint8_t kMagic[8] = {'Z', 'A', 'N', 'R', 'S', '\r', '\n', 0x1A};


}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is folded in without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string checkParameters(const Parameters& p) {
    if (p.polynomial < 0x100 || p.polynomial > 0x1FF)
        return "the field polynomial must have degree 8 (a mask from 0x100 to 0x1FF), one byte per symbol";
    if (p.n < 2 || p.n > 255) return "the codeword length n must be 2 .. 255";
    if (p.k < 1 || p.k >= p.n) return "the message length k must be 1 .. n - 1";
    if (p.firstRoot < 1 || p.firstRoot > 255) return "the first root must be a nonzero element, 1 .. 255";
    if (p.interleave < 1 || p.interleave > kMaxInterleave)
        return "the interleave depth must be 1 .. " + std::to_string(kMaxInterleave);
    return {};
}

HeaderBytes writeHeader(const Header& header) {
    HeaderBytes b{};
    std::memcpy(b.data(), kMagic, sizeof kMagic);
    put16(&b[8], kFormatVersion);
    put16(&b[10], kHeaderSize);
    put16(&b[12], header.code.polynomial);
    // The casts keep only the low byte, so the caller must pass parameters that satisfy
    // checkParameters; n = 255 just fits.
    b[14] = static_cast<std::uint8_t>(header.code.n);
    b[15] = static_cast<std::uint8_t>(header.code.k);
    b[16] = static_cast<std::uint8_t>(header.code.firstRoot);
    b[17] = 0;
    put16(&b[18], static_cast<unsigned>(header.code.interleave));
    put64(&b[20], header.dataLength);
    // The checksum covers the bytes set above, so a field changed after this step would make
    // readHeader reject the header.
    put32(&b[28], crc32(b.data(), 28));
    return b;
}

bool readHeader(const std::uint8_t* bytes, std::size_t size, Header& header, std::string& error,
                std::uint64_t& errorOffset) {
    errorOffset = 0;
    // Comparing only the bytes present lets a file cut down to "ZANRS" be reported as truncated
    // rather than foreign.
    const std::size_t magicBytes = size < sizeof kMagic ? size : sizeof kMagic;
    if (std::memcmp(bytes, kMagic, magicBytes) != 0) {
        error = "not a zanrs file (no zanrs signature)";
        return false;
    }
    if (size < kHeaderSize) {
        errorOffset = size;
        error = "header truncated: " + std::to_string(size) + " of " + std::to_string(kHeaderSize) + " bytes";
        return false;
    }
    if (get32(&bytes[28]) != crc32(bytes, 28)) {
        errorOffset = 28;
        error = "header damaged (checksum mismatch); its parameters cannot be trusted";
        return false;
    }
    if (get16(&bytes[8]) != kFormatVersion) {
        errorOffset = 8;
        error = "unsupported format version " + std::to_string(get16(&bytes[8]));
        return false;
    }
    if (get16(&bytes[10]) != kHeaderSize || bytes[17] != 0) {
        errorOffset = 10;
        error = "header not understood (unexpected length or reserved byte)";
        return false;
    }
    Header h;
    h.code.polynomial = get16(&bytes[12]);
    h.code.n = bytes[14];
    h.code.k = bytes[15];
    h.code.firstRoot = bytes[16];
    h.code.interleave = static_cast<int>(get16(&bytes[18]));
    h.dataLength = get64(&bytes[20]);
    // A matching checksum shows only that the bytes are as written, so the ranges are still
    // checked: Layout divides by interleave * k, which must not be zero.
    const std::string problem = checkParameters(h.code);
    if (!problem.empty()) {
        errorOffset = 12;
        error = "header holds invalid parameters: " + problem;
        return false;
    }
    // With k = 1 and n = 255 the codewords take 255 times the data, and 255 * 2^56 still fits in
    // 64 bits.
    if (h.dataLength > kMaxDataLength) {
        errorOffset = 20;
        error = "header announces an impossible data length";
        return false;
    }
    header = h;
    return true;
}

}  // namespace zanrs::legacy
