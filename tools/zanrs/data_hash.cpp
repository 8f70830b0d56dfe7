// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "data_hash.hpp"

#include <algorithm>

#include "format.hpp"

namespace zanrs {

void hashLeaves(const std::uint8_t* data, std::uint64_t size, WorkerPool& pool, std::vector<Digest>& leaves) {
    const std::size_t count = static_cast<std::size_t>((size + kLeafSize - 1) / kLeafSize);
    leaves.resize(count);
    pool.run(count, [&](std::size_t i, unsigned) {
        const std::uint64_t at = static_cast<std::uint64_t>(i) * kLeafSize;
        const std::uint64_t take = std::min<std::uint64_t>(kLeafSize, size - at);
        leaves[i] = blake2b256(data + at, static_cast<std::size_t>(take));
    });
}

void absorb(Blake2b& root, const std::vector<Digest>& leaves) {
    for (const Digest& leaf : leaves) root.update(leaf.data(), leaf.size());
}

Digest finishDataHash(Blake2b& root, std::uint64_t length) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
    root.update(bytes, sizeof bytes);
    return root.finish();
}

}  // namespace zanrs
