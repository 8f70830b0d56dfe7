// SPDX-License-Identifier: Apache-2.0 OR MIT
// The vector kernels, written once and compiled per instruction set: a
// kernel file includes this inside its own namespace after defining
// ZANDI_VECTOR_TARGET (empty: a set's files are compiled for its
// instruction set as a whole) and including the intrinsics. 16 bytes per
// step, GF(16) lookups with the byte shuffle (lanes whose index has the
// top bit set give 0). Each kernel shows the scalar loop of
// scalar/tower_scalar.cpp that it implements.
//
// Included by the SSSE3, AVX2 and Gfni sets.

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i loadAligned(const uint8_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i loadAny(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void storeAligned(uint8_t* p, __m128i v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void storeAny(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i nibbleMask() {
    return loadAligned(kGf16.nibbleMask);
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i lowNibbles(__m128i v) {
    return _mm_and_si128(v, nibbleMask());
}
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i highNibbles(__m128i v) {
    return _mm_and_si128(_mm_srli_epi16(v, 4), nibbleMask());
}

// exp of a logarithm sum per lane, the accumulator's logarithm (zero
// marker 0xD0) plus a point's (zero marker 0xC0): min(s, s - 15) wraps
// sums above 14 by 15 and keeps the top bit of every sum with a zero
// factor, which the shuffle turns into 0.
// Scalar: a zero factor ? 0 : exp[s mod 15].
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i expOfLogSum(__m128i expTable, __m128i s) {
    return _mm_shuffle_epi8(expTable, _mm_min_epu8(s, _mm_sub_epi8(s, _mm_set1_epi8(15))));
}

// The two shuffle tables of a constant w: w*v = lo[v & 15] ^ hi[v >> 4].
struct ConstantTables {
    __m128i lo;
    __m128i hi;
};

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET ConstantTables constantTables(uint8_t w) {
    return {loadAligned(kTowerConstants.of[w].lo), loadAligned(kTowerConstants.of[w].hi)};
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i mulByTables(const ConstantTables& t, __m128i v) {
    return _mm_xor_si128(_mm_shuffle_epi8(t.lo, lowNibbles(v)), _mm_shuffle_epi8(t.hi, highNibbles(v)));
}

// The nibble tables of a conversion matrix (8 rows of 16 identical bytes):
// lane j of the low table is the image of j, of the high one of j << 4.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET ConstantTables conversionTables(const uint8_t* matrix) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    for (int32_t bit = 0; bit < 4; ++bit) {
        const __m128i b = _mm_set1_epi8(static_cast<char>(1 << bit));
        const __m128i has = _mm_cmpeq_epi8(_mm_and_si128(index, b), b);
        lo = _mm_xor_si128(lo, _mm_and_si128(has, loadAligned(matrix + 16 * bit)));
        hi = _mm_xor_si128(hi, _mm_and_si128(has, loadAligned(matrix + 16 * (bit + 4))));
    }
    return {lo, hi};
}

// Scalar: dst[i] = lo[src[i] & 15] ^ hi[src[i] >> 4], the nibble tables
// of the matrix.
ZANDI_VECTOR_TARGET void convert(uint8_t* dst, const uint8_t* src, int32_t len, const uint8_t* matrix) {
    const ConstantTables t = conversionTables(matrix);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) storeAligned(dst + 16 * b, mulByTables(t, loadAligned(src + 16 * b)));
}

// Shuffle controls for the first bytes of the word: 16 bytes from entry
// 16 - rest give lane i the byte rest - 1 - i of a block for i < rest and
// zero past it.
alignas(16) constexpr uint8_t kReversedHeadWindow[32] = {
    15,   14,   13,   12,   11,   10,   9,    8,    7,    6,    5,    4,    3,    2,    1,    0,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// The last, partial block of the received word: the first rest = n % 16
// bytes of src reversed, zeros past them. With n >= 16 they come from a
// load of src[0 .. 16) inside the word; a shorter word goes through a
// zeroed block.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i reversedHead(const uint8_t* src, int32_t n) {
    const int32_t rest = n % 16;
    const __m128i control = loadAny(kReversedHeadWindow + 16 - rest);
    if (n >= 16) return _mm_shuffle_epi8(loadAny(src), control);
    alignas(16) uint8_t head[16] = {};
    std::memcpy(head, src, static_cast<size_t>(rest));
    return _mm_shuffle_epi8(loadAligned(head), control);
}

// Scalar: dst[e] = convert(src[n - 1 - e]) for e < n, 0 to the block end.
// Whole blocks of the word are read backwards and byte-reversed with one
// shuffle; the first n % 16 bytes of src are reversed by a shuffle that
// leaves the zeros past n.
ZANDI_VECTOR_TARGET void convertReversed(uint8_t* dst, const uint8_t* src, int32_t n, const uint8_t* matrix) {
    const ConstantTables t = conversionTables(matrix);
    const __m128i reverse = loadAligned(kReversedHeadWindow);
    const int32_t whole = n / 16;
    for (int32_t b = 0; b < whole; ++b) {
        const __m128i v = _mm_shuffle_epi8(loadAny(src + n - 16 - 16 * b), reverse);
        storeAligned(dst + 16 * b, mulByTables(t, v));
    }
    if (n % 16 != 0) storeAligned(dst + 16 * whole, mulByTables(t, reversedHead(src, n)));
}

// Scalar: out = log[lo], log[hi], log[9*hi], log[lo ^ hi], per block.
ZANDI_VECTOR_TARGET void expand(uint8_t* dst, const uint8_t* src, int32_t len) {
    const __m128i log = loadAligned(kGf16.log);
    const __m128i nine = loadAligned(kGf16.mul[kTowerY2Constant]);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        const __m128i v = loadAligned(src + 16 * b);  // read before any write
        const __m128i lo = lowNibbles(v), hi = highNibbles(v);
        uint8_t* out = dst + 64 * b;
        storeAligned(out, _mm_shuffle_epi8(log, lo));
        storeAligned(out + 16, _mm_shuffle_epi8(log, hi));
        storeAligned(out + 32, _mm_shuffle_epi8(log, _mm_shuffle_epi8(nine, hi)));
        storeAligned(out + 48, _mm_shuffle_epi8(log, _mm_xor_si128(lo, hi)));
    }
}

// Horner steps on 16 lanes: acc <- acc * P ^ u, the accumulator held as
// its nibbles. The product takes three GF(16) products (Karatsuba): with
// p1 = lo(a) lo(P), q = hi(a) (9 hi(P)) and p3 = (lo(a) ^ hi(a)) (lo(P) ^
// hi(P)), lo(aP) = p1 ^ q and hi(aP) = p1 ^ p3, from planes 0, 2 and 3.
struct HornerLanes {
    __m128i plane0, plane2, plane3;  // of the 16 points
    __m128i lo, hi;                  // the accumulator's nibbles
};

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void hornerStart(HornerLanes& h, const uint8_t* points, uint8_t top) {
    h.plane0 = loadAligned(points);
    h.plane2 = loadAligned(points + 32);
    h.plane3 = loadAligned(points + 48);
    const __m128i t = _mm_set1_epi8(static_cast<char>(top));
    h.lo = lowNibbles(t);
    h.hi = highNibbles(t);
}

// uLo, uHi: the next coefficient's nibbles, broadcast.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void hornerStep(HornerLanes& h, __m128i log, __m128i exp, __m128i uLo,
                                                        __m128i uHi) {
    const __m128i laLo = _mm_shuffle_epi8(log, h.lo), laHi = _mm_shuffle_epi8(log, h.hi);
    const __m128i laSum = _mm_shuffle_epi8(log, _mm_xor_si128(h.lo, h.hi));
    const __m128i p1 = expOfLogSum(exp, _mm_add_epi8(laLo, h.plane0));
    const __m128i q = expOfLogSum(exp, _mm_add_epi8(laHi, h.plane2));
    const __m128i p3 = expOfLogSum(exp, _mm_add_epi8(laSum, h.plane3));
    h.lo = _mm_xor_si128(_mm_xor_si128(p1, q), uLo);
    h.hi = _mm_xor_si128(_mm_xor_si128(p1, p3), uHi);
}

// h <- h * P without an addition.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void hornerProduct(HornerLanes& h, __m128i log, __m128i exp) {
    const __m128i zero = _mm_setzero_si128();
    hornerStep(h, log, exp, zero, zero);
}

