// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "format.hpp"

#include <algorithm>
#include <cstring>

#include "little_endian.hpp"

namespace zanrs {
namespace {


constexpr std::uint8_t kFlagLength = 1, kFlagHash = 2, kFlagLast = 4;
constexpr std::size_t kCheckAt = kUnitSize - 4;
constexpr std::size_t kIdentityAt = 80, kHashKindAt = 96, kCheckKindAt = 97, kContentAt = 98;
// Where the reserved bytes begin, by version.
constexpr std::size_t reservedFrom(unsigned version) { return version >= 3 ? 99 : 80; }

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

std::string checkCodeRanges(const CodeSpec& c) {
    if (c.polynomial < 0x100 || c.polynomial > 0x1FF)
        return "the field polynomial must have degree 8 (a mask from 0x100 to 0x1FF), one byte per symbol";
    if (c.n < 2 || c.n > 255) return "the codeword length n must be 2 .. 255";
    if (c.k < 1 || c.k >= c.n) return "the message length k must be 1 .. n - 1";
    if (c.firstRootExponent < 0 || c.firstRootExponent > 254) return "the first root exponent must be 0 .. 254";
    if (c.rootStep < 1 || c.rootStep > 254) return "the root step must be 1 .. 254";
    if (c.basis != Basis::conventional && c.basis != Basis::dual) return "unknown symbol basis";
    return {};
}

bool streamsGroups(const CodeSpec& code) { return code.rootStep == 1 && code.basis == Basis::conventional; }

namespace {

// Codewords of the largest group of `depth` data units (the last, of up to
// 2D - 1).
std::uint64_t largestCodewords(const CodeSpec& code, int depth) {
    const std::uint64_t largest = 2 * static_cast<std::uint64_t>(depth) - 1;
    return ceilDiv(largest * kUnitSize, static_cast<std::uint64_t>(code.k));
}

}  // namespace

int defaultDepth(const CodeSpec& code, bool streamed) {
    if (!streamed || !streamsGroups(code)) return code.k * 148;
    return std::max(1, depthForMemory(code, kDefaultMemory, true));
}

std::string checkDepth(const CodeSpec& code, int depth) {
    if (depth < 1 || depth > kMaxDepth) return "the depth must be 1 .. " + std::to_string(kMaxDepth) + " data units";
    if (largestCodewords(code, depth) * static_cast<std::uint64_t>(code.n) > kMaxGroupStream)
        return "groups of " + std::to_string(depth) + " data units (the last up to twice that) need more than " +
               std::to_string(kMaxGroupStream >> 20) + " MiB of stream with this code";
    return {};
}

std::uint64_t memoryForDepth(const CodeSpec& code, int depth, bool streamed) {
    if (!streamed || !streamsGroups(code)) return 9 * static_cast<std::uint64_t>(depth) * kPayloadSize;
    const std::uint64_t d = largestCodewords(code, depth);
    const std::uint64_t batch = static_cast<std::uint64_t>(std::min(kMinBatchShards, code.k));
    return static_cast<std::uint64_t>(code.parity()) * d + 2 * batch * (d + kUnitSize) + kEncodeOverhead;
}

std::uint64_t decodeMemoryForDepth(const CodeSpec& code, int depth) {
    const std::uint64_t d = largestCodewords(code, depth);
    const std::uint64_t units = ceilDiv(d * static_cast<std::uint64_t>(code.n), kPayloadSize);
    // Per unit: whether it checks, whether it was repaired, its number when
    // damaged; per column: whether a damaged unit touches it. Per thread
    // (16): a run of units read, a leaf, the stripe codec's list of fixes.
    constexpr std::uint64_t kThreadBuffers = std::uint64_t{48} << 20;
    return kRepairWindowBytes + kRepairStoreBytes + 10 * units + d + kThreadBuffers;
}

int depthForMemory(const CodeSpec& code, std::uint64_t bytes, bool streamed) {
    int lo = 0, hi = kMaxDepth;
    while (lo < hi) {  // the deepest that fits; fitting shrinks as depth grows
        const int mid = lo + (hi - lo + 1) / 2;
        if (checkDepth(code, mid).empty() && memoryForDepth(code, mid, streamed) <= bytes)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

UnitBytes writeCopy(const HeaderCopy& h) {
    UnitBytes b{};
    std::memcpy(b.data(), kSignature, sizeof kSignature);
    put16(&b[8], h.version);
    put16(&b[10], kUnitSize);
    put16(&b[12], h.code.polynomial);
    put16(&b[14], static_cast<unsigned>(h.code.n));
    put16(&b[16], static_cast<unsigned>(h.code.k));
    put16(&b[18], static_cast<unsigned>(h.code.firstRootExponent));
    put16(&b[20], static_cast<unsigned>(h.code.rootStep));
    b[22] = static_cast<std::uint8_t>(h.code.basis);
    b[23] = static_cast<std::uint8_t>((h.dataLength ? kFlagLength : 0) | (h.dataHash ? kFlagHash : 0) |
                                      (h.lastUnit ? kFlagLast : 0));
    put32(&b[24], static_cast<std::uint32_t>(h.depth));
    if (h.version >= 3) {
        put32(&b[28], static_cast<std::uint32_t>(kCopySpacing));
        if (h.identity) std::memcpy(&b[kIdentityAt], h.identity->data(), h.identity->size());
        b[kHashKindAt] = static_cast<std::uint8_t>(h.hashKind);
        b[kCheckKindAt] = 0;
        b[kContentAt] = 0;
    }
    put64(&b[32], h.unit);
    put64(&b[40], h.dataLength.value_or(0));
    if (h.dataHash) std::memcpy(&b[48], h.dataHash->data(), 32);
    put32(&b[kCheckAt], crc32c(0, b.data(), kCheckAt));
    return b;
}

std::optional<HeaderCopy> readCopy(const std::uint8_t* b, std::string& error) {
    if (std::memcmp(b, kSignature, sizeof kSignature) != 0) {
        error = "no zanrs signature";
        return std::nullopt;
    }
    if (get32(&b[kCheckAt]) != crc32c(0, b, kCheckAt)) {
        error = "checksum mismatch";
        return std::nullopt;
    }
    const unsigned version = get16(&b[8]);
    if (version < kOldestReadVersion || version > kFormatVersion || get16(&b[10]) != kUnitSize) {
        error = "format version " + std::to_string(version) + " is not understood";
        return std::nullopt;
    }
    if (version >= 3 &&
        (get32(&b[28]) != kCopySpacing || b[kHashKindAt] > 1 || b[kCheckKindAt] != 0 || b[kContentAt] != 0)) {
        error = "a copy spacing, data hash, unit check or content this version of zanrs does not know";
        return std::nullopt;
    }
    const std::uint8_t flags = b[23];
    bool reservedZero = (flags & ~(kFlagLength | kFlagHash | kFlagLast)) == 0 && (version >= 3 || get32(&b[28]) == 0);
    for (std::size_t i = reservedFrom(version); i < kCheckAt && reservedZero; ++i) reservedZero = b[i] == 0;
    if (!reservedZero) {
        error = "reserved fields are not zero (a newer format?)";
        return std::nullopt;
    }
    HeaderCopy h;
    h.version = static_cast<std::uint16_t>(version);
    h.hashKind = version >= 3 ? static_cast<HashKind>(b[kHashKindAt]) : HashKind::blake2bLeaves;
    if (version >= 3) {
        Identity id;
        std::memcpy(id.data(), &b[kIdentityAt], id.size());
        h.identity = id;
    }
    h.code.polynomial = get16(&b[12]);
    h.code.n = static_cast<int>(get16(&b[14]));
    h.code.k = static_cast<int>(get16(&b[16]));
    h.code.firstRootExponent = static_cast<int>(get16(&b[18]));
    h.code.rootStep = static_cast<int>(get16(&b[20]));
    h.code.basis = static_cast<Basis>(b[22]);
    const std::uint32_t depth = get32(&b[24]);
    h.unit = get64(&b[32]);
    h.lastUnit = (flags & kFlagLast) != 0;
    const std::string problem = checkCodeRanges(h.code);
    if (!problem.empty()) {
        error = "invalid code parameters: " + problem;
        return std::nullopt;
    }
    const std::string depthProblem =
        depth > static_cast<std::uint32_t>(kMaxDepth) ? std::string("depth too large")
                                                      : checkDepth(h.code, static_cast<int>(depth));
    if (!depthProblem.empty()) {
        error = "invalid depth: " + depthProblem;
        return std::nullopt;
    }
    h.depth = static_cast<int>(depth);
    if (flags & kFlagLength) {
        const std::uint64_t length = get64(&b[40]);
        if (length > kMaxDataLength) {
            error = "impossible data length " + std::to_string(length);
            return std::nullopt;
        }
        h.dataLength = length;
    }
    if (flags & kFlagHash) {
        Digest d;
        std::memcpy(d.data(), &b[48], 32);
        h.dataHash = d;
    }
    return h;
}

bool sameDescription(const HeaderCopy& a, const HeaderCopy& b) {
    auto agree = [](const auto& x, const auto& y) { return !x || !y || *x == *y; };
    return a.version == b.version && a.identity == b.identity && a.code == b.code && a.depth == b.depth &&
           a.hashKind == b.hashKind &&
           agree(a.dataLength, b.dataLength) && agree(a.dataHash, b.dataHash);
}

UnitKey UnitKey::of(const Identity& identity) { return {true, crc32c(0, identity.data(), identity.size())}; }

UnitKey UnitKey::of(const HeaderCopy& copy) {
    if (copy.version < 3) return unbound();
    return of(copy.identity.value_or(Identity{}));
}

std::uint32_t unitCheck(const UnitKey& key, std::uint64_t unit, Role role, const std::uint8_t* payload) {
    std::uint8_t number[8];
    put64(number, unit);
    if (!key.bound) return crc32c(crc32c(0, number, 8), payload, kPayloadSize);
    // Unit numbers stay below 2^56 (kMaxDataLength): the top byte is free
    // for the role.
    number[7] = static_cast<std::uint8_t>(role);
    return crc32c(crc32c(key.seed, number, 8), payload, kPayloadSize);
}

void sealUnit(const UnitKey& key, std::uint64_t unit, Role role, std::uint8_t* bytes) {
    put32(bytes + kPayloadSize, unitCheck(key, unit, role, bytes));
}

bool unitSound(const UnitKey& key, std::uint64_t unit, Role role, const std::uint8_t* bytes) {
    return unitSoundWith(unitCheck(key, unit, role, bytes), bytes);
}

void unitChecks(const UnitKey& key, const std::uint64_t* units, std::size_t count, Role role,
                const std::uint8_t* const* payloads, std::uint32_t* checks) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint32_t crc[4];
        for (int s = 0; s < 4; ++s) {
            std::uint8_t number[8];
            put64(number, units[i + static_cast<std::size_t>(s)]);
            if (key.bound) number[7] = static_cast<std::uint8_t>(role);
            crc[s] = crc32c(key.bound ? key.seed : 0, number, 8);
        }
        crc32cFour(crc, payloads + i, kPayloadSize);
        for (int s = 0; s < 4; ++s) checks[i + static_cast<std::size_t>(s)] = crc[s];
    }
    for (; i < count; ++i) checks[i] = unitCheck(key, units[i], role, payloads[i]);
}

bool unitSoundWith(std::uint32_t check, const std::uint8_t* bytes) {
    if (get32(bytes + kPayloadSize) != check) return false;
    // A blanked sector may by chance carry a matching check; it is lost all
    // the same.
    for (std::size_t i = 1; i < kUnitSize; ++i)
        if (bytes[i] != bytes[0]) return true;
    return false;
}

Layout::Layout(const CodeSpec& code, int depth, std::uint64_t dataLength, UnitKey key)
    : code_(code), key_(key), depth_(static_cast<std::uint64_t>(depth)), length_(dataLength) {
    dataUnits_ = ceilDiv(dataLength, kPayloadSize);
    groups_ = dataUnits_ == 0 ? 0 : dataUnits_ < depth_ ? 1 : dataUnits_ / depth_;
    units_ = 0;
    if (groups_ > 0) {
        const Group last = group(groups_ - 1);
        units_ = last.firstUnit + last.units();
    }
}

std::uint64_t Layout::parityUnitsFor(std::uint64_t dataUnits) const {
    const std::uint64_t d = ceilDiv(dataUnits * kUnitSize, static_cast<std::uint64_t>(code_.k));
    return ceilDiv(d * static_cast<std::uint64_t>(code_.parity()), kPayloadSize);
}

Layout::Group Layout::group(std::uint64_t g) const {
    Group r{};
    r.index = g;
    const std::uint64_t before = g * depth_;
    r.dataUnits = g + 1 == groups_ ? dataUnits_ - before : depth_;
    r.dataOffset = before * kPayloadSize;
    const std::uint64_t capacity = r.dataUnits * kPayloadSize;
    r.dataBytes = length_ - r.dataOffset < capacity ? length_ - r.dataOffset : capacity;
    r.codewords = static_cast<int>(ceilDiv(r.dataUnits * kUnitSize, static_cast<std::uint64_t>(code_.k)));
    r.parityUnits = parityUnitsFor(r.dataUnits);
    r.firstUnit = g * (depth_ + parityUnitsFor(depth_));
    return r;
}

}  // namespace zanrs
