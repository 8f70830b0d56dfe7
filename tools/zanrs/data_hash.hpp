// SPDX-License-Identifier: Apache-2.0 OR MIT
// The data hash of a container: a tree of one level, so the groups' data
// are hashed on every thread and the whole in one pass. The data are cut
// afresh at every group into leaves; the root digest is the hash of the
// leaf digests, in order, and then of the data's length (8 bytes
// little-endian). Two kinds, named in the header:
//   xxh3Leaves     XXH3-128 over 1 MiB leaves (written by default): fast
//                  enough to cost nothing beside the disk, and certain to
//                  tell accidental damage; not a defence against someone
//                  who forges data on purpose, as no fast non-cryptographic
//                  hash is;
//   blake2bLeaves  BLAKE2b-256 over 64 KiB leaves (older files, still read):
//                  cryptographic, and four to five times slower.
// An XXH3-128 digest fills the first 16 bytes of the 32-byte field; the
// rest are zero.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "checksum.hpp"
#include "format.hpp"
#include "pool.hpp"

namespace zanrs {

// Leaf digests of `size` data bytes (a group's), in order.
void hashLeaves(HashKind kind, const std::uint8_t* data, std::uint64_t size, WorkerPool& pool,
                std::vector<Digest>& leaves);

// The same leaves of data held in units (payload j, of up to 508 bytes, at
// units + 512 j), hashed where they lie: no copy to one piece first.
void hashLeavesOfUnits(HashKind kind, const std::uint8_t* units, std::uint64_t size, WorkerPool& pool,
                       std::vector<Digest>& leaves);

// The digest of data bytes [at, end) held in units as above: one leaf.
Digest hashLeafOfUnits(HashKind kind, const std::uint8_t* units, std::uint64_t at, std::uint64_t end);
// Bytes of data in one leaf of this kind.
std::size_t leafBytes(HashKind kind);

// The root: leaves absorbed group after group, then the length.
class DataHashRoot {
public:
    explicit DataHashRoot(HashKind kind);
    ~DataHashRoot();
    DataHashRoot(const DataHashRoot&) = delete;
    DataHashRoot& operator=(const DataHashRoot&) = delete;

    void absorb(const std::vector<Digest>& leaves);
    Digest finish(std::uint64_t length);

private:
    struct State;
    HashKind kind_;
    std::unique_ptr<State> state_;
};

// The BLAKE2b kind's functions as they were, for callers that build the
// root themselves.
void hashLeaves(const std::uint8_t* data, std::uint64_t size, WorkerPool& pool, std::vector<Digest>& leaves);
void absorb(Blake2b& root, const std::vector<Digest>& leaves);
Digest finishDataHash(Blake2b& root, std::uint64_t length);

}  // namespace zanrs
