// SPDX-License-Identifier: Apache-2.0 OR MIT
// The decoder's tower kernels on 64-bit ARM's Advanced SIMD (NEON, part of
// the aarch64 baseline, so the file needs no flag). 16 bytes per step, the
// same algorithms as the SSSE3 set, with two differences the instruction set
// offers:
//   - a table lookup (tbl) gives 0 for every index of 16 and above (32 for
//     the two-register form), so the exp of a logarithm sum is one lookup
//     in a 32-entry table with no wrap by 15: every sum with a zero factor
//     is at least 0x80;
//   - shift-left-and-insert puts the two nibbles of a result together in
//     one instruction.
// The scalar set (scalar/tower_scalar.cpp) is the reference twin: every kernel
// here gives its bytes, including those past the logical length.
#include "kernels/tower_kernels.hpp"

#if defined(ZANDI_HAVE_NEON)
#include <arm_neon.h>

#include <cstring>

#include "kernels/generic/root_list.hpp"
#include "kernels/generic/tower_arith.hpp"

namespace zandi {
namespace neon {
namespace {

using V = uint8x16_t;

// exp[s mod 15] for every logarithm sum s = 0 .. 28 of two nonzero
// factors (entries 29 .. 31 are never read).
struct alignas(16) WideExp {
    uint8_t e[32];
};

constexpr WideExp makeWideExp() {
    WideExp t{};
    for (int32_t s = 0; s < 32; ++s) t.e[s] = kGf16.exp[s % 15];
    return t;
}

constexpr WideExp kWideExp = makeWideExp();

ZANDI_KERNEL_INLINE V load(const uint8_t* p) {
    return vld1q_u8(p);
}
ZANDI_KERNEL_INLINE void store(uint8_t* p, V v) {
    vst1q_u8(p, v);
}
ZANDI_KERNEL_INLINE V lowNibbles(V v) {
    return vandq_u8(v, vdupq_n_u8(0x0F));
}
ZANDI_KERNEL_INLINE V highNibbles(V v) {
    return vshrq_n_u8(v, 4);
}

// The two lookup tables of a constant or a linear map: w*v = lo[v & 15] ^
// hi[v >> 4].
struct ConstantTables {
    V lo;
    V hi;
};

ZANDI_KERNEL_INLINE ConstantTables constantTables(uint8_t w) {
    return {load(kTowerConstants.of[w].lo), load(kTowerConstants.of[w].hi)};
}

ZANDI_KERNEL_INLINE V mulByTables(const ConstantTables& t, V v) {
    return veorq_u8(vqtbl1q_u8(t.lo, lowNibbles(v)), vqtbl1q_u8(t.hi, highNibbles(v)));
}

// The nibble tables of a conversion matrix (8 rows of 16 identical bytes):
// lane j of the low table is the image of j, of the high one of j << 4.
ZANDI_KERNEL_INLINE ConstantTables conversionTables(const uint8_t* matrix) {
    alignas(16) static constexpr uint8_t kIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const V index = load(kIndex);
    V lo = vdupq_n_u8(0), hi = vdupq_n_u8(0);
    for (int32_t bit = 0; bit < 4; ++bit) {
        const V has = vtstq_u8(index, vdupq_n_u8(static_cast<uint8_t>(1u << bit)));
        lo = veorq_u8(lo, vandq_u8(has, load(matrix + 16 * bit)));
        hi = veorq_u8(hi, vandq_u8(has, load(matrix + 16 * (bit + 4))));
    }
    return {lo, hi};
}

// Scalar: dst[i] = lo[src[i] & 15] ^ hi[src[i] >> 4].
void convert(uint8_t* dst, const uint8_t* src, int32_t len, const uint8_t* matrix) {
    const ConstantTables t = conversionTables(matrix);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) store(dst + 16 * b, mulByTables(t, load(src + 16 * b)));
}

// Lookup indices for the first bytes of the word: 16 entries from 16 -
// rest give lane i the byte rest - 1 - i of a block for i < rest, and an
// index past the table (a zero) after it. The first 16 entries reverse a
// whole block.
alignas(16) constexpr uint8_t kReversedHeadWindow[32] = {
    15,   14,   13,   12,   11,   10,   9,    8,    7,    6,    5,    4,    3,    2,    1,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The first rest = n % 16 bytes of src reversed, zeros past them: from a
// load inside the word when n >= 16, else through a zeroed block.
ZANDI_KERNEL_INLINE V reversedHead(const uint8_t* src, int32_t n) {
    const int32_t rest = n % 16;
    const V control = load(kReversedHeadWindow + 16 - rest);
    if (n >= 16) return vqtbl1q_u8(load(src), control);
    alignas(16) uint8_t head[16] = {};
    std::memcpy(head, src, static_cast<size_t>(rest));
    return vqtbl1q_u8(load(head), control);
}

// Scalar: dst[e] = convert(src[n - 1 - e]) for e < n, 0 to the block end.
// Whole blocks are read from the end of the word and byte-reversed.
void convertReversed(uint8_t* dst, const uint8_t* src, int32_t n, const uint8_t* matrix) {
    const ConstantTables t = conversionTables(matrix);
    const int32_t whole = n / 16;
    for (int32_t b = 0; b < whole; ++b) {
        const V v = load(src + n - 16 - 16 * b);
        const V reversed = vextq_u8(vrev64q_u8(v), vrev64q_u8(v), 8);
        store(dst + 16 * b, mulByTables(t, reversed));
    }
    if (n % 16 != 0) store(dst + 16 * whole, mulByTables(t, reversedHead(src, n)));
}

// Scalar: out = log[lo], log[hi], log[9*hi], log[lo ^ hi], per block.
void expand(uint8_t* dst, const uint8_t* src, int32_t len) {
    const V log = load(kGf16.log);
    const V nine = load(kGf16.mul[kTowerY2Constant]);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        const V v = load(src + 16 * b);  // read before any write
        const V lo = lowNibbles(v), hi = highNibbles(v);
        uint8_t* out = dst + 64 * b;
        store(out, vqtbl1q_u8(log, lo));
        store(out + 16, vqtbl1q_u8(log, hi));
        store(out + 32, vqtbl1q_u8(log, vqtbl1q_u8(nine, hi)));
        store(out + 48, vqtbl1q_u8(log, veorq_u8(lo, hi)));
    }
}

// The logarithm and exp tables of the Horner chains, loaded once per call.
struct HornerTables {
    V log;         // GF(16) logarithms, 0xC0 for 0
    uint8x16x2_t exp;  // exp of a logarithm sum, 0 past 31
};

ZANDI_KERNEL_INLINE HornerTables hornerTables() {
    return {load(kGf16.log), {{load(kWideExp.e), load(kWideExp.e + 16)}}};
}

// Horner steps on 16 lanes: acc <- acc * P ^ u, the accumulator held as
// its nibbles, with three GF(16) products per step: p1 = lo(a) lo(P), q =
// hi(a) (9 hi(P)), p3 = (lo(a) ^ hi(a)) (lo(P) ^ hi(P)); lo(aP) = p1 ^ q
// and hi(aP) = p1 ^ p3, from planes 0, 2 and 3 of the points.
struct HornerLanes {
    V plane0, plane2, plane3;  // of the 16 points
    V lo, hi;                  // the accumulator's nibbles
};

ZANDI_KERNEL_INLINE void hornerPoints(HornerLanes& h, const uint8_t* points) {
    h.plane0 = load(points);
    h.plane2 = load(points + 32);
    h.plane3 = load(points + 48);
}

ZANDI_KERNEL_INLINE void hornerStart(HornerLanes& h, const uint8_t* points, uint8_t top) {
    hornerPoints(h, points);
    h.lo = vdupq_n_u8(top & 15u);
    h.hi = vdupq_n_u8(top >> 4);
}

// A start with a different value per lane.
ZANDI_KERNEL_INLINE void hornerStartLanes(HornerLanes& h, const uint8_t* points, V top) {
    hornerPoints(h, points);
    h.lo = lowNibbles(top);
    h.hi = highNibbles(top);
}

// The product of a sum of two logarithms: a sum with a zero factor is at
// least 0x80 and looks up 0.
ZANDI_KERNEL_INLINE V expOfLogSum(const HornerTables& t, V a, V b) {
    return vqtbl2q_u8(t.exp, vaddq_u8(a, b));
}

// uLo, uHi: the next coefficient's nibbles, one per lane.
ZANDI_KERNEL_INLINE void hornerStep(HornerLanes& h, const HornerTables& t, V uLo, V uHi) {
    const V laLo = vqtbl1q_u8(t.log, h.lo), laHi = vqtbl1q_u8(t.log, h.hi);
    const V laSum = vqtbl1q_u8(t.log, veorq_u8(h.lo, h.hi));
    const V p1 = expOfLogSum(t, laLo, h.plane0);
    const V q = expOfLogSum(t, laHi, h.plane2);
    const V p3 = expOfLogSum(t, laSum, h.plane3);
    h.lo = veorq_u8(veorq_u8(p1, q), uLo);
    h.hi = veorq_u8(veorq_u8(p1, p3), uHi);
}

// A step whose coefficient is the byte u, the same in every lane.
ZANDI_KERNEL_INLINE void hornerStepBy(HornerLanes& h, const HornerTables& t, uint8_t u) {
    hornerStep(h, t, vdupq_n_u8(u & 15u), vdupq_n_u8(u >> 4));
}

// h <- h * P without an addition.
ZANDI_KERNEL_INLINE void hornerProduct(HornerLanes& h, const HornerTables& t) {
    const V zero = vdupq_n_u8(0);
    hornerStep(h, t, zero, zero);
}

ZANDI_KERNEL_INLINE V hornerValue(const HornerLanes& h) {
    return vsliq_n_u8(h.lo, h.hi, 4);
}

// Scalar: acc = coeffs[count - 1]; for i down to 0: acc = acc * P ^ coeffs[i].
void eval16(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    const HornerTables t = hornerTables();
    HornerLanes h;
    hornerStart(h, points, coeffs[count - 1]);
    for (int32_t i = count - 2; i >= 0; --i) hornerStepBy(h, t, coeffs[i]);
    store(out, hornerValue(h));
}

// Scalar: eval16(out, ..., points) and eval16(out + 16, ..., points + 64);
// the two chains share each coefficient's nibbles.
void eval32(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    const HornerTables t = hornerTables();
    HornerLanes a, b;
    hornerStart(a, points, coeffs[count - 1]);
    hornerStart(b, points + 64, coeffs[count - 1]);
    for (int32_t i = count - 2; i >= 0; --i) {
        const V uLo = vdupq_n_u8(coeffs[i] & 15u), uHi = vdupq_n_u8(coeffs[i] >> 4);
        hornerStep(a, t, uLo, uHi);
        hornerStep(b, t, uLo, uHi);
    }
    store(out, hornerValue(a));
    store(out + 16, hornerValue(b));
}

// Scalar: eval16(outP, p, pCount, points) and eval16(outQ, q, qCount,
// points), the longer chain first until both have as many steps left.
void evalPair(uint8_t* outP, const uint8_t* p, int32_t pCount, uint8_t* outQ, const uint8_t* q, int32_t qCount,
              const uint8_t* points) {
    const HornerTables t = hornerTables();
    HornerLanes a, b;
    hornerStart(a, points, p[pCount - 1]);
    hornerStart(b, points, q[qCount - 1]);
    int32_t i = pCount - 2, j = qCount - 2;
    for (; i > j; --i) hornerStepBy(a, t, p[i]);
    for (; j > i; --j) hornerStepBy(b, t, q[j]);
    for (; i >= 0; --i) {
        hornerStepBy(a, t, p[i]);
        hornerStepBy(b, t, q[i]);
    }
    store(outP, hornerValue(a));
    store(outQ, hornerValue(b));
}

// Scalar: dst[i] = w * src[i].
void mulC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) store(dst + 16 * b, mulByTables(t, load(src + 16 * b)));
}

