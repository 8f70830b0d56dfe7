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
#include <type_traits>

#include "kernels/generic/stripe_driver.hpp"
#include "kernels/generic/stripe_sets.hpp"

namespace zandi::stripe {
namespace {

inline __m512i load(const uint8_t* p) { return _mm512_loadu_si512(p); }

// The broadcast matrix is kept in a register of its own: clang 14, left to
// fold it into the affine instruction as a memory broadcast, produced wrong
// products in the single-vector steps (tails, short shards).
inline __m512i matrix(const uint8_t* t) {
    uint64_t m;
    std::memcpy(&m, t, 8);
    __m512i v = _mm512_set1_epi64(static_cast<long long>(m));
    __asm__("" : "+v"(v));
    return v;
}

inline __m512i times(__m512i x, __m512i m) { return _mm512_gf2p8affine_epi64_epi8(x, m, 0); }

// Which inputs a step prefetches, and how far ahead: the lines `distance`
// bytes past the step's of inputs [from, to).
struct Ahead {
    size_t distance = 0;
    int32_t from = 0, to = 0;
};

// acc[r][k] ^= sum over c of T[r][c] * in[c][p + 64k .. ], for kRows
// rows; with kAhead and a distance, the lines of the inputs `ahead` names
// are prefetched into the second level. Without kAhead the column loop
// has no prefetch test at all (gcc keeps a loop-invariant one in it).
template <int kRows, int kChunks, bool kAhead = false>
[[gnu::always_inline]] inline void products(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, size_t p,
                     __m512i (&acc)[kRows][kChunks], Ahead ahead = {}) {
    const size_t distance = ahead.distance;
    int32_t c = 0;
    for (; c + 2 <= cols; c += 2) {
        const uint8_t* s0 = in[c] + p;
        const uint8_t* s1 = in[c + 1] + p;
        __m512i x0[kChunks], x1[kChunks];
        for (int k = 0; k < kChunks; ++k) {
            x0[k] = load(s0 + 64 * k);
            x1[k] = load(s1 + 64 * k);
        }
        if (kAhead && distance != 0 && c >= ahead.from && c < ahead.to)
            for (int k = 0; k < kChunks; ++k) {
                _mm_prefetch(reinterpret_cast<const char*>(s0 + distance + 64 * k), _MM_HINT_T1);
                _mm_prefetch(reinterpret_cast<const char*>(s1 + distance + 64 * k), _MM_HINT_T1);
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
        if (kAhead && distance != 0 && c >= ahead.from && c < ahead.to)
            for (int k = 0; k < kChunks; ++k)
                _mm_prefetch(reinterpret_cast<const char*>(s0 + distance + 64 * k), _MM_HINT_T1);
        const uint8_t* tc = t + size_t(c) * kAffineStride;
        for (int r = 0; r < kRows; ++r) {
            const __m512i m0 = matrix(tc + size_t(r) * pitch);
            for (int k = 0; k < kChunks; ++k) acc[r][k] = _mm512_xor_si512(acc[r][k], times(x0[k], m0));
        }
    }
}

template <int kRows, int kChunks, bool kAhead = false>
[[gnu::always_inline]] inline void step(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, uint8_t* const* out,
                 size_t p, bool accumulate, bool stream, Ahead ahead = {}) {
    __m512i acc[kRows][kChunks];
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < kChunks; ++k)
            acc[r][k] = accumulate ? load(out[r] + p + 64 * k) : _mm512_setzero_si512();
    products<kRows, kChunks, kAhead>(t, pitch, cols, in, p, acc, ahead);
    if (stream) {
        for (int r = 0; r < kRows; ++r)
            for (int k = 0; k < kChunks; ++k) _mm512_stream_si512(reinterpret_cast<__m512i*>(out[r] + p + 64 * k), acc[r][k]);
    } else {
        for (int r = 0; r < kRows; ++r)
            for (int k = 0; k < kChunks; ++k) _mm512_storeu_si512(out[r] + p + 64 * k, acc[r][k]);
    }
}

// Software prefetching pays only with more input streams than the
// processor's own prefetchers follow; with few (10 + 4, 8 + 3 from memory)
// it halved the speed, with 17 or 223 it gained 20-50%.
constexpr int32_t kPrefetchColumns = 16;
constexpr size_t kPrefetchDistance = 2048;
// Shards beyond the last-level cache (inputs and outputs past 32 MiB)
// come from memory: there the blocks are short, this one and the next of
// every input share the second level (1 MiB) with the outputs' block, and
// every group of rows prefetches the next block of its share of the
// inputs, so the requests are spread over the whole of this block. 1 GiB
// as 223 shards of 4.6 MiB: 9,600-9,800 MB/s with 2.3 KiB blocks
// prefetched 2 KiB ahead by the first group of rows, 11,600-11,900 so
// (one core of an EPYC). Below that size the inputs come from the last
// level, where the first group prefetching 2 KiB ahead in longer blocks
// was as fast or faster (64 + 16 with 64 KiB shards: 25,100 against
// 20,200 MB/s).
constexpr size_t kFarFrom = size_t(32) << 20;
constexpr size_t kFarBudget = 128 * 1024;
constexpr size_t kFarBlockMin = 512;

inline bool farShards(int32_t rows, int32_t cols, size_t len) {
    return cols >= kPrefetchColumns && size_t(rows + cols) * len >= kFarFrom;
}

// Rows [0, kRows) over [pos, pos + n). With `ahead` > 0 bytes of input
// after the block and enough columns, each step also prefetches the
// inputs [from, to) `distance` bytes ahead, bounded by what is there.
template <int kRows, int kChunks>
void rowsOf(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, uint8_t* const* out,
            size_t pos, size_t n, bool accumulate, Writes writes, size_t ahead, size_t distance, int32_t from,
            int32_t to) {
    constexpr size_t kStep = 64 * kChunks;
    const bool stream = writes != Writes::Cached;
    if (writes == Writes::StreamedBackward) {
        // The vectors past the last whole step first, then the steps down.
        const size_t whole = n / kStep * kStep;
        for (size_t p = pos + n; p > pos + whole;) {
            p -= 64;
            step<kRows, 1>(t, pitch, cols, in, out, p, accumulate, true, Ahead{});
        }
        for (size_t p = pos + whole; p > pos;) {
            p -= kStep;
            step<kRows, kChunks>(t, pitch, cols, in, out, p, accumulate, true, Ahead{});
        }
        return;
    }
    if (ahead == 0 || cols < kPrefetchColumns) distance = 0;
    const size_t reach = pos + n + ahead;
    const auto far = [&](size_t p) {
        return distance != 0 && p + distance + kStep <= reach ? Ahead{distance, from, to} : Ahead{};
    };
    size_t p = pos;
    if (distance != 0) {
        for (; p + kStep <= pos + n; p += kStep)
            step<kRows, kChunks, true>(t, pitch, cols, in, out, p, accumulate, stream, far(p));
    } else if (accumulate) {
        for (; p + kStep <= pos + n; p += kStep) step<kRows, kChunks>(t, pitch, cols, in, out, p, true, false);
    } else if (stream) {
        for (; p + kStep <= pos + n; p += kStep) step<kRows, kChunks>(t, pitch, cols, in, out, p, false, true);
    } else {
        for (; p + kStep <= pos + n; p += kStep) step<kRows, kChunks>(t, pitch, cols, in, out, p, false, false);
    }
    for (; p < pos + n; p += 64) step<kRows, 1>(t, pitch, cols, in, out, p, accumulate, stream, Ahead{});
}

// Bit j set when some row r < kRows has a non-zero
// (kAgainst ? against[r] : 0) ^ product in 64-byte block j of
// [pos, pos + n), n <= 64 * 64 a multiple of 64.
template <int kRows, int kChunks, bool kAgainst>
uint64_t nonzeroBlocks(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in,
                       const uint8_t* const* against, size_t pos, size_t n) {
    uint64_t bits = 0;
    size_t p = pos;
    const auto test = [&](auto chunks) {
        constexpr int kC = decltype(chunks)::value;
        __m512i acc[kRows][kC];
        for (int r = 0; r < kRows; ++r)
            for (int k = 0; k < kC; ++k) acc[r][k] = kAgainst ? load(against[r] + p + 64 * k) : _mm512_setzero_si512();
        products<kRows, kC>(t, pitch, cols, in, p, acc);
        for (int k = 0; k < kC; ++k) {
            __m512i any = acc[0][k];
            for (int r = 1; r < kRows; ++r) any = _mm512_or_si512(any, acc[r][k]);
            if (_mm512_test_epi64_mask(any, any)) bits |= uint64_t(1) << ((p - pos) / 64 + size_t(k));
        }
        p += 64 * kC;
    };
    while (p + 64 * kChunks <= pos + n) test(std::integral_constant<int, kChunks>{});
    while (p < pos + n) test(std::integral_constant<int, 1>{});
    return bits;
}

template <int kRows, int kChunks>
uint64_t nonzeroRows(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in,
                     const uint8_t* const* against, size_t pos, size_t n) {
    return against ? nonzeroBlocks<kRows, kChunks, true>(t, pitch, cols, in, against, pos, n)
                   : nonzeroBlocks<kRows, kChunks, false>(t, pitch, cols, in, against, pos, n);
}

// flags[pos .. pos + n) = (kFirst ? 0 : flags) | OR over r < kRows of
// (against[r] ^ product), n a multiple of 64.
template <int kRows, int kChunks, bool kFirst>
void flagBlocks(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in,
                const uint8_t* const* against, size_t pos, size_t n, uint8_t* flags) {
    size_t p = pos;
    const auto run = [&](auto chunks) {
        constexpr int kC = decltype(chunks)::value;
        __m512i acc[kRows][kC];
        for (int r = 0; r < kRows; ++r)
            for (int k = 0; k < kC; ++k) acc[r][k] = load(against[r] + p + 64 * k);
        products<kRows, kC>(t, pitch, cols, in, p, acc);
        for (int k = 0; k < kC; ++k) {
            __m512i any = kFirst ? acc[0][k] : _mm512_or_si512(acc[0][k], load(flags + p + 64 * k));
            for (int r = 1; r < kRows; ++r) any = _mm512_or_si512(any, acc[r][k]);
            _mm512_storeu_si512(flags + p + 64 * k, any);
        }
        p += 64 * kC;
    };
    while (p + 64 * kChunks <= pos + n) run(std::integral_constant<int, kChunks>{});
    while (p < pos + n) run(std::integral_constant<int, 1>{});
}

template <int kRows, int kChunks>
void flagRows(const uint8_t* t, size_t pitch, int32_t cols, const uint8_t* const* in, const uint8_t* const* against,
              size_t pos, size_t n, uint8_t* flags, bool first) {
    if (first)
        flagBlocks<kRows, kChunks, true>(t, pitch, cols, in, against, pos, n, flags);
    else
        flagBlocks<kRows, kChunks, false>(t, pitch, cols, in, against, pos, n, flags);
}

struct Avx512Kernel {
    static constexpr size_t kStride = kAffineStride;
    static constexpr size_t kVec = 64;
    static constexpr bool kCanStream = true;

