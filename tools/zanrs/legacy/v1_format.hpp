// SPDX-License-Identifier: Apache-2.0 OR MIT
// Format version 1 (read only, and written for the tests): one 32-byte
// header, then interleaved codewords without checks of their own.
// The header at the front of every protected file: it describes the code and
// the layout, so that decoding needs no options.
//
// Layout (32 bytes, integers little-endian):
//   0  8  magic "ZANRS\r\n\x1a" (the line-end bytes catch text-mode copies)
//   8  2  format version, 1
//  10  2  header length, 32
//  12  2  field polynomial as a bit mask (degree 8, e.g. 0x11D)
//  14  1  codeword length n
//  15  1  message length k
//  16  1  first root of the generator (an element)
//  17  1  reserved, 0
//  18  2  interleave depth D
//  20  8  length of the original data in bytes
//  28  4  CRC-32 of bytes 0 .. 27
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zanrs::legacy {

constexpr std::size_t kHeaderSize = 32;
constexpr std::uint16_t kFormatVersion = 1;
constexpr int kMaxInterleave = 4096;
// Longest original data a header may announce (keeps every size in 64 bits).
constexpr std::uint64_t kMaxDataLength = std::uint64_t{1} << 56;

struct Parameters {
    unsigned polynomial = 0x11D;
    int n = 255;
    int k = 223;
    unsigned firstRoot = 1;
    int interleave = 16;
};

struct Header {
    Parameters code;
    std::uint64_t dataLength = 0;
};

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

// CRC-32 (the common reflected 0xEDB88320 polynomial).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

// Empty when the parameters can describe a protected file, else why not.
// Checks ranges only; whether the polynomial is irreducible is learnt when
// the field is built.
std::string checkParameters(const Parameters& p);

HeaderBytes writeHeader(const Header& header);

// Parses `size` bytes read from the front of a file. On failure returns
// false with the reason in `error` and `errorOffset` the offset it concerns.
bool readHeader(const std::uint8_t* bytes, std::size_t size, Header& header, std::string& error,
                std::uint64_t& errorOffset);

}  // namespace zanrs::legacy