// Scalar: dst[i] ^= w * src[i].
void mulAddC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t* d = dst + 16 * b;
        store(d, veorq_u8(load(d), mulByTables(t, load(src + 16 * b))));
    }
}

// Scalar: x = a[i]; a[i] = x ^ w * c[i]; c[i] = v * x.
void mulAddCExchange(uint8_t* a, uint8_t* c, int32_t len, uint8_t w, uint8_t v) {
    const ConstantTables tw = constantTables(w), tv = constantTables(v);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        const V x = load(a + 16 * b), y = load(c + 16 * b);
        store(a + 16 * b, veorq_u8(x, mulByTables(tw, y)));
        store(c + 16 * b, mulByTables(tv, x));
    }
}

// Scalar: dst = 0; for each nonzero b[j]: dst + j ^= b[j] * a.
void polyMul(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen) {
    const int32_t zeroBlocks = kernelBlocks(aLen + bLen - 1);
    for (int32_t i = 0; i < zeroBlocks; ++i) store(dst + 16 * i, vdupq_n_u8(0));
    for (int32_t j = 0; j < bLen; ++j)
        if (b[j] != 0) mulAddC(dst + j, a, aLen, b[j]);
}

// Scalar: p[i] ^= w * p[i - 1] (entry values), blocks upward.
void mulLinear(uint8_t* p, int32_t d, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t blocks = kernelBlocks(d + 1);
    V previous = vdupq_n_u8(0);
    for (int32_t b = 0; b < blocks; ++b) {
        const V current = load(p + 16 * b);
        // Lane i: p[16b + i - 1], the last lane of the previous block first.
        const V shifted = vextq_u8(previous, current, 15);
        store(p + 16 * b, veorq_u8(current, mulByTables(t, shifted)));
        previous = current;
    }
}

