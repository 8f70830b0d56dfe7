// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "set_format.hpp"

#include <cstring>

#include "engine.hpp"
#include "little_endian.hpp"

namespace zanrs::sets {
namespace {

// Turns the recovery file's three records, the manifest, the header before each manifest copy and
// the locator at the end, into bytes and back, and derives the numbers they rest on: block size,
// stripe layout and block checks. Writer and Reader walk the manifest field by field, so
// encodeManifest and decodeManifest have to name the same fields in the same order. The header and
// the locator have fixed sizes and offsets, and each closes with a CRC-32C over everything before
// it. A bad manifest makes decodeManifest throw FormatError, while a bad header or locator gives
// an empty result.
constexpr std::uint8_t kCopyMagic[8] = {'Z', 'R', 'S', 'S', 'E', 'T', '\r', '\n'};
constexpr std::uint8_t kLocatorMagic[8] = {'Z', 'R', 'S', 'L', 'O', 'C', '\r', '\n'};
constexpr std::uint8_t kManifestMagic[8] = {'Z', 'R', 'S', 'M', 'A', 'N', '\r', '\n'};      // BLAKE2b-256
constexpr std::uint8_t kManifestMagicXxh3[8] = {'Z', 'R', 'S', 'M', 'A', 'N', 'X', '\n'};  // XXH3-128 leaves
// kind, mode, size, mtime (2 fields), first block, digest, path length.
constexpr std::size_t kEntryFixed = 1 + 4 + 8 + 8 + 4 + 8 + 32 + 4;
// The fields up to and including the entry count, 108 bytes. It has to grow with encodeManifest,
// because decodeManifest refuses anything shorter before it reads a field.
constexpr std::size_t kManifestFixed = 8 + 16 + 4 * 4 + 8 + 8 * 3 + 8 * kCopies + 8 + 4;

class Writer {
public:
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void u8(std::uint8_t v) { out.push_back(v); }
    void u32(std::uint32_t v) {
        std::uint8_t b[4];
        put32(b, v);
        bytes(b, 4);
    }
    void u64(std::uint64_t v) {
        std::uint8_t b[8];
        put64(b, v);
        bytes(b, 8);
    }
    std::vector<std::uint8_t> out;
};

// Hands out the next bytes of a buffer it does not own; the pointers from take() point into that
// buffer and last as long as it does. take() compares with what is left before it moves, so a
// length read from the data cannot carry it past the end.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
    const std::uint8_t* take(std::size_t n) {
        if (n > left_) throw FormatError("the manifest ends early");
        const std::uint8_t* at = p_;
        p_ += n;
        left_ -= n;
        return at;
    }
    std::uint8_t u8() { return *take(1); }
    std::uint32_t u32() { return get32(take(4)); }
    std::uint64_t u64() { return get64(take(8)); }
    std::size_t left() const { return left_; }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

// Fixes the stripe size first and spreads the blocks over just enough stripes. For 1000 blocks at
// 10 percent, kMax starts at 25500 / 110 = 231, which with 24 parity shards makes exactly 255;
// that gives 5 stripes, 200 data shards and 20 parity shards.
Layout chooseLayout(std::uint64_t dataBlocks, std::uint32_t blockSize, unsigned percent) {
    Layout l;
    l.blockSize = blockSize;
    l.dataBlocks = dataBlocks;
    if (dataBlocks == 0) return l;
    if (percent < 1) percent = 1;
    // The most data shards a stripe can take with that share of parity.
    std::uint64_t kMax = 255 * 100 / (100 + percent);
    while (kMax > 1 && kMax + ceilDiv(kMax * percent, 100) > 255) --kMax;
    if (kMax < 1) kMax = 1;
    const std::uint64_t stripes = ceilDiv(dataBlocks, kMax);
    // k is recomputed from the stripe count, which evens the stripes out and leaves fewer than
    // `stripes` places empty, as decodeManifest demands.
    const std::uint64_t k = ceilDiv(dataBlocks, stripes);
    std::uint64_t p = ceilDiv(k * percent, 100);
    if (p < 1) p = 1;
    // Reached only with one data shard and a very large percentage: 30000 percent would ask for
    // 300 parity shards and gets 254.
    if (k + p > 255) p = 255 - k;
    l.stripes = static_cast<std::uint32_t>(stripes);
    l.dataShards = static_cast<std::uint32_t>(k);
    l.parityShards = static_cast<std::uint32_t>(p);
    return l;
}

// Each file is rounded up by itself, since no two files share a block; an empty one adds nothing.
// One file of 200 MiB makes 51200 blocks at 4096 bytes and 25600 at 8192, so 8192 is taken. The
// loop stops at kMaxBlockSize whatever the count is then.
std::uint32_t chooseBlockSize(const std::vector<std::uint64_t>& sizes) {
    std::uint32_t b = 4096;
    for (; b < kMaxBlockSize; b *= 2) {
        std::uint64_t blocks = 0;
        for (const std::uint64_t s : sizes) blocks += ceilDiv(s, b);
        if (blocks <= 32768) break;
    }
    return b;
}

std::uint32_t blockKeyCrc(const Identity& identity, bool parity, std::uint64_t number) {
    std::uint8_t key[16 + 1 + 8];
    std::memcpy(key, identity.data(), 16);
    key[16] = parity ? 'P' : 'D';
    put64(key + 17, number);
    return crc32c(0, key, sizeof key);
}

// data must be the whole block, with a file's short last block already filled up with zeros: the
// padding is part of the check.
std::uint32_t blockCheck(const Identity& identity, bool parity, std::uint64_t number, const std::uint8_t* data,
                         std::size_t size) {
    return crc32c(blockKeyCrc(identity, parity, number), data, size);
}

std::optional<std::string> badPath(const std::string& path) {
    if (path.empty()) return "an empty path";
    if (path.find('\0') != std::string::npos) return "a path with a NUL byte";
    if (path.front() == '/') return "an absolute path";
#ifdef _WIN32
    if (path.find('\\') != std::string::npos || path.find(':') != std::string::npos)
        return "a path with a backslash or a colon";
#endif
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Catches a doubled slash and also a trailing one: for "a/" the last round starts at the
        // end of the string and finds nothing there.
        if (part.empty()) return "a path with an empty component";
        if (part == "." || part == "..") return "a path with a '" + part + "' component";
#ifdef _WIN32
        // Device names there, whatever the extension, and names the system
        // would trim.
        std::string stem = part.substr(0, part.find('.'));
        for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        const bool numbered = stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
                              stem[3] >= '1' && stem[3] <= '9';
        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || numbered)
            return "a path naming a device";
        if (part.back() == '.' || part.back() == ' ') return "a path with a component ending in a dot or space";
#endif
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> encodeManifest(const Manifest& m) {
    Writer w;
    w.bytes(m.fileHash == FileHashKind::blake2b ? kManifestMagic : kManifestMagicXxh3, 8);
    w.bytes(m.identity.data(), 16);
    w.u32(m.layout.blockSize);
    w.u32(m.layout.stripes);
    w.u32(m.layout.dataShards);
    w.u32(m.layout.parityShards);
    w.u64(m.layout.dataBlocks);
    w.u64(m.firstParity);
    w.u64(m.split);
    w.u64(m.secondParity);
    for (const std::uint64_t c : m.copyOffset) w.u64(c);
    w.u64(m.fileSize);
    w.u32(static_cast<std::uint32_t>(m.entries.size()));
    for (const Entry& e : m.entries) {
        w.u8(static_cast<std::uint8_t>(e.kind));
        w.u32(e.mode);
        w.u64(e.size);
        // A time before 1970 is negative; the cast keeps its bits and decodeManifest casts them
        // back.
        w.u64(static_cast<std::uint64_t>(e.mtimeSeconds));
        w.u32(e.mtimeNanoseconds);
        w.u64(e.firstBlock);
        w.bytes(e.digest.data(), e.digest.size());
        w.u32(static_cast<std::uint32_t>(e.path.size()));
        w.bytes(e.path.data(), e.path.size());
    }
    for (const std::uint32_t c : m.dataChecks) w.u32(c);
    for (const std::uint32_t c : m.parityChecks) w.u32(c);
    return std::move(w.out);
}

// Each value is checked before anything relies on it: the layout bounds the checks, the remaining
// bytes bound the entries, and the entries must then add up to the layout. The digest of the bytes
// is not looked at here; that is in the copy header.
Manifest decodeManifest(const std::uint8_t* data, std::size_t size) {
    if (size < kManifestFixed) throw FormatError("the manifest ends early");
    Reader r(data, size);
    const std::uint8_t* magic = r.take(8);
    Manifest m;
    if (std::memcmp(magic, kManifestMagic, 8) == 0) m.fileHash = FileHashKind::blake2b;
    else if (std::memcmp(magic, kManifestMagicXxh3, 8) == 0) m.fileHash = FileHashKind::xxh3Leaves;
    else throw FormatError("not a manifest");
    std::memcpy(m.identity.data(), r.take(16), 16);
    Layout& l = m.layout;
    l.blockSize = r.u32();
    l.stripes = r.u32();
    l.dataShards = r.u32();
    l.parityShards = r.u32();
    l.dataBlocks = r.u64();
    m.firstParity = r.u64();
    m.split = r.u64();
    m.secondParity = r.u64();
    for (std::uint64_t& c : m.copyOffset) c = r.u64();
    m.fileSize = r.u64();
    // A power of two has a single bit set, so 4096 & 4095 is 0, while 6144 & 6143 leaves 4096.
    if (l.blockSize < kMinBlockSize || l.blockSize > kMaxBlockSize || (l.blockSize & (l.blockSize - 1)) != 0)
        throw FormatError("the manifest has a bad block size");
    if (l.dataBlocks == 0) {
        if (l.stripes != 0 || l.dataShards != 0 || l.parityShards != 0)
            throw FormatError("the manifest has stripes without data");
    } else {
        if (l.dataShards < 1 || l.parityShards < 1 || l.dataShards + l.parityShards > 255 || l.stripes < 1)
            throw FormatError("the manifest has a bad code");
        const std::uint64_t capacity = std::uint64_t{l.stripes} * l.dataShards;
        // Only the last row of data shards may have gaps. With 10 blocks in 3 stripes, 4 shards
        // leave 2 places empty and pass; 5 shards would leave 5 and are refused.
        if (capacity < l.dataBlocks || capacity - l.dataBlocks >= l.stripes)
            throw FormatError("the manifest's stripes do not fit its blocks");
    }
    // Every block has a 4-byte check in this manifest: that bounds the counts
    // before anything is allocated.
    const std::uint64_t checks = l.dataBlocks + l.parityBlocks();
    // The two counts are compared singly as well, because their sum could wrap around and look
    // small.
    if (l.dataBlocks > size / 4 || l.parityBlocks() > size / 4 || checks > size / 4)
        throw FormatError("the manifest is too short for its blocks");
    if (m.split > l.parityBlocks()) throw FormatError("the manifest's parity split is out of range");
    const std::uint64_t b = l.blockSize;
    // Offsets are subtracted and divided, not multiplied and added, so huge recorded values cannot
    // overflow and pass.
    if (m.firstParity > m.fileSize || m.split > (m.fileSize - m.firstParity) / b ||
        m.secondParity > m.fileSize || l.parityBlocks() - m.split > (m.fileSize - m.secondParity) / b)
        throw FormatError("the manifest's parity lies outside the file");
    for (const std::uint64_t c : m.copyOffset)
        if (c % kAlign != 0 || c >= m.fileSize) throw FormatError("the manifest places a copy outside the file");
    const std::uint32_t count = r.u32();
    // Even an entry with an empty path takes kEntryFixed = 69 bytes, so 1000 bytes left allow at
    // most 14 entries; this limits the resize below.
    if (count > r.left() / kEntryFixed) throw FormatError("the manifest is too short for its entries");
    m.entries.resize(count);
    std::uint64_t nextBlock = 0;
    for (Entry& e : m.entries) {
        const std::uint8_t kind = r.u8();
        if (kind > 2) throw FormatError("the manifest has an entry of unknown kind");
        e.kind = static_cast<EntryKind>(kind);
        e.mode = r.u32();
        e.size = r.u64();
        e.mtimeSeconds = static_cast<std::int64_t>(r.u64());
        e.mtimeNanoseconds = r.u32();
        e.firstBlock = r.u64();
        std::memcpy(e.digest.data(), r.take(32), 32);
        const std::uint32_t length = r.u32();
        const std::uint8_t* path = r.take(length);
        e.path.assign(reinterpret_cast<const char*>(path), length);
        if (const auto why = badPath(e.path)) throw FormatError("the manifest records " + *why + " (refused)");
        if (e.mtimeNanoseconds >= 1000000000u) throw FormatError("the manifest has a bad time");
        if (e.kind == EntryKind::file) {
            // Files own consecutive runs of blocks in entry order. With 4096-byte blocks, files of
            // 5000, 0 and 100 bytes start at 0, 2 and 2: the empty one uses up no block but still
            // records the next number.
            if (e.firstBlock != nextBlock) throw FormatError("the manifest's files do not follow each other");
            const std::uint64_t blocks = e.blocks(l.blockSize);
            if (blocks > l.dataBlocks - nextBlock) throw FormatError("the manifest's files exceed its blocks");
            nextBlock += blocks;
        } else if (e.size != 0 || e.firstBlock != 0) {
            throw FormatError("the manifest gives a size to an entry that is not a file");
        }
    }
    if (nextBlock != l.dataBlocks) throw FormatError("the manifest's files do not fill its blocks");
    // Exact equality also refuses stray bytes at the end, and means the reads below cannot run
    // short.
    if (r.left() != checks * 4) throw FormatError("the manifest's checks do not match its blocks");
    m.dataChecks.resize(static_cast<std::size_t>(l.dataBlocks));
    for (std::uint32_t& c : m.dataChecks) c = r.u32();
    m.parityChecks.resize(static_cast<std::size_t>(l.parityBlocks()));
    for (std::uint32_t& c : m.parityChecks) c = r.u32();
    return m;
}

// Bytes 72 to 91 are unused and stay zero; the CRC in the last four bytes covers them too.
std::array<std::uint8_t, kCopyHeaderSize> encodeCopyHeader(const CopyHeader& h) {
    std::array<std::uint8_t, kCopyHeaderSize> b{};
    std::memcpy(b.data(), kCopyMagic, 8);
    put32(&b[8], h.version);
    put32(&b[12], h.copyIndex);
    std::memcpy(&b[16], h.identity.data(), 16);
    put64(&b[32], h.manifestLength);
    std::memcpy(&b[40], h.manifestDigest.data(), 32);
    put32(&b[kCopyHeaderSize - 4], crc32c(0, b.data(), kCopyHeaderSize - 4));
    return b;
}

bool hasCopyMagic(const std::uint8_t* data, std::size_t size) {
    return size >= 8 && std::memcmp(data, kCopyMagic, 8) == 0;
}

std::optional<CopyHeader> decodeCopyHeader(const std::uint8_t* b, std::size_t size) {
    if (size < kCopyHeaderSize || !hasCopyMagic(b, size)) return std::nullopt;
    if (get32(&b[kCopyHeaderSize - 4]) != crc32c(0, b, kCopyHeaderSize - 4)) return std::nullopt;
    CopyHeader h;
    h.version = get32(&b[8]);
    h.copyIndex = get32(&b[12]);
    std::memcpy(h.identity.data(), &b[16], 16);
    h.manifestLength = get64(&b[32]);
    std::memcpy(h.manifestDigest.data(), &b[40], 32);
    return h;
}

// The fields end at byte 56; the zeros from there to the CRC at byte 508 fill the record up to
// kLocatorSize.
std::array<std::uint8_t, kLocatorSize> encodeLocator(const Locator& l) {
    std::array<std::uint8_t, kLocatorSize> b{};
    std::memcpy(b.data(), kLocatorMagic, 8);
    std::memcpy(&b[8], l.identity.data(), 16);
    for (int i = 0; i < kCopies; ++i) put64(&b[24 + 8 * i], l.copyOffset[i]);
    put64(&b[24 + 8 * kCopies], l.fileSize);
    put32(&b[kLocatorSize - 4], crc32c(0, b.data(), kLocatorSize - 4));
    return b;
}

std::optional<Locator> decodeLocator(const std::uint8_t* b, std::size_t size) {
    if (size < kLocatorSize || std::memcmp(b, kLocatorMagic, 8) != 0) return std::nullopt;
    if (get32(&b[kLocatorSize - 4]) != crc32c(0, b, kLocatorSize - 4)) return std::nullopt;
    Locator l;
    std::memcpy(l.identity.data(), &b[8], 16);
    for (int i = 0; i < kCopies; ++i) l.copyOffset[i] = get64(&b[24 + 8 * i]);
    l.fileSize = get64(&b[24 + 8 * kCopies]);
    return l;
}

}  // namespace zanrs::sets
