// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe product on 512-bit vectors with GFNI: each product is one
// affine instruction (the coefficient's bit matrix broadcast from its 8
// table bytes), and the products of two columns join an accumulator in one
// three-way XOR (ternary logic), so a pair of columns costs two affines
// and one logic op per output vector.
//
// Steps: 8 outputs x 2 vectors (128 bytes) when 5 or more rows remain, else
// up to 4 outputs x 4 vectors (256 bytes), the shape of small codes. Each
// step runs through every column with its accumulators in registers.
#include <immintrin.h>

#include <cstring>

#include "kernels/generic/stripe_driver.hpp"
#include "kernels/generic/stripe_sets.hpp"

namespace zandi::stripe {
namespace {

inline __m512i load(const uint8_t* p) { return _mm512_loadu_si512(p); }

inline __m512i matrix(const uint8_t* t) {
    uint64_t m;
    std::memcpy(&m, t, 8);
    return _mm512_set1_epi64(static_cast<long long>(m));
}

inline __m512i times(__m512i x, __m512i m) { return _mm512_gf2p8affine_epi64_epi8(x, m, 0); }

// acc[r][k] = sum over c of T[r][c] * in[c][p + 64k .. ], for kRows rows.
template <int kRows, int kChunks>
inline void products(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, size_t p,
                     __m512i (&acc)[kRows][kChunks]) {
    int32_t c = 0;
    for (; c + 2 <= cols; c += 2) {
        const uint8_t* s0 = in[c] + p;
        const uint8_t* s1 = in[c + 1] + p;
        __m512i x0[kChunks], x1[kChunks];
        for (int k = 0; k < kChunks; ++k) {
            x0[k] = load(s0 + 64 * k);
            x1[k] = load(s1 + 64 * k);
        }
        const uint8_t* tc = t + size_t(c) * kAffineStride;
        for (int r = 0; r < kRows; ++r) {
            const __m512i m0 = matrix(tc + size_t(r) * pitch);
            const __m512i m1 = matrix(tc + size_t(r) * pitch + kAffineStride);
            for (int k = 0; k < kChunks; ++k)
                acc[r][k] = _mm512_ternarylogic_epi64(acc[r][k], times(x0[k], m0), times(x1[k], m1), 0x96);
        }
    }
    if (c < cols) {
        const uint8_t* s0 = in[c] + p;
        __m512i x0[kChunks];
        for (int k = 0; k < kChunks; ++k) x0[k] = load(s0 + 64 * k);
        const uint8_t* tc = t + size_t(c) * kAffineStride;
        for (int r = 0; r < kRows; ++r) {
            const __m512i m0 = matrix(tc + size_t(r) * pitch);
            for (int k = 0; k < kChunks; ++k) acc[r][k] = _mm512_xor_si512(acc[r][k], times(x0[k], m0));
        }
    }
}

template <int kRows, int kChunks>
inline void step(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, uint8_t* const* out,
                 size_t p, bool accumulate, bool stream) {
    __m512i acc[kRows][kChunks];
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kChunks; ++k)
            acc[r][k] = accumulate ? load(out[r] + p + 64 * k) : _mm512_setzero_si512();
    products<kRows, kChunks>(t, pitch, cols, in, p, acc);
    if (stream) {
        for (int r = 0; r < kRows; ++r)
            for (int k = 0; k < kChunks; ++k) _mm512_stream_si512(reinterpret_cast<__m512i*>(out[r] + p + 64 * k), acc[r][k]);
    } else {
        for (int r = 0; r < kRows; ++r)
            for (int k = 0; k < kChunks; ++k) _mm512_storeu_si512(out[r] + p + 64 * k, acc[r][k]);
    }
}

template <int kRows, int kChunks>
void rowsOf(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, uint8_t* const* out,
            size_t pos, size_t n, bool accumulate, bool stream) {
    constexpr size_t kStep = 64 * kChunks;
    size_t p = pos;
    for (; p + kStep <= pos + n; p += kStep) step<kRows, kChunks>(t, pitch, cols, in, out, p, accumulate, stream);
    for (; p < pos + n; p += 64) step<kRows, 1>(t, pitch, cols, in, out, p, accumulate, stream);
}

// Bit j set when the product of rows kRows is non-zero in 64-byte block j
// of [pos, pos + n), n <= 64 * 64 a multiple of 64.
template <int kRows, int kChunks>
uint64_t nonzeroBlocks(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, size_t pos,
                       size_t n) {
    constexpr size_t kStep = 64 * kChunks;
    uint64_t bits = 0;
    size_t p = pos;
    for (; p + kStep <= pos + n; p += kStep) {
        __m512i acc[kRows][kChunks];
        for (auto& row : acc)
            for (auto& v : row) v = _mm512_setzero_si512();
        products<kRows, kChunks>(t, pitch, cols, in, p, acc);
        for (int k = 0; k < kChunks; ++k) {
            __m512i any = acc[0][k];
            for (int r = 1; r < kRows; ++r) any = _mm512_or_si512(any, acc[r][k]);
            if (_mm512_test_epi64_mask(any, any)) bits |= uint64_t(1) << ((p - pos) / 64 + size_t(k));
        }
    }
    for (; p < pos + n; p += 64) {
        __m512i acc[kRows][1];
        for (auto& row : acc) row[0] = _mm512_setzero_si512();
        products<kRows, 1>(t, pitch, cols, in, p, acc);
        __m512i any = acc[0][0];
        for (int r = 1; r < kRows; ++r) any = _mm512_or_si512(any, acc[r][0]);
        if (_mm512_test_epi64_mask(any, any)) bits |= uint64_t(1) << ((p - pos) / 64);
    }
    return bits;
}

struct Avx512Kernel {
    static constexpr size_t kStride = kAffineStride;
    static constexpr size_t kVec = 64;
    static constexpr bool kCanStream = true;

