// SPDX-License-Identifier: Apache-2.0 OR MIT
// The portable parity kernel and the helpers the vector kernels share.
#include <cstring>

#include "kernels/encode_kernels.hpp"

namespace zandi {

namespace {

constexpr uint64_t kLaneOnes = 0x0101010101010101ull;

// a * b with the field's tables; 0 when either is 0 (low m bits).
uint8_t encodeMul(const EncodeJob& job, uint8_t a, uint8_t b) {
    a &= job.mask;
    b &= job.mask;
    if (a == 0 || b == 0) return 0;
    int32_t s = job.log[a] + job.log[b];
    if (s >= job.n) s -= job.n;
    return job.exp[s];
}

// h[0 .. kEncodeBlock) of packedLookAhead, by the recurrence h[j] = sum over
// 1 <= d <= min(j, p) of g[p - d] h[j - d].
void encodeLookAhead(const EncodeJob& job, uint8_t* h) {
    const int32_t p = job.parity;
    h[0] = 1;
    for (int32_t j = 1; j < kEncodeBlock; ++j) {
        uint8_t s = 0;
        for (int32_t d = 1; d <= j && d <= p; ++d) s ^= encodeMul(job, job.g[p - d], h[j - d]);
        h[j] = s;
    }
}


// The register packed eight lanes to a 64-bit word, W words: lane i of the
// remainder in byte o + i of the words (word b / 8, byte b % 8, counted from
// the low end), o = 8W - p, so lane p - 1 is the top byte of the top word
// and the o bytes below lane 0 stay zero. A product v * g_low for every tap
// at once is a row of W words from a table over v: whole rows when the
// field is small, otherwise rows for the two nibbles of v.
struct PackedRows {
    int32_t words;   // W
    bool whole;      // rows[v] for v < q, else rows[x] and rows[16 + x]
    uint64_t* rows;  // row r at rows + r * W
};

// Multiplication by x in every byte lane (values below 2^m).
inline uint64_t timesX(uint64_t v, uint8_t topBit, int32_t m, uint8_t polyLow) {
    const uint64_t carry = (v >> (m - 1)) & kLaneOnes;
    const uint64_t low = static_cast<uint64_t>(topBit - 1) * kLaneOnes;
    return ((v & low) << 1) ^ (carry * polyLow);
}

// rows[r] for r < count = the sum of power[j] over the set bits j of r, in
// Gray-code order so that each row is the previous one plus one power.
template <int W>
inline void spanRows(uint64_t* rows, int32_t words, const uint64_t (*power)[32], int32_t count) {
    const int32_t n = W > 0 ? W : words;
    uint64_t cur[32];
    for (int32_t w = 0; w < n; ++w) rows[w] = cur[w] = 0;
    for (int32_t i = 1; i < count; ++i) {
        const int32_t gray = i ^ (i >> 1), bit = __builtin_ctz(static_cast<unsigned>(i));
        for (int32_t w = 0; w < n; ++w) rows[gray * n + w] = cur[w] ^= power[bit][w];
    }
}

template <int W>
void buildPackedRowsOf(const EncodeJob& job, const PackedRows& t) {
    const int32_t words = W > 0 ? W : t.words, p = job.parity, offset = 8 * words - p;
    const int32_t m = __builtin_ctz(static_cast<unsigned>(job.topBit)) + 1;
    uint64_t power[8][32];
    for (int32_t w = 0; w < words; ++w) power[0][w] = 0;
    for (int32_t i = 0; i < p; ++i) {
        const int32_t b = offset + i;
        power[0][b / 8] |= static_cast<uint64_t>(job.g[i] & job.mask) << (8 * (b % 8));
    }
    const int32_t powers = t.whole ? m : 8;
    for (int32_t j = 1; j < powers; ++j)
        for (int32_t w = 0; w < words; ++w) power[j][w] = timesX(power[j - 1][w], job.topBit, m, job.polyLow);
    if (t.whole) return spanRows<W>(t.rows, words, power, job.n + 1);
    spanRows<W>(t.rows, words, power, 16);
    spanRows<W>(t.rows + 16 * words, words, power + 4, 16);
}

void buildPackedRows(const EncodeJob& job, const PackedRows& t) {
    switch (t.words) {
    case 1: return buildPackedRowsOf<1>(job, t);
    case 2: return buildPackedRowsOf<2>(job, t);
    default: return buildPackedRowsOf<0>(job, t);
    }
}

// reg <- reg * x ^ v * g_low, one symbol.
template <int W, bool Whole>
inline void packedStep(uint64_t* r, const uint64_t* rows, int32_t words, uint32_t v) {
    const int32_t n = W > 0 ? W : words;
    for (int32_t w = n - 1; w >= 1; --w) r[w] = (r[w] << 8) | (r[w - 1] >> 56);
    r[0] <<= 8;
    if (Whole) {
        const uint64_t* row = rows + v * n;
        for (int32_t w = 0; w < n; ++w) r[w] ^= row[w];
    } else {
        const uint64_t *lo = rows + (v & 15) * n, *hi = rows + (16 + (v >> 4)) * n;
        for (int32_t w = 0; w < n; ++w) r[w] ^= lo[w] ^ hi[w];
    }
}

// W > 0: a fixed word count the compiler unrolls; 0: any count.
template <int W, bool Whole>
void packedRegister(const EncodeJob& job, const PackedRows& t, uint64_t* r) {
    const int32_t top = (W > 0 ? W : t.words) - 1;
    for (int32_t i = 0; i < job.k; ++i) {
        const uint32_t v = static_cast<uint32_t>(r[top] >> 56) ^ (job.message[i] & job.mask);
        packedStep<W, Whole>(r, t.rows, t.words, v);
    }
}

template <bool Whole>
void packedRegisterAnyWidth(const EncodeJob& job, const PackedRows& t, uint64_t* r) {
    switch (t.words) {
    case 1: return packedRegister<1, Whole>(job, t, r);
    case 2: return packedRegister<2, Whole>(job, t, r);
    case 3: return packedRegister<3, Whole>(job, t, r);
    case 4: return packedRegister<4, Whole>(job, t, r);
    default: return packedRegister<0, Whole>(job, t, r);
    }
}

}  // namespace

void packedLookAhead(const EncodeJob& job, uint64_t* lo, uint64_t* hi) {
    uint8_t h[kEncodeBlock];
    encodeLookAhead(job, h);
    const int32_t m = __builtin_ctz(static_cast<unsigned>(job.topBit)) + 1;
    uint64_t power[8][32];
    power[0][0] = 0;
    for (int32_t d = 0; d < kEncodeBlock; ++d) power[0][0] |= static_cast<uint64_t>(h[d]) << (8 * d);
    for (int32_t j = 1; j < 8; ++j) power[j][0] = timesX(power[j - 1][0], job.topBit, m, job.polyLow);
    spanRows<1>(lo, 1, power, 16);
    spanRows<1>(hi, 1, power + 4, 16);
}

// Whole rows for fields of degree 6 and below while they take at most this
// many words (q * W), nibble rows beyond: building the table must stay cheap
// beside the message.
constexpr int32_t kWholeRowWords = 512;

// One word and a field of degree 6 or below: the same register with
// whole rows and nothing else on the stack, since for such codes the setup
// is most of the work.
void smallRemainder(const EncodeJob& job, uint8_t* remainder) {
    const int32_t p = job.parity, offset = 8 - p;
    const int32_t m = __builtin_ctz(static_cast<unsigned>(job.topBit)) + 1;
    uint64_t power[8][32];
    power[0][0] = 0;
    for (int32_t i = 0; i < p; ++i) power[0][0] |= static_cast<uint64_t>(job.g[i] & job.mask) << (8 * (offset + i));
    for (int32_t j = 1; j < m; ++j) power[j][0] = timesX(power[j - 1][0], job.topBit, m, job.polyLow);
    uint64_t rows[kWholeRowOrder];
    const int32_t q = job.n + 1;
    if (q <= 16) {
        spanRows<1>(rows, 1, power, q);
    } else {
        // By doubling, rows[2^j + x] = rows[x] ^ power[j]: a loop the
        // compiler vectorises, faster than the Gray order from 32 rows on.
        rows[0] = 0;
        for (int32_t j = 0, span = 1; span < q; ++j, span <<= 1)
            for (int32_t x = 0; x < span; ++x) rows[span + x] = rows[x] ^ power[j][0];
    }
    uint64_t r = 0;
    for (int32_t i = 0; i < job.k; ++i) r = (r << 8) ^ rows[static_cast<uint32_t>(r >> 56) ^ (job.message[i] & job.mask)];
    for (int32_t i = 0; i < p; ++i) remainder[i] = static_cast<uint8_t>(r >> (8 * (offset + i)));
}

void encodeRemainderScalar(const EncodeJob& job, uint8_t* remainder) {
    const int32_t p = job.parity, W = (p + 7) / 8;
    if (W == 1 && job.n + 1 <= kWholeRowOrder) return smallRemainder(job, remainder);
    uint64_t rows[32 * 32 > kWholeRowWords ? 32 * 32 : kWholeRowWords];
    const PackedRows t{W, job.n + 1 <= kWholeRowOrder && (job.n + 1) * W <= kWholeRowWords, rows};
    buildPackedRows(job, t);
    uint64_t r[32];
    for (int32_t w = 0; w < W; ++w) r[w] = 0;
    if (t.whole)
        packedRegisterAnyWidth<true>(job, t, r);
    else
        packedRegisterAnyWidth<false>(job, t, r);
    const int32_t offset = 8 * W - p;
    for (int32_t i = 0; i < p; ++i) {
        const int32_t b = offset + i;
        remainder[i] = static_cast<uint8_t>(r[b / 8] >> (8 * (b % 8)));
    }
}

}  // namespace zandi