    // The block length for shards from memory (see kFarFrom); 0 for the
    // usual blocks.
    static size_t aheadBlock(int32_t rows, int32_t cols, size_t len) {
        if (!farShards(rows, cols, len)) return 0;
        const size_t b = (kFarBudget / size_t(cols)) & ~size_t(255);
        return b < kFarBlockMin ? kFarBlockMin : b;
    }

    // From the last level, the first group of rows prefetches 2 KiB ahead
    // for all inputs and the later ones find the block in the second
    // level; from memory every group prefetches the next block of its
    // share of the inputs (an equal part, in pairs of columns).
    static void run(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
                    uint8_t* const* out, size_t pos, size_t n, bool accumulate, Writes writes, size_t ahead) {
        const bool far = farShards(rows, cols, pos + n + ahead);
        const int32_t groups = far ? (rows + 7) / 8 : 1;
        const size_t distance = far ? n : lesser(n, kPrefetchDistance) & ~size_t(63);
        for (int32_t r0 = 0; r0 < rows; r0 += 8) {
            const int32_t g = r0 / 8;
            const int32_t from = g < groups ? (cols * g / groups) & ~1 : 0;
            const int32_t to = g + 1 == groups ? cols : g < groups ? (cols * (g + 1) / groups) & ~1 : 0;
            const size_t a = g < groups ? ahead : 0;
            const uint8_t* tr = t + size_t(r0) * pitch;
            uint8_t* const* o = out + r0;
            switch (lesser(8, rows - r0)) {
                case 1: rowsOf<1, 4>(tr, pitch, cols, in, o, pos, n, accumulate, writes, a, distance, from, to); break;
                case 2: rowsOf<2, 4>(tr, pitch, cols, in, o, pos, n, accumulate, writes, a, distance, from, to); break;
                case 3: rowsOf<3, 4>(tr, pitch, cols, in, o, pos, n, accumulate, writes, a, distance, from, to); break;
                case 4: rowsOf<4, 4>(tr, pitch, cols, in, o, pos, n, accumulate, writes, a, distance, from, to); break;
                case 5: rowsOf<5, 2>(tr, pitch, cols, in, o, pos, n, accumulate, writes, a, distance, from, to); break;
                case 6: rowsOf<6, 2>(tr, pitch, cols, in, o, pos, n, accumulate, writes, a, distance, from, to); break;
                case 7: rowsOf<7, 2>(tr, pitch, cols, in, o, pos, n, accumulate, writes, a, distance, from, to); break;
                default: rowsOf<8, 2>(tr, pitch, cols, in, o, pos, n, accumulate, writes, a, distance, from, to); break;
            }
        }
    }

