// SPDX-License-Identifier: Apache-2.0 OR MIT
// The recovery file of a set of files: what it records about the originals
// (the manifest) and where its parity blocks and manifest copies lie.
//
// The originals are read as one sequence of blocks: every file starts at a
// new block and its last block is completed with zeros (never stored). Data
// block g belongs to stripe g % S as its data shard g / S, so a run of lost
// blocks costs every stripe only a few shards; the parity shard i of stripe
// j is parity block i * S + j, laid out in that order in the recovery file
// for the same reason. Every block, data or parity, has a CRC-32C that
// binds the set's identity, the block's role and its number, so a block of
// another set or another place is an erasure like any other damage.
//
// File layout: manifest copy 0, the first half of the parity blocks,
// manifest copy 1, the second half, manifest copy 2, and a 512-byte locator
// at the very end. Every copy starts at a multiple of 512 bytes with a
// header of its own check, so copies are found by a scan even when the
// locator and the front are lost; copies that pass their checks vote.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checksum.hpp"
#include "format.hpp"

namespace zanrs::sets {

constexpr std::uint32_t kSetFormatVersion = 1;
constexpr std::size_t kCopyHeaderSize = 96;
constexpr std::size_t kLocatorSize = 512;
constexpr std::size_t kAlign = 512;
constexpr int kCopies = 3;
constexpr std::uint32_t kMinBlockSize = 512;
constexpr std::uint32_t kMaxBlockSize = 1u << 20;

// What a file's recorded hash is (file_hash.hpp).
enum class FileHashKind : std::uint8_t { blake2b = 0, xxh3Leaves = 1 };

enum class EntryKind : std::uint8_t { file = 0, directory = 1, skipped = 2 };

struct Entry {
    EntryKind kind = EntryKind::file;
    std::string path;  // relative, '/' between components
    std::uint32_t mode = 0;  // permission bits
    std::uint64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::uint32_t mtimeNanoseconds = 0;
    std::uint64_t firstBlock = 0;  // files only
    Digest digest{};               // the file's hash (Manifest::fileHash)
    std::uint64_t blocks(std::uint32_t blockSize) const { return size / blockSize + (size % blockSize != 0); }
};

struct Layout {
    std::uint32_t blockSize = 4096;
    std::uint32_t stripes = 0;      // S
    std::uint32_t dataShards = 0;   // k
    std::uint32_t parityShards = 0; // p
    std::uint64_t dataBlocks = 0;   // D <= S * k
    std::uint64_t parityBlocks() const { return std::uint64_t{stripes} * parityShards; }
};

struct Manifest {
    Identity identity{};
    // Told by the manifest's magic: BLAKE2b-256 in the first recovery
    // files, the data hash of XXH3-128 leaves since.
    FileHashKind fileHash = FileHashKind::xxh3Leaves;
    Layout layout;
    // Where parity block q lies: firstParity + q * blockSize for q < split,
    // secondParity + (q - split) * blockSize after.
    std::uint64_t firstParity = 0;
    std::uint64_t split = 0;
    std::uint64_t secondParity = 0;
    std::uint64_t copyOffset[kCopies] = {};
    std::uint64_t fileSize = 0;  // of the recovery file
    std::vector<Entry> entries;
    std::vector<std::uint32_t> dataChecks;
    std::vector<std::uint32_t> parityChecks;

    std::uint64_t parityOffset(std::uint64_t q) const {
        return q < split ? firstParity + q * layout.blockSize : secondParity + (q - split) * layout.blockSize;
    }
};

// Chooses the block size and the stripes for `dataBlocks` blocks with about
// `percent` of parity (at least one parity shard a stripe).
Layout chooseLayout(std::uint64_t dataBlocks, std::uint32_t blockSize, unsigned percent);
// The block size for files of these sizes: the smallest power of two from
// 4096 that keeps the set within about 32768 blocks, at most 1 MiB.
std::uint32_t chooseBlockSize(const std::vector<std::uint64_t>& sizes);

// The check of a block, bound to the identity, its role and number: the
// CRC-32C of those (blockKeyCrc) continued over the block's bytes.
std::uint32_t blockKeyCrc(const Identity& identity, bool parity, std::uint64_t number);
std::uint32_t blockCheck(const Identity& identity, bool parity, std::uint64_t number, const std::uint8_t* data,
                         std::size_t size);

// A recorded path is usable only as a relative path of plain components:
// not empty, no empty component, no "." or "..", no NUL, and (on Windows)
// no backslash, colon or drive. Returns why not, or nothing.
std::optional<std::string> badPath(const std::string& path);

std::vector<std::uint8_t> encodeManifest(const Manifest& m);
// Parses and checks a manifest: every count bounded by the bytes that hold
// it, the layout consistent with the entries, every path usable. Throws
// FormatError with the reason.
Manifest decodeManifest(const std::uint8_t* data, std::size_t size);

struct CopyHeader {
    std::uint32_t version = kSetFormatVersion;
    std::uint32_t copyIndex = 0;
    Identity identity{};
    std::uint64_t manifestLength = 0;
    Digest manifestDigest{};
};
std::array<std::uint8_t, kCopyHeaderSize> encodeCopyHeader(const CopyHeader& h);
// Nothing unless the magic and the header's own check hold.
std::optional<CopyHeader> decodeCopyHeader(const std::uint8_t* data, std::size_t size);
bool hasCopyMagic(const std::uint8_t* data, std::size_t size);

struct Locator {
    Identity identity{};
    std::uint64_t copyOffset[kCopies] = {};
    std::uint64_t fileSize = 0;
};
std::array<std::uint8_t, kLocatorSize> encodeLocator(const Locator& l);
std::optional<Locator> decodeLocator(const std::uint8_t* data, std::size_t size);

// A block number or count as an index of memory that holds one entry per
// block (bounded by the manifest's bytes, so it fits).
inline std::size_t ix(std::uint64_t v) { return static_cast<std::size_t>(v); }

inline std::uint64_t alignUp(std::uint64_t v) { return (v + kAlign - 1) / kAlign * kAlign; }

}  // namespace zanrs::sets
