// SPDX-License-Identifier: Apache-2.0 OR MIT
// The hash of a whole original that a repaired file must match. Recovery
// files record it as the container's data hash of the file's bytes
// (XXH3-128 over 1 MiB leaves, then the length): certain to tell
// accidental damage and fast enough to cost little beside reading, but no
// defence against bytes forged on purpose. Older recovery files record
// BLAKE2b-256 of the bytes, still checked.
#pragma once

#include <cstdint>
#include <vector>

#include "checksum.hpp"
#include "data_hash.hpp"
#include "set_format.hpp"

namespace zanrs::sets {

class FileHash {
public:
    explicit FileHash(FileHashKind kind);
    FileHash(const FileHash&) = delete;
    FileHash& operator=(const FileHash&) = delete;
    void update(const std::uint8_t* data, std::size_t size);
    Digest finish();

private:
    void leaf();

    FileHashKind kind_;
    Blake2b blake_;
    DataHashRoot root_;
    std::vector<std::uint8_t> leaf_;  // the leaf being filled
    std::vector<Digest> leaves_;
    std::vector<Digest> digest_;
    WorkerPool one_{1};  // leaves hashed on the calling thread
    std::uint64_t length_ = 0;
};

}  // namespace zanrs::sets