// A start with a different value per lane.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void hornerStartLanes(HornerLanes& h, const uint8_t* points, __m128i top) {
    h.plane0 = loadAligned(points);
    h.plane2 = loadAligned(points + 32);
    h.plane3 = loadAligned(points + 48);
    h.lo = lowNibbles(top);
    h.hi = highNibbles(top);
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void hornerStore(const HornerLanes& h, uint8_t* out) {
    storeAny(out, _mm_or_si128(_mm_slli_epi16(h.hi, 4), h.lo));
}

ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET __m128i broadcast(uint8_t v) {
    return _mm_shuffle_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

// Scalar: acc = coeffs[count - 1]; for i down to 0: acc = acc * P ^ coeffs[i].
ZANDI_VECTOR_TARGET void eval16(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    const __m128i log = loadAligned(kGf16.accumulatorLog), exp = loadAligned(kGf16.exp);
    HornerLanes h;
    hornerStart(h, points, coeffs[count - 1]);
    int32_t i = count - 2;
    for (; i >= 1; i -= 2) {  // two steps per pass
        const __m128i u1 = broadcast(coeffs[i]), u0 = broadcast(coeffs[i - 1]);
        hornerStep(h, log, exp, lowNibbles(u1), highNibbles(u1));
        hornerStep(h, log, exp, lowNibbles(u0), highNibbles(u0));
    }
    if (i == 0) {
        const __m128i u = broadcast(coeffs[0]);
        hornerStep(h, log, exp, lowNibbles(u), highNibbles(u));
    }
    hornerStore(h, out);
}

// Scalar: eval16(out, ..., points) and eval16(out + 16, ..., points + 64);
// both chains share each coefficient's broadcast.
ZANDI_VECTOR_TARGET void eval32(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    const __m128i log = loadAligned(kGf16.accumulatorLog), exp = loadAligned(kGf16.exp);
    HornerLanes a, b;
    hornerStart(a, points, coeffs[count - 1]);
    hornerStart(b, points + 64, coeffs[count - 1]);
    for (int32_t i = count - 2; i >= 0; --i) {
        const __m128i u = broadcast(coeffs[i]);
        const __m128i uLo = lowNibbles(u), uHi = highNibbles(u);
        hornerStep(a, log, exp, uLo, uHi);
        hornerStep(b, log, exp, uLo, uHi);
    }
    hornerStore(a, out);
    hornerStore(b, out + 16);
}

// Scalar: eval16(outP, p, pCount, points) and eval16(outQ, q, qCount,
// points), the longer chain first until both have as many steps left.
ZANDI_VECTOR_TARGET void evalPair(uint8_t* outP, const uint8_t* p, int32_t pCount, uint8_t* outQ, const uint8_t* q,
                                  int32_t qCount, const uint8_t* points) {
    const __m128i log = loadAligned(kGf16.accumulatorLog), exp = loadAligned(kGf16.exp);
    HornerLanes a, b;
    hornerStart(a, points, p[pCount - 1]);
    hornerStart(b, points, q[qCount - 1]);
    int32_t i = pCount - 2, j = qCount - 2;
    for (; i > j; --i) {
        const __m128i u = broadcast(p[i]);
        hornerStep(a, log, exp, lowNibbles(u), highNibbles(u));
    }
    for (; j > i; --j) {
        const __m128i u = broadcast(q[j]);
        hornerStep(b, log, exp, lowNibbles(u), highNibbles(u));
    }
    for (; i >= 0; --i) {
        const __m128i u = broadcast(p[i]), v = broadcast(q[i]);
        hornerStep(a, log, exp, lowNibbles(u), highNibbles(u));
        hornerStep(b, log, exp, lowNibbles(v), highNibbles(v));
    }
    hornerStore(a, outP);
    hornerStore(b, outQ);
}

// Scalar: dst[i] = w * src[i].
ZANDI_VECTOR_TARGET void mulC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) storeAny(dst + 16 * b, mulByTables(t, loadAny(src + 16 * b)));
}

