// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe product with nibble tables and a byte shuffle (SSSE3, AVX2,
// NEON), written once over a set's vector operations V:
//   c*x = lo[x & 15] ^ hi[x >> 4]   (tables of stripe_tables.hpp)
// Each step keeps kRows outputs x kChunks vectors in registers and runs
// through every column: an input vector is loaded and split into nibbles
// once and used for all kRows outputs, so a product costs two shuffles
// and two XORs.
//
// V provides: type T, kBytes, kRows, kChunks, load(p), store(p, v), zero(), lowNibbles(v),
// highNibbles(v), table(p) (16 bytes at p in every lane), shuffle(t, i),
// xor_(a, b), pin(v) (v itself, as an opaque value where the order of
// operations matters to register use).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/generic/stripe_tables.hpp"

namespace zandi::stripe {
// Internal linkage: every set's source compiles these with its own
// instruction-set flags, so no copy may stand in for another at link time.
namespace {

// Where a step finds the nibbles of input c at byte p: split from the
// shard itself (DirectNibbles), or loaded as split once for every group of
// rows into a scratch (SplitNibbles).
template <class V>
struct DirectNibbles {
    const uint8_t* const* in;
    [[gnu::always_inline]] void at(int32_t c, size_t p, typename V::T& lo, typename V::T& hi) const {
        const typename V::T x = V::load(in[c] + p);
        lo = V::lowNibbles(x);
        hi = V::highNibbles(x);
    }
};

// Columns and bytes of the split scratch: its two halves (16 KiB) sit in
// the first-level cache beside the tables of a slice of columns.
constexpr int32_t kSplitColumns = 16;
constexpr size_t kSplitBytes = 512;

template <class V>
struct SplitNibbles {
    const uint8_t (*lo)[kSplitBytes];
    const uint8_t (*hi)[kSplitBytes];
    size_t base;  // the shard offset of scratch byte 0
    [[gnu::always_inline]] void at(int32_t c, size_t p, typename V::T& l, typename V::T& h) const {
        l = V::load(lo[c] + (p - base));
        h = V::load(hi[c] + (p - base));
    }
};

template <class V, int kRows, int kChunks, class Src>
[[gnu::always_inline]] inline void shuffleStep(const uint8_t* t, size_t pitch, int32_t cols, const Src& src,
                                               uint8_t* const* out, size_t p, bool accumulate) {
    using T = typename V::T;
    // The loops over rows and chunks are unrolled by force: left as loops,
    // gcc keeps the accumulators in memory and the step runs at half speed.
    T acc[kRows][kChunks];
    ZANDI_STRIPE_UNROLL
    for (int r = 0; r < kRows; ++r)
        ZANDI_STRIPE_UNROLL
        for (int k = 0; k < kChunks; ++k)
            acc[r][k] = accumulate ? V::load(out[r] + p + k * V::kBytes) : V::zero();
    for (int32_t c = 0; c < cols; ++c) {
        T lo[kChunks], hi[kChunks];
        ZANDI_STRIPE_UNROLL
        for (int k = 0; k < kChunks; ++k) src.at(c, p + k * V::kBytes, lo[k], hi[k]);
        const uint8_t* tc = t + size_t(c) * kNibbleStride;
        ZANDI_STRIPE_UNROLL
        for (int r = 0; r < kRows; ++r) {
            // One table live at a time: with kRows x kChunks accumulators
            // and both nibbles of every chunk, a second would not fit in
            // sixteen registers. V::pin keeps the compiler from regrouping
            // the two XORs into one of two products, which needs both.
            const T tl = V::table(tc + size_t(r) * pitch);
            ZANDI_STRIPE_UNROLL
            for (int k = 0; k < kChunks; ++k) acc[r][k] = V::pin(V::xor_(acc[r][k], V::shuffle(tl, lo[k])));
            const T th = V::table(tc + size_t(r) * pitch + 16);
            ZANDI_STRIPE_UNROLL
            for (int k = 0; k < kChunks; ++k) acc[r][k] = V::xor_(acc[r][k], V::shuffle(th, hi[k]));
        }
    }
    ZANDI_STRIPE_UNROLL
    for (int r = 0; r < kRows; ++r)
        ZANDI_STRIPE_UNROLL
        for (int k = 0; k < kChunks; ++k) V::store(out[r] + p + k * V::kBytes, acc[r][k]);
}

template <class V, int kRows, int kChunks, class Src>
inline void shuffleRows(const uint8_t* t, size_t pitch, int32_t cols, const Src& src, uint8_t* const* out,
                        size_t pos, size_t n, bool accumulate) {
    constexpr size_t kStep = size_t(kChunks) * V::kBytes;
    size_t p = pos;
    if (accumulate) {
        for (; p + kStep <= pos + n; p += kStep) shuffleStep<V, kRows, kChunks>(t, pitch, cols, src, out, p, true);
    } else {
        for (; p + kStep <= pos + n; p += kStep) shuffleStep<V, kRows, kChunks>(t, pitch, cols, src, out, p, false);
    }
    for (; p < pos + n; p += V::kBytes) shuffleStep<V, kRows, 1>(t, pitch, cols, src, out, p, accumulate);
}

// Runs the rows [0, nr) in steps of kRows x kChunks, nr <= kRows.
template <class V, int kRows, int kChunks, class Src>
inline void shuffleGroup(int32_t nr, const uint8_t* t, size_t pitch, int32_t cols, const Src& src,
                         uint8_t* const* out, size_t pos, size_t n, bool accumulate) {
    if constexpr (kRows > 1) {
        if (nr < kRows) return shuffleGroup<V, kRows - 1, kChunks>(nr, t, pitch, cols, src, out, pos, n, accumulate);
    }
    shuffleRows<V, kRows, kChunks>(t, pitch, cols, src, out, pos, n, accumulate);
}

// All rows over [pos, pos + n), in groups of V::kRows.
template <class V, class Src>
inline void shuffleAllRows(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const Src& src,
                           uint8_t* const* out, size_t pos, size_t n, bool accumulate) {
    for (int32_t r0 = 0; r0 < rows; r0 += V::kRows)
        shuffleGroup<V, V::kRows, V::kChunks>(lesser(int32_t(V::kRows), rows - r0), t + size_t(r0) * pitch, pitch,
                                              cols, src, out + r0, pos, n, accumulate);
}

// The kernel type of stripe_driver.hpp for a shuffle set: groups of
// V::kRows outputs, V::kChunks vectors per step.
template <class V>
struct ShuffleKernel {
    static constexpr size_t kStride = kNibbleStride;
    static constexpr size_t kVec = V::kBytes;
    static constexpr bool kCanStream = false;
    static_assert(kSplitBytes % kVec == 0);

