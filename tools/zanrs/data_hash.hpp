// SPDX-License-Identifier: Apache-2.0 OR MIT
// The data hash of a container: BLAKE2b-256 of the leaf digests of the data
// (64 KiB pieces, cut afresh at every group) and then of its length, so
// groups are hashed on every thread and the whole in one pass.
#pragma once

#include <cstdint>
#include <vector>

#include "checksum.hpp"
#include "pool.hpp"

namespace zanrs {

// Leaf digests of `size` data bytes (a group's), in order.
void hashLeaves(const std::uint8_t* data, std::uint64_t size, WorkerPool& pool, std::vector<Digest>& leaves);
void absorb(Blake2b& root, const std::vector<Digest>& leaves);
Digest finishDataHash(Blake2b& root, std::uint64_t length);

}  // namespace zanrs
