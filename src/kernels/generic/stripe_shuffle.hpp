// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe product with nibble tables and a byte shuffle (SSSE3, AVX2,
// NEON), written once over a set's vector operations V:
//   c*x = lo[x & 15] ^ hi[x >> 4]   (tables of stripe_tables.hpp)
// Each step keeps kRows outputs x kChunks vectors in registers and runs
// through every column: an input vector is loaded and split into nibbles
// once and used for all kRows outputs, so a product costs two shuffles
// and two XORs.
//
// V provides: type T, kBytes, load(p), store(p, v), zero(), lowNibbles(v),
// highNibbles(v), table(p) (16 bytes at p in every lane), shuffle(t, i),
// xor_(a, b).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/generic/stripe_tables.hpp"

namespace zandi::stripe {

template <class V, int kRows, int kChunks>
inline void shuffleStep(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in,
                        uint8_t* const* out, size_t p, bool accumulate) {
    using T = typename V::T;
    T acc[kRows][kChunks];
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kChunks; ++k)
            acc[r][k] = accumulate ? V::load(out[r] + p + k * V::kBytes) : V::zero();
    for (int32_t c = 0; c < cols; ++c) {
        const uint8_t* src = in[c] + p;
        T lo[kChunks], hi[kChunks];
        for (int k = 0; k < kChunks; ++k) {
            const T x = V::load(src + k * V::kBytes);
            lo[k] = V::lowNibbles(x);
            hi[k] = V::highNibbles(x);
        }
        const uint8_t* tc = t + size_t(c) * kNibbleStride;
        for (int r = 0; r < kRows; ++r) {
            const T tl = V::table(tc + size_t(r) * pitch);
            const T th = V::table(tc + size_t(r) * pitch + 16);
            for (int k = 0; k < kChunks; ++k)
                acc[r][k] = V::xor_(acc[r][k], V::xor_(V::shuffle(tl, lo[k]), V::shuffle(th, hi[k])));
        }
    }
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kChunks; ++k) V::store(out[r] + p + k * V::kBytes, acc[r][k]);
}

template <class V, int kRows, int kChunks>
inline void shuffleRows(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in,
                        uint8_t* const* out, size_t pos, size_t n, bool accumulate) {
    constexpr size_t kStep = size_t(kChunks) * V::kBytes;
    size_t p = pos;
    for (; p + kStep <= pos + n; p += kStep)
        shuffleStep<V, kRows, kChunks>(t, pitch, cols, in, out, p, accumulate);
    for (; p < pos + n; p += V::kBytes) shuffleStep<V, kRows, 1>(t, pitch, cols, in, out, p, accumulate);
}

// The kernel type of stripe_driver.hpp for a shuffle set: groups of four
// outputs, two vectors per step.
template <class V>
struct ShuffleKernel {
    static constexpr size_t kStride = kNibbleStride;
    static constexpr size_t kVec = V::kBytes;
    static constexpr bool kCanStream = false;

    static void run(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
                    uint8_t* const* out, size_t pos, size_t n, bool accumulate, bool /*stream*/) {
        for (int32_t r0 = 0; r0 < rows; r0 += 4) {
            const uint8_t* tr = t + size_t(r0) * pitch;
            uint8_t* const* o = out + r0;
            switch (std::min(4, rows - r0)) {
                case 1: shuffleRows<V, 1, 2>(tr, pitch, cols, in, o, pos, n, accumulate); break;
                case 2: shuffleRows<V, 2, 2>(tr, pitch, cols, in, o, pos, n, accumulate); break;
                case 3: shuffleRows<V, 3, 2>(tr, pitch, cols, in, o, pos, n, accumulate); break;
                default: shuffleRows<V, 4, 2>(tr, pitch, cols, in, o, pos, n, accumulate); break;
            }
        }
    }
    static void fence() {}
};

}  // namespace zandi::stripe
