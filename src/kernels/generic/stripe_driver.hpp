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
//   run(t, pitch, rows, cols, in, out, pos, n, accumulate, writes, ahead):
//     for r < rows, pos <= i < pos + n (n a multiple of kVec):
//     out[r][i] = (accumulate ? out[r][i] : 0) ^ sum_c T[r][c] * in[c][i],
//     where the table of [r][c] is at t + r * pitch + c * kStride; reads and
//     writes nothing else. `writes` says how the outputs are stored (a set
//     that cannot stream stores them through the caches). It may prefetch
//     the inputs up to `ahead` bytes past pos + n (a hint, never a load);
//   fence()     orders non-temporal stores before later ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/generic/stripe_tables.hpp"

namespace zandi::stripe {
// Internal linkage: every set's source compiles these with its own
// instruction-set flags, so no copy may stand in for another at link time.
namespace {

// Inputs of one block of columns (cols * block bytes) fit in half of a
// second-level cache of 1 MiB; blocks stay long enough to hide loop costs.
constexpr size_t kBlockBudget = 512 * 1024;
constexpr size_t kBlockMin = 1024;
constexpr size_t kBlockMax = 64 * 1024;
// Overwritten outputs go around the caches when the product's inputs and
// outputs together pass kStreamFrom bytes: they would not stay in the last
// level anyway, and writing them through it evicts the next inputs. Below
// it, cached stores are faster (a shard encoded and then sent stays hot).
// With four outputs or more, streaming pays from kStreamManyFrom already,
// where the inputs alone still fit the second level (10 + 4 with 64 KiB
// shards: 1.2-1.5x, 1 MiB: 1.2x); with fewer it cost 5-35% there (8 + 3,
// 17 + 3), measured on one core of an EPYC.
constexpr size_t kStreamFrom = size_t(32) << 20;
constexpr size_t kStreamManyFrom = size_t(512) << 10;
constexpr int32_t kStreamManyRows = 4;
// Inputs and outputs together past this many bytes are not in the second
// level: then a set may prefetch the next inputs while it works.
constexpr size_t kPrefetchFrom = size_t(4) << 20;

// How run() stores the outputs: through the caches, or with non-temporal
// stores walking the block forward or backward.
enum class Writes : uint8_t { Cached, Streamed, StreamedBackward };

// A load that shares address bits 0-11 with a non-temporal store still in
// flight waits for it. Walking forward, the loads of the next steps meet
// the stores just made where an output lies a little past an input in the
// page: d = (out - in) mod 4096 in [1, kAliasReach). Where every pair of
// an output and an input is so (or at one page offset, d = 0) and some
// pair not at one offset, the outputs follow the inputs; then, below the
// last level's size, a product within the second level streams walking
// backward and a larger one writes through the caches. Measured on one
// core of an EPYC, 10 + 4, against forward streaming: heap allocations of
// 64 KiB two lines apart 1.4x / 1.1x (backward / cached), carved a line
// apart 0.9x / 0.85x; carved a line apart with 1 MiB shards 1.2x / 1.55x.
// Shards at one page offset, and shards from memory (where the
// processor's prefetchers follow a forward walk best), stream forward.
constexpr uintptr_t kAliasReach = 3072;
constexpr size_t kSecondLevel = size_t(1) << 20;

inline bool outputsFollowInputs(const uint8_t* const* in, int32_t cols, uint8_t* const* out, int32_t rows) {
    bool apart = false;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            const uintptr_t d = (reinterpret_cast<uintptr_t>(out[r]) - reinterpret_cast<uintptr_t>(in[c])) & 4095;
            if (d >= kAliasReach) return false;
            apart = apart || d != 0;
        }
    return apart;
}

// How mulMatrix stores the outputs of a product of `bytes` in all (inputs
// and outputs), given that streaming would pay by size alone.
inline Writes streamedWrites(const uint8_t* const* in, int32_t cols, uint8_t* const* out, int32_t rows,
                             size_t bytes) {
    if (bytes >= kStreamFrom || !outputsFollowInputs(in, cols, out, rows)) return Writes::Streamed;
    return bytes <= kSecondLevel ? Writes::StreamedBackward : Writes::Cached;
}

inline size_t blockBytes(int32_t cols) {
    const size_t b = (kBlockBudget / size_t(cols)) & ~size_t(255);
    return lesser(kBlockMax, b < kBlockMin ? kBlockMin : b);
}

// The block length for K: its own where it has one for the shape
// (K::aheadBlock, for a kernel that fetches the next block from memory
// while computing this one, so that two blocks share the cache), else
// blockBytes.
template <class K>
size_t blockFor(int32_t rows, int32_t cols, size_t len) {
    if constexpr (requires { K::aheadBlock(rows, cols, len); }) {
        const size_t b = K::aheadBlock(rows, cols, len);
        if (b != 0) return lesser(kBlockMax, b);
    }
    return blockBytes(cols);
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
        const int32_t nr = lesser(kRowChunk, rows - r0);
        for (int32_t r = 0; r < nr; ++r) {
            std::memset(ob[r], 0, sizeof ob[r]);
            if (accumulate) std::memcpy(ob[r], out[r0 + r] + pos, n);
            op[r] = ob[r];
        }
        for (int32_t c0 = 0; c0 < cols; c0 += kColChunk) {
            const int32_t nc = lesser(kColChunk, cols - c0);
            for (int32_t c = 0; c < nc; ++c) {
                std::memset(ib[c], 0, sizeof ib[c]);
                std::memcpy(ib[c], in[c0 + c] + pos, n);
                ip[c] = ib[c];
            }
            K::run(t + size_t(r0) * pitch + size_t(c0) * K::kStride, pitch, nr, nc, ip, op, 0,
                   K::kVec, true, Writes::Cached, 0);
        }
        for (int32_t r = 0; r < nr; ++r) std::memcpy(out[r0 + r] + pos, ob[r], n);
    }
}