// Scalar: dst[i] ^= w * src[i].
ZANDI_VECTOR_TARGET void mulAddC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t* d = dst + 16 * b;
        storeAny(d, _mm_xor_si128(loadAny(d), mulByTables(t, loadAny(src + 16 * b))));
    }
}

// Scalar: x = a[i]; a[i] = x ^ w * c[i]; c[i] = v * x.
ZANDI_VECTOR_TARGET void mulAddCExchange(uint8_t* a, uint8_t* c, int32_t len, uint8_t w, uint8_t v) {
    const ConstantTables tw = constantTables(w), tv = constantTables(v);
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        const __m128i x = loadAny(a + 16 * b), y = loadAny(c + 16 * b);
        storeAny(a + 16 * b, _mm_xor_si128(x, mulByTables(tw, y)));
        storeAny(c + 16 * b, mulByTables(tv, x));
    }
}

// Scalar: dst = 0; for each nonzero b[j]: dst + j ^= b[j] * a.
ZANDI_VECTOR_TARGET void polyMul(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b,
                                 int32_t bLen) {
    const int32_t zeroBlocks = kernelBlocks(aLen + bLen - 1);
    for (int32_t i = 0; i < zeroBlocks; ++i) storeAny(dst + 16 * i, _mm_setzero_si128());
    for (int32_t j = 0; j < bLen; ++j)
        if (b[j] != 0) mulAddC(dst + j, a, aLen, b[j]);
}

