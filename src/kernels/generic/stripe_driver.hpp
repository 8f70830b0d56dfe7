// SPDX-License-Identifier: Apache-2.0 OR MIT
// The parts of every stripe kernel set that are not instructions: blocking
// of the shards so that a block of every input stays in the second-level
// cache while all output rows are computed from it, the tail shorter than
// one vector, and the zero test built from the product.
//
// A set provides a kernel type K with
//   kStride     table bytes per coefficient;
//   kVec        bytes per vector (a power of two, at most 64);
//   kCanStream  whether run() can write with non-temporal stores;
//   run(t, pitch, rows, cols, in, out, pos, n, accumulate, stream):
//     for r < rows, pos <= i < pos + n (n a multiple of kVec):
//     out[r][i] = (accumulate ? out[r][i] : 0) ^ sum_c T[r][c] * in[c][i],
//     where the table of [r][c] is at t + r * pitch + c * kStride; reads and
//     writes nothing else;
//   fence()     orders non-temporal stores before later ones.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/generic/stripe_tables.hpp"

namespace zandi::stripe {

// Inputs of one block of columns (cols * block bytes) fit in half of a
// second-level cache of 1 MiB; blocks stay long enough to hide loop costs.
constexpr size_t kBlockBudget = 512 * 1024;
constexpr size_t kBlockMin = 1024;
constexpr size_t kBlockMax = 64 * 1024;
// Overwritten outputs at least this long go around the caches.
constexpr size_t kStreamFrom = 64 * 1024;

inline size_t blockBytes(int32_t cols) {
    const size_t b = (kBlockBudget / size_t(cols)) & ~size_t(255);
    return std::clamp(b, kBlockMin, kBlockMax);
}

template <class K>
bool outputsAligned(uint8_t* const* out, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r)
        if (reinterpret_cast<uintptr_t>(out[r]) % K::kVec != 0) return false;
    return true;
}

// The last len % kVec bytes: copied into vector-sized stack rows (zero
// beyond the shard), multiplied there, and the live bytes copied back.
template <class K>
void mulTail(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
             uint8_t* const* out, size_t pos, size_t n, bool accumulate) {
    constexpr int32_t kColChunk = 32, kRowChunk = 16;
    alignas(64) uint8_t ib[kColChunk][64];
    alignas(64) uint8_t ob[kRowChunk][64];
    const uint8_t* ip[kColChunk];
    uint8_t* op[kRowChunk];
    for (int32_t r0 = 0; r0 < rows; r0 += kRowChunk) {
        const int32_t nr = std::min(kRowChunk, rows - r0);
        for (int32_t r = 0; r < nr; ++r) {
            std::memset(ob[r], 0, sizeof ob[r]);
            if (accumulate) std::memcpy(ob[r], out[r0 + r] + pos, n);
            op[r] = ob[r];
        }
        for (int32_t c0 = 0; c0 < cols; c0 += kColChunk) {
            const int32_t nc = std::min(kColChunk, cols - c0);
            for (int32_t c = 0; c < nc; ++c) {
                std::memset(ib[c], 0, sizeof ib[c]);
                std::memcpy(ib[c], in[c0 + c] + pos, n);
                ip[c] = ib[c];
            }
            K::run(t + size_t(r0) * pitch + size_t(c0) * K::kStride, pitch, nr, nc, ip, op, 0,
                   K::kVec, true, false);
        }
        for (int32_t r = 0; r < nr; ++r) std::memcpy(out[r0 + r] + pos, ob[r], n);
    }
}

template <class K>
void mulMatrix(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in,
               uint8_t* const* out, size_t len, bool accumulate) {
    const size_t pitch = size_t(cols) * K::kStride;
    const size_t body = len / K::kVec * K::kVec;
    const bool stream = K::kCanStream && !accumulate && len >= kStreamFrom && outputsAligned<K>(out, rows);
    const size_t block = blockBytes(cols);
    for (size_t pos = 0; pos < body; pos += block)
        K::run(t, pitch, rows, cols, in, out, pos, std::min(block, body - pos), accumulate, stream);
    if (body < len) mulTail<K>(t, pitch, rows, cols, in, out, body, len - body, accumulate);
    if (stream) K::fence();
}

// The zero test through the product: a block of every row into a stack
// scratch, then its bytes ORed per zero block.
template <class K>
size_t firstNonzeroByProduct(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in,
                             size_t len, size_t from) {
    constexpr size_t kSpan = 1024;
    constexpr int32_t kRowChunk = 8;
    constexpr size_t kBlocks = kSpan / kZeroBlockBytes;
    alignas(64) uint8_t scratch[kRowChunk][kSpan];
    uint8_t* op[kRowChunk];
    for (int32_t r = 0; r < kRowChunk; ++r) op[r] = scratch[r];
    const uint8_t* ip[kMaxDim];
    const size_t pitch = size_t(cols) * K::kStride;
    for (size_t pos = from; pos < len; pos += kSpan) {
        const size_t n = std::min(kSpan, len - pos);
        for (int32_t c = 0; c < cols; ++c) ip[c] = in[c] + pos;
        uint8_t any[kBlocks] = {};
        for (int32_t r0 = 0; r0 < rows; r0 += kRowChunk) {
            const int32_t nr = std::min(kRowChunk, rows - r0);
            mulMatrix<K>(t + size_t(r0) * pitch, nr, cols, ip, op, n, false);
            for (int32_t r = 0; r < nr; ++r)
                for (size_t i = 0; i < n; ++i) any[i / kZeroBlockBytes] |= scratch[r][i];
        }
        for (size_t b = 0; b < kBlocks; ++b)
            if (any[b] != 0) return pos + b * kZeroBlockBytes;
    }
    return len;
}

}  // namespace zandi::stripe

namespace zandi::stripe {

// The zero test of a set whose K::nonzero(t, pitch, rows, cols, in, pos, n)
// gives bit j for a non-zero product in block j of [pos, pos + n) without
// writing the product (n <= 64 blocks, a multiple of kVec); the tail
// shorter than a vector goes through the product.
template <class K>
size_t firstNonzeroFused(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in, size_t len,
                         size_t from) {
    static_assert(K::kVec == kZeroBlockBytes);
    const size_t pitch = size_t(cols) * K::kStride;
    const size_t body = len / K::kVec * K::kVec;
    constexpr size_t kSpan = 16 * kZeroBlockBytes;
    for (size_t pos = from; pos < body; pos += kSpan) {
        const uint64_t bits = K::nonzero(t, pitch, rows, cols, in, pos, std::min(kSpan, body - pos));
        if (bits != 0) return pos + size_t(__builtin_ctzll(bits)) * kZeroBlockBytes;
    }
    if (body < len && from <= body) return firstNonzeroByProduct<K>(t, rows, cols, in, len, body);
    return len;
}

}  // namespace zandi::stripe