    static void run(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
                    uint8_t* const* out, size_t pos, size_t n, bool accumulate, bool stream) {
        for (int32_t r0 = 0; r0 < rows; r0 += 8) {
            const uint8_t* tr = t + size_t(r0) * pitch;
            uint8_t* const* o = out + r0;
            switch (std::min(8, rows - r0)) {
                case 1: rowsOf<1, 4>(tr, pitch, cols, in, o, pos, n, accumulate, stream); break;
                case 2: rowsOf<2, 4>(tr, pitch, cols, in, o, pos, n, accumulate, stream); break;
                case 3: rowsOf<3, 4>(tr, pitch, cols, in, o, pos, n, accumulate, stream); break;
                case 4: rowsOf<4, 4>(tr, pitch, cols, in, o, pos, n, accumulate, stream); break;
                case 5: rowsOf<5, 2>(tr, pitch, cols, in, o, pos, n, accumulate, stream); break;
                case 6: rowsOf<6, 2>(tr, pitch, cols, in, o, pos, n, accumulate, stream); break;
                case 7: rowsOf<7, 2>(tr, pitch, cols, in, o, pos, n, accumulate, stream); break;
                default: rowsOf<8, 2>(tr, pitch, cols, in, o, pos, n, accumulate, stream); break;
            }
        }
    }

    static uint64_t nonzero(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
                            size_t pos, size_t n) {
        uint64_t bits = 0;
        for (int32_t r0 = 0; r0 < rows; r0 += 8) {
            const uint8_t* tr = t + size_t(r0) * pitch;
            switch (std::min(8, rows - r0)) {
                case 1: bits |= nonzeroBlocks<1, 4>(tr, pitch, cols, in, pos, n); break;
                case 2: bits |= nonzeroBlocks<2, 4>(tr, pitch, cols, in, pos, n); break;
                case 3: bits |= nonzeroBlocks<3, 4>(tr, pitch, cols, in, pos, n); break;
                case 4: bits |= nonzeroBlocks<4, 4>(tr, pitch, cols, in, pos, n); break;
                case 5: bits |= nonzeroBlocks<5, 2>(tr, pitch, cols, in, pos, n); break;
                case 6: bits |= nonzeroBlocks<6, 2>(tr, pitch, cols, in, pos, n); break;
                case 7: bits |= nonzeroBlocks<7, 2>(tr, pitch, cols, in, pos, n); break;
                default: bits |= nonzeroBlocks<8, 2>(tr, pitch, cols, in, pos, n); break;
            }
        }
        return bits;
    }

    static void fence() { _mm_sfence(); }
};

}  // namespace

void mulAvx512(const uint8_t* tables, int32_t rows, int32_t cols, const uint8_t* const* in,
               uint8_t* const* out, size_t len, bool accumulate) {
    mulMatrix<Avx512Kernel>(tables, rows, cols, in, out, len, accumulate);
}

size_t firstNonzeroAvx512(const uint8_t* tables, int32_t rows, int32_t cols, const uint8_t* const* in,
                          size_t len, size_t from) {
    return firstNonzeroFused<Avx512Kernel>(tables, rows, cols, in, len, from);
}

}  // namespace zandi::stripe
