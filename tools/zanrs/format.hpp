// SPDX-License-Identifier: Apache-2.0 OR MIT
// The protected-file format (version 3; version 2 is still read).
//
// A protected file is a sequence of 512-byte units. Unit 0, every unit
// whose number is a multiple of 2048 (one per MiB) and the last unit are
// copies of the header; the others are data and parity units, group after
// group.
//
// Every protected file has an identity: 128 random bits fixed when it is
// written and recorded in every header copy. A data unit holds 508 bytes of
// the original and, in its last 4 bytes, the CRC-32C of (the identity, the
// unit's file unit number as 7 little-endian bytes followed by its role, 0
// for data and 1 for parity, those 508 bytes). A parity unit holds 508
// parity symbols and the same kind of check. So a unit of another protected
// file, of another version of this one, or from another position or role
// fails its check: it is lost like any other damage. A run of consecutive
// units whose checks pass at consecutive numbers places a stretch of the
// file wherever it lies. (Version 2 units check only the unit number, as 8
// bytes, and the payload.)
//
// A unit that fails its check, or whose 512 bytes are all equal (a zeroed or
// blanked sector), is treated as lost: its symbols become erasures.
//
// A group of u data units is protected by d = ceil(512 u / k) codewords of
// the code (n, k). Its symbol stream has d*n positions; symbol s of
// codeword c sits at position s*d + c. Positions 0 .. 512u - 1 are the data
// units themselves, checks included (so a repaired unit can be checked
// again); positions up to d*k - 1 are zeros that are not stored; the parity
// positions d*k .. d*n - 1 fill the group's parity units. A contiguous loss
// of b positions costs every codeword of the group at most ceil(b / d) + 1
// symbols.
//
// Groups: the data needs T = ceil(L / 508) data units; every group holds D
// of them (the depth), except the last, which takes what is left besides
// its own D (up to 2D - 1 units), so no group is thinner than D when the
// file holds more than one.
//
// A header copy (512 bytes, integers little-endian):
//    0   8  signature "ZANRS\r\n\x1a"
//    8   2  format version, 3 (or 2)
//   10   2  copy length, 512
//   12   2  field polynomial as a bit mask (x^8 term included)
//   14   2  codeword length n
//   16   2  message length k
//   18   2  first root of the generator as an exponent of alpha (fcr)
//   20   2  root step (the generator's roots are alpha^(step*(fcr+i)))
//   22   1  symbol basis: 0 conventional, 1 dual
//   23   1  flags: 1 data length known, 2 data hash known, 4 last unit
//   24   4  depth D: data units per group (the format allows any 32-bit
//           depth; a reader refuses groups larger than it can hold)
//   28   4  units from one copy to the next, 2048 (version 2: 0)
//   32   8  unit number of this copy
//   40   8  data length L in bytes
//   48  32  data hash (see dataHash)
//   80  16  identity (version 3)
//   96   1  data hash kind: 0 BLAKE2b-256 over 64 KiB leaves, 1 XXH3-128
//           over 1 MiB leaves (data_hash.hpp; version 3, else 0)
//   97   1  unit check kind: 0 CRC-32C as above (version 3)
//   98   1  content: 0 the data itself, in the data units (version 3)
//   99 409  reserved, 0
//  508   4  CRC-32C of bytes 0 .. 507
//
// Two copies describe the same file when everything but their unit number
// and last-unit flag agrees (a copy written before the data's length and
// hash were known agrees with any copy that adds them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "checksum.hpp"

