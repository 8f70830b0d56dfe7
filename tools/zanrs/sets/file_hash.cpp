// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "file_hash.hpp"

#include <algorithm>

namespace zanrs::sets {

// Computes one digest of a file's bytes fed in pieces of any size. BLAKE2b input goes straight to
// its hasher; otherwise the bytes are cut into fixed-size leaves, whose digests gather in leaves_
// and are absorbed by root_ in order, with the total length added by finish.
FileHash::FileHash(FileHashKind kind) : kind_(kind), root_(HashKind::xxh3Leaves) {
    if (kind_ == FileHashKind::xxh3Leaves) leaf_.reserve(leafBytes(HashKind::xxh3Leaves));
}

void FileHash::update(const std::uint8_t* data, std::size_t size) {
    length_ += size;
    if (kind_ == FileHashKind::blake2b) {
        blake_.update(data, size);
        return;
    }
    const std::size_t leafSize = leafBytes(HashKind::xxh3Leaves);
    while (size > 0) {
        // A whole leaf straight from the caller's bytes when it can be.
        if (leaf_.empty() && size >= leafSize) {
            hashLeaves(HashKind::xxh3Leaves, data, leafSize, one_, digest_);
            leaves_.push_back(digest_[0]);
            data += leafSize;
            size -= leafSize;
            continue;
        }
        // Once leaf_ holds bytes, it must be filled before whole leaves can again be hashed in
        // place, or the leaf boundaries would shift.
        const std::size_t take = std::min(size, leafSize - leaf_.size());
        leaf_.insert(leaf_.end(), data, data + take);
        data += take;
        size -= take;
        if (leaf_.size() == leafSize) leaf();
    }
    if (leaves_.size() >= 64) {
        root_.absorb(leaves_);
        leaves_.clear();
    }
}

void FileHash::leaf() {
    hashLeaves(HashKind::xxh3Leaves, leaf_.data(), leaf_.size(), one_, digest_);
    leaves_.push_back(digest_[0]);
    leaf_.clear();
}

Digest FileHash::finish() {
    if (kind_ == FileHashKind::blake2b) return blake_.finish();
    // Only the last leaf may be short.
    if (!leaf_.empty()) leaf();
    root_.absorb(leaves_);
    leaves_.clear();
    return root_.finish(length_);
}

}  // namespace zanrs::sets