// Scalar: p[i] ^= w * p[i - 1] (entry values), blocks upward.
ZANDI_VECTOR_TARGET void mulLinear(uint8_t* p, int32_t d, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t blocks = kernelBlocks(d + 1);
    __m128i previous = _mm_setzero_si128();
    for (int32_t b = 0; b < blocks; ++b) {
        const __m128i current = loadAligned(p + 16 * b);
        // Lane i: p[16b + i - 1], the last lane of the previous block first.
        const __m128i shifted = _mm_alignr_epi8(current, previous, 15);
        storeAligned(p + 16 * b, _mm_xor_si128(current, mulByTables(t, shifted)));
        previous = current;
    }
}

// Scalar: mulLinearsScalar, one mulLinear per factor.
ZANDI_VECTOR_TARGET int32_t mulLinears(uint8_t* p, int32_t degree, const uint8_t* w, int32_t count, int32_t cap) {
    for (int32_t i = 0; i < count; ++i) {
        degree = degree + 1 > cap ? cap : degree + 1;
        mulLinear(p, degree, w[i]);
    }
    return degree;
}

// Rows x[0..15] of a 16 x 16 byte matrix become its columns, in bit-reversed
// order: afterwards x[i] holds column c with c the four bits of i reversed.
// Round k pairs the rows that differ in bit k and interleaves elements of
// 2^k bytes; each round moves one column bit into the row index. The
// unpacks work within 128-bit lanes, so for 256-bit rows this transposes
// both halves at once.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void transpose16(__m128i (&x)[16]) {
#define ZANDI_TRANSPOSE_ROUND(bit, lo, hi)                                   \
    for (int32_t a = 0; a < 16; ++a) {                                       \
        if (a & (1 << (bit))) continue;                                      \
        const __m128i first = x[a], second = x[a | (1 << (bit))];            \
        x[a] = lo(first, second);                                            \
        x[a | (1 << (bit))] = hi(first, second);                             \
    }
    ZANDI_TRANSPOSE_ROUND(0, _mm_unpacklo_epi8, _mm_unpackhi_epi8)
    ZANDI_TRANSPOSE_ROUND(1, _mm_unpacklo_epi16, _mm_unpackhi_epi16)
    ZANDI_TRANSPOSE_ROUND(2, _mm_unpacklo_epi32, _mm_unpackhi_epi32)
    ZANDI_TRANSPOSE_ROUND(3, _mm_unpacklo_epi64, _mm_unpackhi_epi64)
#undef ZANDI_TRANSPOSE_ROUND
}

// Lane l of rows[i]: the lane sum over b of block b of `received` times
// q[i]^b, by Horner from block 15 down (one constant product per block),
// for four constants side by side: each chain is latency-bound, so four
// run interleaved.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void blockHorner4(__m128i* rows, const uint8_t* received, const uint8_t* q) {
    ConstantTables t[4];
    __m128i acc[4];
    const __m128i top = loadAligned(received + 16 * 15);
    for (int32_t i = 0; i < 4; ++i) {
        t[i] = constantTables(q[i]);
        acc[i] = top;
    }
#pragma GCC unroll 15
    for (int32_t b = 14; b >= 0; --b) {
        const __m128i block = loadAligned(received + 16 * b);
        for (int32_t i = 0; i < 4; ++i) acc[i] = _mm_xor_si128(mulByTables(t[i], acc[i]), block);
    }
    for (int32_t i = 0; i < 4; ++i) rows[i] = acc[i];
}