namespace zanrs {

constexpr std::size_t kUnitSize = 512;
constexpr std::size_t kPayloadSize = 508;
constexpr std::uint64_t kCopySpacing = 2048;  // units
constexpr std::uint16_t kFormatVersion = 3;
constexpr std::uint16_t kOldestReadVersion = 2;  // of this layout; version 1 has its own reader
constexpr int kMaxDepth = 1 << 30;
// Largest symbol stream of one group (d*n bytes). A group is never held
// whole, but repairing one keeps a few bytes for each of its units and
// columns: this bounds them (and so what decoding takes, whatever a header
// says) and keeps d within an int.
constexpr std::uint64_t kMaxGroupStream = std::uint64_t{2} << 30;
// What repair holds besides that: the widest window of a damaged group's
// columns (n shards of it) and the store of repaired units waiting to be
// written in order.
constexpr std::uint64_t kRepairWindowBytes = std::uint64_t{48} << 20;
constexpr std::uint64_t kRepairStoreBytes = std::uint64_t{64} << 20;
// What a streamed encode holds besides the parity and its batches of data
// shards: the input read ahead in pieces (a multiple of every kind's
// leaf), buffers of sealed parity units, the threads' own; and the fewest
// data shards a batch takes, whatever the bound.
constexpr std::uint64_t kEncodePiece = std::uint64_t{4} << 20;
constexpr std::uint64_t kEncodeOverhead = std::uint64_t{64} << 20;
constexpr int kMinBatchShards = 4;
// Longest data a header may announce; keeps every offset far inside 64 bits.
constexpr std::uint64_t kMaxDataLength = std::uint64_t{1} << 56;

enum class Basis : std::uint8_t { conventional = 0, dual = 1 };

// A Reed-Solomon code as other systems state it.
struct CodeSpec {
    unsigned polynomial = 0x11D;
    int n = 255;
    int k = 223;
    int firstRootExponent = 0;  // fcr
    int rootStep = 1;           // prim
    Basis basis = Basis::conventional;

    int parity() const { return n - k; }
    bool operator==(const CodeSpec&) const = default;
};

using Identity = std::array<std::uint8_t, 16>;

// How the data hash is computed (data_hash.hpp).
enum class HashKind : std::uint8_t { blake2bLeaves = 0, xxh3Leaves = 1 };

struct HeaderCopy {
    std::uint16_t version = kFormatVersion;
    std::optional<Identity> identity;  // version 3 always has one
    CodeSpec code;
    int depth = 1;
    std::uint64_t unit = 0;  // where the copy says it sits
    bool lastUnit = false;
    std::optional<std::uint64_t> dataLength;
    std::optional<Digest> dataHash;
    HashKind hashKind = HashKind::xxh3Leaves;  // version 2: always BLAKE2b
};

using UnitBytes = std::array<std::uint8_t, kUnitSize>;

constexpr std::uint8_t kSignature[8] = {'Z', 'A', 'N', 'R', 'S', '\r', '\n', 0x1A};

// Empty when the code can be written in this format, else why not (ranges
// only; whether the field polynomial is primitive is learnt when the code
// is built).
std::string checkCodeRanges(const CodeSpec& code);

// Whether groups of this code are encoded as their data stream in, holding
// only the parity and a batch of data shards (codes the stripe codec takes,
// with the data's length known): their depth is bounded by the parity,
// which must fit the memory bound; other groups are encoded whole, their
// data read ahead.
bool streamsGroups(const CodeSpec& code);
// The default depth. Streamed: the deepest whose largest group (the last,
// of up to 2D - 1 units) encodes within kDefaultMemory; for RS(255,223)
// that is 1,096,067 data units, 557 MB of data, so a file of up to 1.11 GB
// is one group and larger files have groups of 557 MB to 1.11 GB.
// A hole of up to about 12% of a group's stream is then repaired anywhere
// in it (it costs every codeword at most ceil(b / d) + 1 of its 32
// symbols). Otherwise: 148 k data units, 16 MiB of data, whose encoding
// takes about nine groups' data.
int defaultDepth(const CodeSpec& code, bool streamed = true);
// Empty when groups of `depth` data units can be written and read, else
// why not.
std::string checkDepth(const CodeSpec& code, int depth);
// What encoding holds at once, about, for groups of `depth` data units.
// Streamed: the largest group's parity, two of the fewest batches of data
// shards (kMinBatchShards) and the input read ahead; whole groups: nine
// groups' data (three read ahead, one written while the next is encoded).
std::uint64_t memoryForDepth(const CodeSpec& code, int depth, bool streamed = true);
// What decoding holds at once for such groups, with 16 threads: a window
// and the store (kRepairWindowBytes, kRepairStoreBytes), a few bytes for
// each unit and column of the largest group, the threads' buffers. Within
// kDefaultMemory for every depth checkDepth() takes.
std::uint64_t decodeMemoryForDepth(const CodeSpec& code, int depth);
// The deepest groups that the format allows and whose encoding fits in
// `bytes` (0 when none do).
int depthForMemory(const CodeSpec& code, std::uint64_t bytes, bool streamed = true);
// The default bound on that memory.
constexpr std::uint64_t kDefaultMemory = std::uint64_t{256} << 20;

// Writes a copy in the copy's own version (3, or 2 for tests and old
// readers); a version 3 copy without an identity gets the zero identity.
UnitBytes writeCopy(const HeaderCopy& copy);
// A copy when `bytes` hold a sound one, else nothing (why in `error`).
std::optional<HeaderCopy> readCopy(const std::uint8_t* bytes, std::string& error);

// Whether two copies describe the same file (see above).
bool sameDescription(const HeaderCopy& a, const HeaderCopy& b);

enum class Role : std::uint8_t { data = 0, parity = 1 };

// What a unit's check binds besides its number and bytes: the file's
// identity (version 3), kept as the CRC state after it so that each unit
// costs only its own bytes.
struct UnitKey {
    bool bound = false;  // false: version 2 checks (number and payload only)
    std::uint32_t seed = 0;