    static uint64_t nonzero(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
                            const uint8_t* const* against, size_t pos, size_t n) {
        uint64_t bits = 0;
        for (int32_t r0 = 0; r0 < rows; r0 += 8) {
            const uint8_t* tr = t + size_t(r0) * pitch;
            const uint8_t* const* ag = against ? against + r0 : nullptr;
            switch (lesser(8, rows - r0)) {
                case 1: bits |= nonzeroRows<1, 4>(tr, pitch, cols, in, ag, pos, n); break;
                case 2: bits |= nonzeroRows<2, 4>(tr, pitch, cols, in, ag, pos, n); break;
                case 3: bits |= nonzeroRows<3, 4>(tr, pitch, cols, in, ag, pos, n); break;
                case 4: bits |= nonzeroRows<4, 4>(tr, pitch, cols, in, ag, pos, n); break;
                case 5: bits |= nonzeroRows<5, 2>(tr, pitch, cols, in, ag, pos, n); break;
                case 6: bits |= nonzeroRows<6, 2>(tr, pitch, cols, in, ag, pos, n); break;
                case 7: bits |= nonzeroRows<7, 2>(tr, pitch, cols, in, ag, pos, n); break;
                default: bits |= nonzeroRows<8, 2>(tr, pitch, cols, in, ag, pos, n); break;
            }
        }
        return bits;
    }

