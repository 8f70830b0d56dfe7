// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "data_hash.hpp"

#include <algorithm>

// XXH3 compiled into this file alone (header only), so the tool needs no
// library of it on any target.
#define XXH_INLINE_ALL
#include "xxhash.h"

namespace zanrs {
namespace {

constexpr std::size_t kXxh3Leaf = std::size_t{1} << 20;

std::size_t leafSize(HashKind kind) { return kind == HashKind::xxh3Leaves ? kXxh3Leaf : kLeafSize; }

Digest xxh3Digest(const void* data, std::size_t size) {
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, XXH3_128bits(data, size));
    Digest d{};
    std::copy(std::begin(c.digest), std::end(c.digest), d.begin());
    return d;
}

void lengthBytes(std::uint64_t length, std::uint8_t bytes[8]) {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
}

}  // namespace

std::size_t leafBytes(HashKind kind) { return leafSize(kind); }

struct DataHashRoot::State {
    Blake2b blake;
    XXH3_state_t xxh;
};

void hashLeaves(HashKind kind, const std::uint8_t* data, std::uint64_t size, WorkerPool& pool,
                std::vector<Digest>& leaves) {
    const std::size_t leaf = leafSize(kind);
    const std::size_t count = static_cast<std::size_t>((size + leaf - 1) / leaf);
    leaves.resize(count);
    pool.run(count, [&](std::size_t i, unsigned) {
        const std::uint64_t at = static_cast<std::uint64_t>(i) * leaf;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(leaf, size - at));
        leaves[i] = kind == HashKind::xxh3Leaves ? xxh3Digest(data + at, take) : blake2b256(data + at, take);
    });
}

Digest hashLeafOfUnits(HashKind kind, const std::uint8_t* units, std::uint64_t at, std::uint64_t end) {
    // Each piece is the part of one unit's payload inside the leaf.
    auto forEachPiece = [&](auto&& f) {
        while (at < end) {
            const std::uint64_t unit = at / kPayloadSize, offset = at % kPayloadSize;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(kPayloadSize - offset, end - at));
            f(units + unit * kUnitSize + offset, take);
            at += take;
        }
    };
    if (kind == HashKind::xxh3Leaves) {
        XXH3_state_t state;
        XXH3_INITSTATE(&state);
        XXH3_128bits_reset(&state);
        forEachPiece([&](const std::uint8_t* p, std::size_t n) { XXH3_128bits_update(&state, p, n); });
        XXH128_canonical_t c;
        XXH128_canonicalFromHash(&c, XXH3_128bits_digest(&state));
        Digest d{};
        std::copy(std::begin(c.digest), std::end(c.digest), d.begin());
        return d;
    }
    Blake2b h;
    forEachPiece([&](const std::uint8_t* p, std::size_t n) { h.update(p, n); });
    return h.finish();
}

void hashLeavesOfUnits(HashKind kind, const std::uint8_t* units, std::uint64_t size, WorkerPool& pool,
                       std::vector<Digest>& leaves) {
    const std::size_t leaf = leafSize(kind);
    const std::size_t count = static_cast<std::size_t>((size + leaf - 1) / leaf);
    leaves.resize(count);
    pool.run(count, [&](std::size_t i, unsigned) {
        const std::uint64_t at = static_cast<std::uint64_t>(i) * leaf;
        leaves[i] = hashLeafOfUnits(kind, units, at, std::min<std::uint64_t>(at + leaf, size));
    });
}

DataHashRoot::DataHashRoot(HashKind kind) : kind_(kind), state_(std::make_unique<State>()) {
    XXH3_128bits_reset(&state_->xxh);
}

DataHashRoot::~DataHashRoot() = default;

void DataHashRoot::absorb(const std::vector<Digest>& leaves) {
    for (const Digest& leaf : leaves) {
        if (kind_ == HashKind::xxh3Leaves)
            XXH3_128bits_update(&state_->xxh, leaf.data(), 16);
        else
            state_->blake.update(leaf.data(), leaf.size());
    }
}

Digest DataHashRoot::finish(std::uint64_t length) {
    std::uint8_t bytes[8];
    lengthBytes(length, bytes);
    if (kind_ != HashKind::xxh3Leaves) {
        state_->blake.update(bytes, sizeof bytes);
        return state_->blake.finish();
    }
    XXH3_128bits_update(&state_->xxh, bytes, sizeof bytes);
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, XXH3_128bits_digest(&state_->xxh));
    Digest d{};
    std::copy(std::begin(c.digest), std::end(c.digest), d.begin());
    return d;
}

void hashLeaves(const std::uint8_t* data, std::uint64_t size, WorkerPool& pool, std::vector<Digest>& leaves) {
    hashLeaves(HashKind::blake2bLeaves, data, size, pool, leaves);
}

void absorb(Blake2b& root, const std::vector<Digest>& leaves) {
    for (const Digest& leaf : leaves) root.update(leaf.data(), leaf.size());
}

Digest finishDataHash(Blake2b& root, std::uint64_t length) {
    std::uint8_t bytes[8];
    lengthBytes(length, bytes);
    root.update(bytes, sizeof bytes);
    return root.finish();
}

}  // namespace zanrs
