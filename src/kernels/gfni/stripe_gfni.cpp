// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe product on 256-bit vectors with GFNI (for processors with
// GFNI and AVX2 but without AVX-512): each product is one affine
// instruction with the coefficient's bit matrix broadcast from its 8 table
// bytes. Steps of 4 outputs x 2 vectors (64 bytes) keep 8 accumulators in
// the 16 vector registers beside the inputs and a matrix.
#include <immintrin.h>

#include <cstring>

#include "kernels/generic/stripe_driver.hpp"
#include "kernels/generic/stripe_sets.hpp"

namespace zandi::stripe {
namespace {

inline __m256i load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

inline __m256i matrix(const uint8_t* t) {
    uint64_t m;
    std::memcpy(&m, t, 8);
    return _mm256_set1_epi64x(static_cast<long long>(m));
}

template <int kRows, int kChunks>
inline void step(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, uint8_t* const* out,
                 size_t p, bool accumulate) {
    __m256i acc[kRows][kChunks];
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kChunks; ++k)
            acc[r][k] = accumulate ? load(out[r] + p + 32 * k) : _mm256_setzero_si256();
    for (int32_t c = 0; c < cols; ++c) {
        const uint8_t* s = in[c] + p;
        __m256i x[kChunks];
        for (int k = 0; k < kChunks; ++k) x[k] = load(s + 32 * k);
        const uint8_t* tc = t + size_t(c) * kAffineStride;
        for (int r = 0; r < kRows; ++r) {
            const __m256i m = matrix(tc + size_t(r) * pitch);
            for (int k = 0; k < kChunks; ++k)
                acc[r][k] = _mm256_xor_si256(acc[r][k], _mm256_gf2p8affine_epi64_epi8(x[k], m, 0));
        }
    }
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kChunks; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[r] + p + 32 * k), acc[r][k]);
}

template <int kRows>
void rowsOf(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, uint8_t* const* out,
            size_t pos, size_t n, bool accumulate) {
    size_t p = pos;
    for (; p + 64 <= pos + n; p += 64) step<kRows, 2>(t, pitch, cols, in, out, p, accumulate);
    for (; p < pos + n; p += 32) step<kRows, 1>(t, pitch, cols, in, out, p, accumulate);
}

struct GfniKernel {
    static constexpr size_t kStride = kAffineStride;
    static constexpr size_t kVec = 32;
    static constexpr bool kCanStream = false;

    static void run(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
                    uint8_t* const* out, size_t pos, size_t n, bool accumulate, Writes /*writes*/, size_t /*ahead*/) {
        for (int32_t r0 = 0; r0 < rows; r0 += 4) {
            const uint8_t* tr = t + size_t(r0) * pitch;
            uint8_t* const* o = out + r0;
            switch (lesser(4, rows - r0)) {
                case 1: rowsOf<1>(tr, pitch, cols, in, o, pos, n, accumulate); break;
                case 2: rowsOf<2>(tr, pitch, cols, in, o, pos, n, accumulate); break;
                case 3: rowsOf<3>(tr, pitch, cols, in, o, pos, n, accumulate); break;
                default: rowsOf<4>(tr, pitch, cols, in, o, pos, n, accumulate); break;
            }
        }
    }
    static void fence() {}
};

}  // namespace

ZANDI_STRIPE_SET_ENTRIES(Gfni, GfniKernel)

}  // namespace zandi::stripe