template <class K>
void mulMatrix(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in,
               uint8_t* const* out, size_t len, bool accumulate) {
    const size_t pitch = size_t(cols) * K::kStride;
    const size_t body = len / K::kVec * K::kVec;
    const size_t bytes = size_t(rows + cols) * len;
    const bool stream = K::kCanStream && !accumulate &&
                        bytes >= (rows >= kStreamManyRows ? kStreamManyFrom : kStreamFrom) &&
                        outputsAligned<K>(out, rows);
    const Writes writes = stream ? streamedWrites(in, cols, out, rows, bytes) : Writes::Cached;
    const bool prefetch = bytes >= kPrefetchFrom;
    const size_t block = blockFor<K>(rows, cols, body);
    if (writes == Writes::StreamedBackward) {
        // Blocks last to first, each walked backward; nothing to prefetch.
        for (size_t end = body; end > 0;) {
            const size_t pos = end > block ? (end - 1) / block * block : 0;
            K::run(t, pitch, rows, cols, in, out, pos, end - pos, accumulate, writes, 0);
            end = pos;
        }
    } else {
        for (size_t pos = 0; pos < body; pos += block) {
            const size_t n = lesser(block, body - pos);
            K::run(t, pitch, rows, cols, in, out, pos, n, accumulate, writes, prefetch ? body - pos - n : 0);
        }
    }
    if (body < len) mulTail<K>(t, pitch, rows, cols, in, out, body, len - body, accumulate);
    if (writes != Writes::Cached) K::fence();
}

// The zero test through the product: a block of every row (added to its
// against row) into a stack scratch, then its bytes ORed per zero block.
template <class K>
size_t firstNonzeroByProduct(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in,
                             const uint8_t* const* against, size_t len, size_t from) {
    constexpr size_t kSpan = 1024;
    constexpr int32_t kRowChunk = 8;
    constexpr size_t kBlocks = kSpan / kZeroBlockBytes;
    alignas(64) uint8_t scratch[kRowChunk][kSpan];
    uint8_t* op[kRowChunk];
    for (int32_t r = 0; r < kRowChunk; ++r) op[r] = scratch[r];
    const uint8_t* ip[kMaxDim];
    const size_t pitch = size_t(cols) * K::kStride;
    for (size_t pos = from; pos < len; pos += kSpan) {
        const size_t n = lesser(kSpan, len - pos);
        for (int32_t c = 0; c < cols; ++c) ip[c] = in[c] + pos;
        uint8_t any[kBlocks] = {};
        for (int32_t r0 = 0; r0 < rows; r0 += kRowChunk) {
            const int32_t nr = lesser(kRowChunk, rows - r0);
            if (against)
                for (int32_t r = 0; r < nr; ++r) std::memcpy(scratch[r], against[r0 + r] + pos, n);
            mulMatrix<K>(t + size_t(r0) * pitch, nr, cols, ip, op, n, against != nullptr);
            for (int32_t r = 0; r < nr; ++r)
                for (size_t i = 0; i < n; ++i) any[i / kZeroBlockBytes] |= scratch[r][i];
        }
        for (size_t b = 0; b < kBlocks; ++b)
            if (any[b] != 0) return pos + b * kZeroBlockBytes;
    }
    return len;
}

// The column flags through the product: spans of every row group computed
// into a stack scratch on top of their against rows, then ORed into flags.
template <class K>
void columnFlagsByProduct(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in,
                          const uint8_t* const* against, size_t len, uint8_t* flags) {
    constexpr size_t kSpan = 1024;
    constexpr int32_t kRowChunk = 8;
    alignas(64) uint8_t scratch[kRowChunk][kSpan];
    uint8_t* op[kRowChunk];
    for (int32_t r = 0; r < kRowChunk; ++r) op[r] = scratch[r];
    const uint8_t* ip[kMaxDim];
    const size_t pitch = size_t(cols) * K::kStride;
    for (size_t pos = 0; pos < len; pos += kSpan) {
        const size_t n = lesser(kSpan, len - pos);
        for (int32_t c = 0; c < cols; ++c) ip[c] = in[c] + pos;
        uint8_t* f = flags + pos;
        for (int32_t r0 = 0; r0 < rows; r0 += kRowChunk) {
            const int32_t nr = lesser(kRowChunk, rows - r0);
            for (int32_t r = 0; r < nr; ++r) std::memcpy(scratch[r], against[r0 + r] + pos, n);
            mulMatrix<K>(t + size_t(r0) * pitch, nr, cols, ip, op, n, true);
            for (size_t i = 0; i < n; ++i) {
                uint8_t any = r0 == 0 ? 0 : f[i];
                for (int32_t r = 0; r < nr; ++r) any = uint8_t(any | scratch[r][i]);
                f[i] = any;
            }
        }
    }
}

