// SPDX-License-Identifier: Apache-2.0 OR MIT
// The zanrs engine: protects data of any length into the container format
// (format.hpp) and repairs or verifies such a container, with every core, in
// memory bounded whatever the data's length: encoding holds a group's parity
// and a batch of its data shards (memoryForDepth), repair a window of a
// damaged group's codewords (decodeMemoryForDepth). Groups go through the
// stripe codec (libzandistripe).
//
//   zanrs::MemorySource in(data);             // or any Source
//   zanrs::MemorySink protectedFile;          // or any Sink
//   zanrs::protect(in, data.size(), protectedFile, zanrs::ProtectOptions{});
//
//   zanrs::MemoryRandomSource damaged(protectedFile.bytes());
//   zanrs::MemorySink repaired;
//   zanrs::RepairReport r = zanrs::repair(damaged, &repaired, {});
//   if (r.intact()) { /* repaired.bytes() is the original, byte for byte */ }
//
// protectBuffer() and repairBuffer() do the same on byte vectors.
// Failures to read or write throw IoError; a container without one usable
// header copy throws FormatError. Damage is not a failure: it shows in the
// report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "format.hpp"
#include "zandi.hpp"

namespace zanrs {

struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Sequential input: read() fills up to `size` bytes and returns how many;
// fewer only at the end.
class Source {
public:
    virtual ~Source() = default;
    virtual std::size_t read(std::uint8_t* data, std::size_t size) = 0;
};

// Reads from `in` until `size` bytes or its end; returns how many.
std::size_t readFully(Source& in, std::uint8_t* data, std::size_t size);

// Input read at any offset: readAt() returns fewer bytes than asked only at
// the end.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::uint64_t size() = 0;
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) = 0;
    // True when readAt() may be called from several threads at once.
    virtual bool concurrentReads() const { return false; }
};

// Output. A sink that can rewrite what it wrote lets protect() complete the
// header copies written before the data's length and hash were known. A
// sink with parallel writes takes writeAt() from several threads at once,
// at any offsets (protect() then writes only so); preallocate() tells it
// the final size when it is known in advance.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const std::uint8_t* data, std::size_t size) = 0;
    virtual bool canRewrite() const { return false; }
    virtual void rewriteAt(std::uint64_t /*offset*/, const std::uint8_t* /*data*/, std::size_t /*size*/) {}
    virtual bool parallelWrites() const { return false; }
    virtual void writeAt(std::uint64_t /*offset*/, const std::uint8_t* /*data*/, std::size_t /*size*/) {}
    // Writes `size` bytes at `offset` gathered from pieces of `piece` bytes
    // that lie `stride` bytes apart from `data` on (the last piece may be
    // shorter): a group's payloads written from its units, with no copy to
    // one buffer first. By default through a small buffer and writeAt().
    virtual void writeGatherAt(std::uint64_t offset, const std::uint8_t* data, std::size_t stride, std::size_t piece,
                               std::uint64_t size);
    virtual void preallocate(std::uint64_t /*size*/) {}
    // Sets the output's size: cuts what preallocate() gave beyond the data
    // written, or extends it with zeros (sparsely, for a file). repair()
    // gives a sink with parallel writes the described length this way at
    // once and then writes only what the file as read can give.
    virtual void truncate(std::uint64_t /*size*/) {}
};