// Sixteen syndromes: the block sums V_j of every point (a row each),
// transposed into columns, then Horner in theta_j across the 16 columns.
ZANDI_KERNEL_INLINE ZANDI_VECTOR_TARGET void syndromes16(uint8_t* out, const uint8_t* received,
                                                         const uint8_t* blockPowers, const uint8_t* points) {
    __m128i rows[16];
    for (int32_t j = 0; j < 16; j += 4) blockHorner4(rows + j, received, blockPowers + j);
    transpose16(rows);
    // Column l sits in row bitReversed(l).
    constexpr int32_t kRowOf[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const __m128i log = loadAligned(kGf16.accumulatorLog), exp = loadAligned(kGf16.exp);
    HornerLanes h;
    hornerStartLanes(h, points, rows[kRowOf[15]]);
#pragma GCC unroll 15
    for (int32_t l = 14; l >= 0; --l) {
        const __m128i u = rows[kRowOf[l]];
        hornerStep(h, log, exp, lowNibbles(u), highNibbles(u));
    }
    hornerStore(h, out);
}

// Scalar: out[j] = R(theta_j), 16 points per group.
ZANDI_VECTOR_TARGET void syndromes(uint8_t* out, const uint8_t* received, const uint8_t* blockPowers,
                                   const uint8_t* roots, int32_t count) {
    const int32_t groups = kernelBlocks(count);
    for (int32_t g = 0; g < groups; ++g) syndromes16(out + 16 * g, received, blockPowers + 16 * g, roots + 64 * g);
}

// Scalar: out[i] = p(beta^i), i = 0 .. 255. Lanes l of block a hold point
// beta^(16a + l); term j starts as p_j * beta^(j l) (the powers beta^(j l)
// by one lane-wise product per term from beta^l) and is multiplied by the
// constant beta^(16 j) from one block to the next.
ZANDI_VECTOR_TARGET void chien(uint8_t* out, const uint8_t* p, int32_t degree, const uint8_t* towerPowers,
                               const uint8_t* expandedPowers) {
    const __m128i log = loadAligned(kGf16.accumulatorLog), exp = loadAligned(kGf16.exp);
    __m128i values[16];
    for (auto& v : values) v = _mm_set1_epi8(static_cast<char>(p[0]));
    HornerLanes powers;  // beta^(j l) in lane l, as nibbles
    hornerStartLanes(powers, expandedPowers, _mm_set1_epi8(1));
    int32_t stepLog = 0;  // 16 j mod 255
    for (int32_t j = 1; j <= degree; ++j) {
        hornerProduct(powers, log, exp);
        stepLog = stepLog + 16 >= 255 ? stepLog + 16 - 255 : stepLog + 16;
        if (p[j] == 0) continue;
        const ConstantTables c = constantTables(p[j]);
        __m128i term = _mm_xor_si128(_mm_shuffle_epi8(c.lo, powers.lo), _mm_shuffle_epi8(c.hi, powers.hi));
        values[0] = _mm_xor_si128(values[0], term);
        const ConstantTables step = constantTables(towerPowers[stepLog]);
#pragma GCC unroll 15
        for (int32_t a = 1; a < 16; ++a) {
            term = mulByTables(step, term);
            values[a] = _mm_xor_si128(values[a], term);
        }
    }
    for (int32_t a = 0; a < 16; ++a) storeAny(out + 16 * a, values[a]);
}

// Scalar: zeroPowersScalar; the zero marks by a byte compare and movemask,
// 16 values per step.
ZANDI_VECTOR_TARGET int32_t zeroPowers(uint8_t* powers, const uint8_t* values) {
    alignas(16) uint8_t marks[32];
    const __m128i zero = _mm_setzero_si128();
    for (int32_t b = 0; b < 16; ++b) {
        const uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(loadAny(values + 16 * b), zero)));
        marks[2 * b] = static_cast<uint8_t>(m);
        marks[2 * b + 1] = static_cast<uint8_t>(m >> 8);
    }
    marks[0] &= 0xFE;  // beta^0 = 1 is not a position
    return powersFromZeroMarks(powers, marks);
}

// Scalar: dst[i] = w * dst[i] ^ c0 * src[i] ^ c1 * src[i - 1], src[-1] = 0;
// src shifted up one byte within registers, the last byte of the block
// below carried in.
ZANDI_VECTOR_TARGET void linearStep(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w, uint8_t c0,
                                    uint8_t c1) {
    const ConstantTables tw = constantTables(w), t0 = constantTables(c0), t1 = constantTables(c1);
    const int32_t blocks = kernelBlocks(len);
    __m128i below = _mm_setzero_si128();
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t* d = dst + 16 * b;
        const __m128i s = loadAny(src + 16 * b);
        const __m128i shifted = _mm_alignr_epi8(s, below, 15);
        const __m128i sum = _mm_xor_si128(mulByTables(tw, loadAny(d)), mulByTables(t0, s));
        storeAny(d, _mm_xor_si128(sum, mulByTables(t1, shifted)));
        below = s;
    }
}