    static void flags(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
                      const uint8_t* const* against, size_t pos, size_t n, uint8_t* flags) {
        for (int32_t r0 = 0; r0 < rows; r0 += 8) {
            const uint8_t* tr = t + size_t(r0) * pitch;
            const uint8_t* const* ag = against + r0;
            const bool first = r0 == 0;
            switch (lesser(8, rows - r0)) {
                case 1: flagRows<1, 4>(tr, pitch, cols, in, ag, pos, n, flags, first); break;
                case 2: flagRows<2, 4>(tr, pitch, cols, in, ag, pos, n, flags, first); break;
                case 3: flagRows<3, 4>(tr, pitch, cols, in, ag, pos, n, flags, first); break;
                case 4: flagRows<4, 4>(tr, pitch, cols, in, ag, pos, n, flags, first); break;
                case 5: flagRows<5, 2>(tr, pitch, cols, in, ag, pos, n, flags, first); break;
                case 6: flagRows<6, 2>(tr, pitch, cols, in, ag, pos, n, flags, first); break;
                case 7: flagRows<7, 2>(tr, pitch, cols, in, ag, pos, n, flags, first); break;
                default: flagRows<8, 2>(tr, pitch, cols, in, ag, pos, n, flags, first); break;
            }
        }
    }

    static void fence() { _mm_sfence(); }
};

}  // namespace

ZANDI_STRIPE_SET_ENTRIES(Avx512, Avx512Kernel)

}  // namespace zandi::stripe