// The column flags of a set whose K::flags(t, pitch, rows, cols, in,
// against, pos, n, flags, first) stores (first) or ORs into flags[pos ..
// pos + n) the OR of kRows rows (n a multiple of kVec); the tail shorter
// than a vector goes through the product.
template <class K>
void columnFlagsFused(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in,
                      const uint8_t* const* against, size_t len, uint8_t* flags) {
    const size_t pitch = size_t(cols) * K::kStride;
    const size_t body = len / K::kVec * K::kVec;
    constexpr size_t kSpan = 1024;
    for (size_t pos = 0; pos < body; pos += kSpan)
        K::flags(t, pitch, rows, cols, in, against, pos, lesser(kSpan, body - pos), flags);
    if (body < len) {
        const uint8_t* ip[kMaxDim];
        const uint8_t* ap[kMaxDim];
        for (int32_t c = 0; c < cols; ++c) ip[c] = in[c] + body;
        for (int32_t r = 0; r < rows; ++r) ap[r] = against[r] + body;
        columnFlagsByProduct<K>(t, rows, cols, ip, ap, len - body, flags + body);
    }
}

// The zero test of a set whose K::nonzero(t, pitch, rows, cols, in, against,
// pos, n) gives bit j for a non-zero sum in block j of [pos, pos + n)
// without writing it (n <= 64 blocks, a multiple of kVec); the tail shorter
// than a vector goes through the product.
template <class K>
size_t firstNonzeroFused(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in,
                         const uint8_t* const* against, size_t len, size_t from) {
    static_assert(K::kVec == kZeroBlockBytes);
    const size_t pitch = size_t(cols) * K::kStride;
    const size_t body = len / K::kVec * K::kVec;
    constexpr size_t kSpan = 16 * kZeroBlockBytes;
    for (size_t pos = from; pos < body; pos += kSpan) {
        const uint64_t bits = K::nonzero(t, pitch, rows, cols, in, against, pos, lesser(kSpan, body - pos));
        if (bits != 0) return pos + size_t(__builtin_ctzll(bits)) * kZeroBlockBytes;
    }
    if (body < len && from <= body) return firstNonzeroByProduct<K>(t, rows, cols, in, against, len, body);
    return len;
}

// The zero test and the column flags of K: fused where K has them
// (K::nonzero, K::flags), else through the product.
template <class K>
size_t firstNonzeroOf(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in,
                      const uint8_t* const* against, size_t len, size_t from) {
    if constexpr (requires { &K::nonzero; })
        return firstNonzeroFused<K>(t, rows, cols, in, against, len, from);
    else
        return firstNonzeroByProduct<K>(t, rows, cols, in, against, len, from);
}

template <class K>
void columnFlagsOf(const uint8_t* t, int32_t rows, int32_t cols, const uint8_t* const* in,
                   const uint8_t* const* against, size_t len, uint8_t* flags) {
    if constexpr (requires { &K::flags; })
        columnFlagsFused<K>(t, rows, cols, in, against, len, flags);
    else
        columnFlagsByProduct<K>(t, rows, cols, in, against, len, flags);
}

}  // namespace
}  // namespace zandi::stripe

// Defines the entry points of set `name` (stripe_sets.hpp) over its kernel
// type K, inside namespace zandi::stripe.
#define ZANDI_STRIPE_SET_ENTRIES(name, K)                                                                    \
    void mul##name(const uint8_t* tables, int32_t rows, int32_t cols, const uint8_t* const* in,             \
                   uint8_t* const* out, size_t len, bool accumulate) {                                      \
        mulMatrix<K>(tables, rows, cols, in, out, len, accumulate);                                         \
    }                                                                                                       \
    size_t firstNonzero##name(const uint8_t* tables, int32_t rows, int32_t cols, const uint8_t* const* in,  \
                              const uint8_t* const* against, size_t len, size_t from) {                     \
        return firstNonzeroOf<K>(tables, rows, cols, in, against, len, from);                               \
    }                                                                                                       \
    void columnFlags##name(const uint8_t* tables, int32_t rows, int32_t cols, const uint8_t* const* in,     \
                           const uint8_t* const* against, size_t len, uint8_t* flags) {                     \
        columnFlagsOf<K>(tables, rows, cols, in, against, len, flags);                                      \
    }