// Scalar: mulLinearsScalar, one mulLinear per factor.
int32_t mulLinears(uint8_t* p, int32_t degree, const uint8_t* w, int32_t count, int32_t cap) {
    for (int32_t i = 0; i < count; ++i) {
        degree = degree + 1 > cap ? cap : degree + 1;
        mulLinear(p, degree, w[i]);
    }
    return degree;
}

// Rows x[0..15] of a 16 x 16 byte matrix become its columns in bit-reversed
// order (x[i] holds column c, c the four bits of i reversed): round k pairs
// the rows that differ in bit k and interleaves elements of 2^k bytes.
ZANDI_KERNEL_INLINE void transpose16(V (&x)[16]) {
    for (int32_t a = 0; a < 16; a += 2) {
        const V first = x[a], second = x[a + 1];
        x[a] = vzip1q_u8(first, second);
        x[a + 1] = vzip2q_u8(first, second);
    }
    for (int32_t a = 0; a < 16; ++a) {
        if (a & 2) continue;
        const uint16x8_t first = vreinterpretq_u16_u8(x[a]), second = vreinterpretq_u16_u8(x[a + 2]);
        x[a] = vreinterpretq_u8_u16(vzip1q_u16(first, second));
        x[a + 2] = vreinterpretq_u8_u16(vzip2q_u16(first, second));
    }
    for (int32_t a = 0; a < 16; ++a) {
        if (a & 4) continue;
        const uint32x4_t first = vreinterpretq_u32_u8(x[a]), second = vreinterpretq_u32_u8(x[a + 4]);
        x[a] = vreinterpretq_u8_u32(vzip1q_u32(first, second));
        x[a + 4] = vreinterpretq_u8_u32(vzip2q_u32(first, second));
    }
    for (int32_t a = 0; a < 8; ++a) {
        const uint64x2_t first = vreinterpretq_u64_u8(x[a]), second = vreinterpretq_u64_u8(x[a + 8]);
        x[a] = vreinterpretq_u8_u64(vzip1q_u64(first, second));
        x[a + 8] = vreinterpretq_u8_u64(vzip2q_u64(first, second));
    }
}