    static UnitKey unbound() { return {}; }
    static UnitKey of(const Identity& identity);
    static UnitKey of(const HeaderCopy& copy);  // by the copy's version
};

// Units: the check value and whether a read unit is sound.
std::uint32_t unitCheck(const UnitKey& key, std::uint64_t unit, Role role, const std::uint8_t* payload);
void sealUnit(const UnitKey& key, std::uint64_t unit, Role role, std::uint8_t* bytes);  // writes the check
bool unitSound(const UnitKey& key, std::uint64_t unit, Role role, const std::uint8_t* bytes);
// The checks of `count` units of one role: unit numbers units[i], payloads
// at payloads[i] (four at a time where there are four).
void unitChecks(const UnitKey& key, const std::uint64_t* units, std::size_t count, Role role,
                const std::uint8_t* const* payloads, std::uint32_t* checks);
// Whether a unit holds the check given and is not blank.
bool unitSoundWith(std::uint32_t check, const std::uint8_t* bytes);

// Where everything of a protected file of L data bytes lies. Unit numbers
// count only data and parity units unless they say "file".
class Layout {
public:
    Layout(const CodeSpec& code, int depth, std::uint64_t dataLength, UnitKey key = UnitKey::unbound());

    const UnitKey& unitKey() const { return key_; }
    std::uint64_t dataLength() const { return length_; }
    std::uint64_t groups() const { return groups_; }
    const CodeSpec& code() const { return code_; }
    int depth() const { return static_cast<int>(depth_); }

    struct Group {
        std::uint64_t index;
        std::uint64_t dataOffset;  // of its first data byte in the original
        std::uint64_t dataBytes;
        std::uint64_t dataUnits;
        std::uint64_t parityUnits;
        std::uint64_t firstUnit;  // its first data unit; its parity units follow them
        int codewords;            // d
        std::uint64_t units() const { return dataUnits + parityUnits; }
    };
    Group group(std::uint64_t g) const;

    std::uint64_t units() const { return units_; }
    // File unit number of unit `u`.
    static std::uint64_t fileUnit(std::uint64_t u) { return u + u / (kCopySpacing - 1) + 1; }
    // File unit number of the last copy (the file's last unit).
    std::uint64_t lastFileUnit() const { return units_ == 0 ? 1 : fileUnit(units_ - 1) + 1; }
    std::uint64_t fileSize() const { return (lastFileUnit() + 1) * kUnitSize; }

private:
    std::uint64_t parityUnitsFor(std::uint64_t dataUnits) const;

    CodeSpec code_;
    UnitKey key_;
    std::uint64_t depth_;
    std::uint64_t length_;
    std::uint64_t dataUnits_;
    std::uint64_t groups_;
    std::uint64_t units_;
};

inline bool isCopyUnit(std::uint64_t unit) { return unit % kCopySpacing == 0; }

// The BLAKE2b kind's leaves: the data cut at every group boundary and every
// kLeafSize bytes within a group (data_hash.hpp).
constexpr std::size_t kLeafSize = std::size_t{1} << 16;

}  // namespace zanrs