class MemorySource final : public Source {
public:
    explicit MemorySource(zandi::span<const std::uint8_t> data) : data_(data) {}
    std::size_t read(std::uint8_t* data, std::size_t size) override;

private:
    zandi::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

class MemoryRandomSource final : public RandomSource {
public:
    explicit MemoryRandomSource(zandi::span<const std::uint8_t> data) : data_(data) {}
    std::uint64_t size() override { return data_.size(); }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;
    bool concurrentReads() const override { return true; }

private:
    zandi::span<const std::uint8_t> data_;
};

class MemorySink final : public Sink {
public:
    void write(const std::uint8_t* data, std::size_t size) override { bytes_.insert(bytes_.end(), data, data + size); }
    bool canRewrite() const override { return true; }
    void rewriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Called now and then with the bytes done and the bytes in all (0 when not
// yet known).
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct ProtectOptions {
    CodeSpec code;
    int depth = 0;         // data units per group; 0: defaultDepth(code)
    unsigned threads = 0;  // 0: one per processor
    // The file's identity; none: a fresh random one (fix it only where the
    // same input must give the same bytes, as in tests).
    std::optional<Identity> identity;
    // 3, or 2 for the previous format (no identity), which tests and older
    // readers need.
    std::uint16_t formatVersion = kFormatVersion;
    // The data hash's kind (format 3; format 2 has only BLAKE2b); none: XXH3.
    std::optional<HashKind> hashKind;
    // Bound on the memory encoding takes (0: kDefaultMemory); data shards
    // per batch of the streamed encode (0: as many as the bound allows).
    std::uint64_t memory = 0;
    int batchShards = 0;
};

struct ProtectSummary {
    Identity identity{};
    CodeSpec code;
    int depth = 0;
    std::uint64_t dataLength = 0;
    std::uint64_t fileSize = 0;
    HashKind hashKind = HashKind::xxh3Leaves;
    Digest dataHash{};
};

// Protects what `in` holds. `length`, when given, must be what `in` holds
// (IoError otherwise); without it the copies written before the end of the
// input carry no length, and only a rewritable sink gets them completed.
ProtectSummary protect(Source& in, std::optional<std::uint64_t> length, Sink& out, const ProtectOptions& options,
                       const Progress& progress = {});

// A byte range of the original data.
struct Range {
    std::uint64_t offset;
    std::uint64_t length;
};

struct RepairReport {
    std::uint16_t formatVersion = kFormatVersion;
    std::optional<Identity> identity;  // version 3
    CodeSpec code;
    int depth = 0;
    std::uint64_t dataLength = 0;
    std::uint64_t fileSize = 0;      // of the container as read
    std::uint64_t expectedSize = 0;  // of the container as written
    bool legacyFormat = false;       // format version 1: no checks of its own

    // Header copies where the file as read holds them: found sound and of
    // this file, damaged (unsound, or stale or foreign), and of those the
    // ones that pass their own check but describe another file or version.
    std::uint64_t copiesFound = 0;
    std::uint64_t copiesDamaged = 0;
    std::uint64_t copiesStale = 0;
    std::uint64_t unitsDamaged = 0;   // data and parity units lost or failing their check
    bool unitsDisplaced = false;      // stretches of the file found away from their place
    std::uint64_t codewordsDecoded = 0;
    std::uint64_t symbolsCorrected = 0;
    std::uint64_t codewordsUncorrectable = 0;

    HashKind hashKind = HashKind::xxh3Leaves;
    bool hashKnown = false;
    bool hashMatches = false;
    // Bytes of the original that are not restored, merged into ranges.
    std::vector<Range> unrepaired;
    std::uint64_t unrepairedBytes = 0;
    std::uint64_t bytesWritten = 0;  // of the original data to the output
    std::vector<std::string> notes;  // truncation, extra bytes, header copies

    // Bytes beyond what the description and every displacement found
    // account for: too many for appended noise, so the file may hold
    // something else (another version) and is not vouched for.
    std::uint64_t unexplainedBytes = 0;
    bool sizeUnexplained = false;

    // The output is the original data, byte for byte: every data unit
    // checks (as read or rebuilt), the data hash, when a copy of it
    // survived, matches, and the file's size is explained.
    bool intact() const {
        return unrepairedBytes == 0 && (!hashKnown || hashMatches) && !legacyDamage && !sizeUnexplained;
    }
    // Something was damaged (and repaired, if intact()).
    bool damageFound() const {
        return unitsDamaged > 0 || copiesDamaged > 0 || symbolsCorrected > 0 || codewordsUncorrectable > 0 ||
               fileSize != expectedSize || unexplainedBytes > 0 || unitsDisplaced;
    }
    bool legacyDamage = false;  // legacy format: uncorrectable codewords
};

struct RepairOptions {
    unsigned threads = 0;  // 0: one per processor
    // A damaged group is repaired a window of columns at a time, and its
    // repaired data units wait to be written in a store: the widest window
    // (columns; 0: what 48 MiB of stream holds) and the store's size
    // (bytes; 0: 64 MiB). Small values only cost passes.
    std::uint64_t windowColumns = 0;
    std::uint64_t storeBytes = 0;
};

// Repairs (out non-null) or verifies (out null) a container. The output gets
// the original data where it could be restored and the damaged bytes as
// read elsewhere; the report says which. What lies beyond the end of the
// file as read (a file cut short, or a length no file holds) is reported
// lost without being read or decoded: a sink with parallel writes has the
// described length, zeros there left unwritten; an ordered sink gets every
// group the file holds a unit of, zeros included, and ends there.
RepairReport repair(RandomSource& in, Sink* out, const RepairOptions& options, const Progress& progress = {});

std::vector<std::uint8_t> protectBuffer(zandi::span<const std::uint8_t> data, const ProtectOptions& options);
RepairReport repairBuffer(zandi::span<const std::uint8_t> container, std::vector<std::uint8_t>* data,
                          const RepairOptions& options = {});

}  // namespace zanrs