// Lane l of rows[i]: the lane sum over b of block b of `received` times
// q[i]^b, by Horner from block 15 down (one constant product per block),
// four constants side by side so that four independent chains overlap.
ZANDI_KERNEL_INLINE void blockHorner4(V* rows, const uint8_t* received, const uint8_t* q) {
    ConstantTables t[4];
    V acc[4];
    const V top = load(received + 16 * 15);
    for (int32_t i = 0; i < 4; ++i) {
        t[i] = constantTables(q[i]);
        acc[i] = top;
    }
#pragma GCC unroll 15
    for (int32_t b = 14; b >= 0; --b) {
        const V block = load(received + 16 * b);
        for (int32_t i = 0; i < 4; ++i) acc[i] = veorq_u8(mulByTables(t[i], acc[i]), block);
    }
    for (int32_t i = 0; i < 4; ++i) rows[i] = acc[i];
}

// Sixteen syndromes: the block sums V_j of every point (a row each),
// transposed into columns, then Horner in theta_j across the 16 columns.
ZANDI_KERNEL_INLINE void syndromes16(uint8_t* out, const uint8_t* received, const uint8_t* blockPowers,
                                     const uint8_t* points) {
    V rows[16];
    for (int32_t j = 0; j < 16; j += 4) blockHorner4(rows + j, received, blockPowers + j);
    transpose16(rows);
    // Column l sits in row bitReversed(l).
    constexpr int32_t kRowOf[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const HornerTables t = hornerTables();
    HornerLanes h;
    hornerStartLanes(h, points, rows[kRowOf[15]]);
#pragma GCC unroll 15
    for (int32_t l = 14; l >= 0; --l) {
        const V u = rows[kRowOf[l]];
        hornerStep(h, t, lowNibbles(u), highNibbles(u));
    }
    store(out, hornerValue(h));
}

// Scalar: out[j] = R(theta_j), 16 points per group.
void syndromes(uint8_t* out, const uint8_t* received, const uint8_t* blockPowers, const uint8_t* roots,
               int32_t count) {
    const int32_t groups = kernelBlocks(count);
    for (int32_t g = 0; g < groups; ++g) syndromes16(out + 16 * g, received, blockPowers + 16 * g, roots + 64 * g);
}

// Scalar: out[i] = p(beta^i), i = 0 .. 255. Lane l of block a holds point
// beta^(16a + l); term j starts as p_j * beta^(j l) (the powers beta^(j l)
// by one lane-wise product per term from beta^l) and is multiplied by the
// constant beta^(16 j) from one block to the next.
void chien(uint8_t* out, const uint8_t* p, int32_t degree, const uint8_t* towerPowers,
           const uint8_t* expandedPowers) {
    const HornerTables t = hornerTables();
    V values[16];
    for (auto& v : values) v = vdupq_n_u8(p[0]);
    HornerLanes powers;  // beta^(j l) in lane l, as nibbles
    hornerStartLanes(powers, expandedPowers, vdupq_n_u8(1));
    int32_t stepLog = 0;  // 16 j mod 255
    for (int32_t j = 1; j <= degree; ++j) {
        hornerProduct(powers, t);
        stepLog = stepLog + 16 >= 255 ? stepLog + 16 - 255 : stepLog + 16;
        if (p[j] == 0) continue;
        const ConstantTables c = constantTables(p[j]);
        V term = veorq_u8(vqtbl1q_u8(c.lo, powers.lo), vqtbl1q_u8(c.hi, powers.hi));
        values[0] = veorq_u8(values[0], term);
        const ConstantTables step = constantTables(towerPowers[stepLog]);
#pragma GCC unroll 15
        for (int32_t a = 1; a < 16; ++a) {
            term = mulByTables(step, term);
            values[a] = veorq_u8(values[a], term);
        }
    }
    for (int32_t a = 0; a < 16; ++a) store(out + 16 * a, values[a]);
}

// Scalar: zeroPowersScalar. Each value's zero test becomes its bit weight
// (1 << lane % 8), and three rounds of pairwise sums add each group of eight
// weights into one mark byte, the 32 of them in order.
int32_t zeroPowers(uint8_t* powers, const uint8_t* values) {
    alignas(16) static constexpr uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const V weights = load(kWeights);
    V w[16];
    for (int32_t b = 0; b < 16; ++b) w[b] = vandq_u8(vceqzq_u8(load(values + 16 * b)), weights);
    for (int32_t b = 0; b < 8; ++b) w[b] = vpaddq_u8(w[2 * b], w[2 * b + 1]);
    for (int32_t b = 0; b < 4; ++b) w[b] = vpaddq_u8(w[2 * b], w[2 * b + 1]);
    alignas(16) uint8_t marks[32];
    store(marks, vpaddq_u8(w[0], w[1]));
    store(marks + 16, vpaddq_u8(w[2], w[3]));
    marks[0] &= 0xFE;  // beta^0 = 1 is not a position
    return powersFromZeroMarks(powers, marks);
}

// Scalar: dst[i] = w * dst[i] ^ c0 * src[i] ^ c1 * src[i - 1], src[-1] = 0;
// src moved up one byte across registers, the last byte of the block below
// carried in.
void linearStep(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w, uint8_t c0, uint8_t c1) {
    const ConstantTables tw = constantTables(w), t0 = constantTables(c0), t1 = constantTables(c1);
    const int32_t blocks = kernelBlocks(len);
    V below = vdupq_n_u8(0);
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t* d = dst + 16 * b;
        const V s = load(src + 16 * b);
        const V shifted = vextq_u8(below, s, 15);
        const V sum = veorq_u8(mulByTables(tw, load(d)), mulByTables(t0, s));
        store(d, veorq_u8(sum, mulByTables(t1, shifted)));
        below = s;
    }
}

}  // namespace
}  // namespace neon

const TowerKernels kNeonKernels = {neon::convert,    neon::expand,          neon::eval16,     neon::eval32,
                                   neon::evalPair,   neon::mulC,            neon::mulAddC,    neon::polyMul,
                                   neon::syndromes,  neon::chien,           neon::mulLinear,  neon::convertReversed,
                                   neon::zeroPowers, neon::mulLinears,      neon::linearStep, neon::mulAddCExchange};

}  // namespace zandi
#endif