    // Columns in slices, each added to the outputs in turn: a step reads
    // the tables of all its columns again, and a slice's tables (all rows
    // x kColumnSlice x 32 bytes) stay in the first-level cache over the
    // block where all of them would not.
    static constexpr int32_t kColumnSlice = 32;

    static void run(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
                    uint8_t* const* out, size_t pos, size_t n, bool accumulate, Writes /*writes*/, size_t /*ahead*/) {
        if (rows <= V::kRows) {
            for (int32_t c0 = 0; c0 < cols; c0 += kColumnSlice)
                shuffleAllRows<V>(t + size_t(c0) * kNibbleStride, pitch, rows, lesser(kColumnSlice, cols - c0),
                                  DirectNibbles<V>{in + c0}, out, pos, n, accumulate || c0 > 0);
            return;
        }
        // More rows than one group: every group would split each input
        // into nibbles again (a third of a step's work with four rows).
        // Split a slice of columns once into a scratch instead, and let
        // every group load the nibbles from there.
        alignas(64) uint8_t lo[kSplitColumns][kSplitBytes];
        alignas(64) uint8_t hi[kSplitColumns][kSplitBytes];
        for (int32_t c0 = 0; c0 < cols; c0 += kSplitColumns) {
            const int32_t cc = lesser(kSplitColumns, cols - c0);
            for (size_t sub = pos; sub < pos + n; sub += kSplitBytes) {
                const size_t m = lesser(kSplitBytes, pos + n - sub);
                for (int32_t c = 0; c < cc; ++c)
                    for (size_t i = 0; i < m; i += V::kBytes) {
                        const typename V::T x = V::load(in[c0 + c] + sub + i);
                        V::store(lo[c] + i, V::lowNibbles(x));
                        V::store(hi[c] + i, V::highNibbles(x));
                    }
                shuffleAllRows<V>(t + size_t(c0) * kNibbleStride, pitch, rows, cc, SplitNibbles<V>{lo, hi, sub}, out,
                                  sub, m, accumulate || c0 > 0);
            }
        }
    }
    static void fence() {}
};

}  // namespace
}  // namespace zandi::stripe
