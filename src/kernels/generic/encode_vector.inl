// SPDX-License-Identifier: Apache-2.0 OR MIT
// The vector parity kernel, written once and compiled per instruction set.
// The including file defines, before including this one:
//   ZANDI_VECTOR_TARGET   the function attribute of every function here
//                         (empty where the file is compiled for its set)
//   V, kLanes             the register type and its width in bytes
//   vzero, vload, vstore, vxor, vand, vadd8, vcmpeq8, vset1
//   shiftChunk<S>(cur, prev), shiftFirst<S>(cur): the lanes of one register
//       moved up by S, the S lanes below coming from prev's top (or zeros)
//   topEight(last): the top 8 lanes of the top register, lane kLanes - 1 in
//       the highest byte
//
// Scalar meaning: the shift register of the systematic encoder,
//   v = message[t] ^ reg[p-1];  reg[i] = reg[i-1] ^ v * g[i]  (reg[-1] = 0),
// for t = 0 .. k - 1. The register (p lanes) sits at the top of C
// registers, lane i of the remainder at byte o + i with o = C * kLanes - p;
// the o bytes below it stay zero, since shifts bring in zeros there and the
// product rows are zero there too.
//
// A step takes kEncodeBlock = 8 symbols at once. Their feedback symbols
// depend only on the register's top 8 lanes and the 8 message symbols
// (w[j] = message[t + j] ^ lane p-1-j): v[j] = sum h[d] * w[j - d] with the
// look-ahead series h, and then
//   reg <- reg * x^8 + sum v[j] x^(7-j) g_low(x).
// Wide registers (twoLevelBlocks) solve the eight feedbacks in one 64-bit
// word and add their products, taken from rows of nibble multiples of g,
// through a shift tree. One-register codes (mergedBlocks) look up the whole
// change each w[j] causes, with no solve in between. Either way the chain
// from one step to the next is one table lookup deep. The k mod 8 symbols
// left at the end take single steps.

namespace {

// Multiplication by x in every lane: shift each byte, reduce where the top
// bit was set.
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE V timesX(V v, V top, V mask, V poly) {
    const V carry = vcmpeq8(vand(v, top), top);
    return vxor(vand(vadd8(v, v), mask), vand(carry, poly));
}

// (x * g) for x < 16 in rows[x], (16x * g) in rows[16 + x], each C registers.
template <int C>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE void buildRows(const EncodeJob& job, int32_t offset, V (*rows)[C]) {
    alignas(32) uint8_t bytes[C * kLanes];
    std::memset(bytes, 0, sizeof bytes);
    for (int32_t i = 0; i < job.parity; ++i) bytes[offset + i] = static_cast<uint8_t>(job.g[i] & job.mask);
    const V top = vset1(job.topBit), mask = vset1(job.mask), poly = vset1(job.polyLow);
    V power[8][C];
    for (int c = 0; c < C; ++c) power[0][c] = vload(bytes + c * kLanes);
    for (int j = 1; j < 8; ++j)
        for (int c = 0; c < C; ++c) power[j][c] = timesX(power[j - 1][c], top, mask, poly);
    for (int c = 0; c < C; ++c) rows[0][c] = rows[16][c] = vzero();
    for (int x = 1; x < 16; ++x) {
        const int low = __builtin_ctz(static_cast<unsigned>(x)), rest = x & (x - 1);
        for (int c = 0; c < C; ++c) {
            rows[x][c] = vxor(rows[rest][c], power[low][c]);
            rows[16 + x][c] = vxor(rows[16 + rest][c], power[4 + low][c]);
        }
    }
}

template <int S, int C>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE void shiftUp(V* r) {
    for (int c = C - 1; c >= 1; --c) r[c] = shiftChunk<S>(r[c], r[c - 1]);
    r[0] = shiftFirst<S>(r[0]);
}

// acc <- (acc moved up S lanes) ^ add.
template <int S, int C>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE void shiftAdd(V* acc, const V* add) {
    shiftUp<S, C>(acc);
    for (int c = 0; c < C; ++c) acc[c] = vxor(acc[c], add[c]);
}

template <int C>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE void product(V* out, const V (*rows)[C], uint32_t v) {
    for (int c = 0; c < C; ++c) out[c] = vxor(rows[v & 15][c], rows[16 + (v >> 4)][c]);
}

// The blocks, with the feedbacks solved in a 64-bit word and their
// products added through a shift tree. Returns the symbols consumed.
template <int C>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE int32_t twoLevelBlocks(const EncodeJob& job, const V (*rows)[C], V* r) {
    uint64_t lookLo[16], lookHi[16];
    packedLookAhead(job, lookLo, lookHi);
    const uint64_t symbolMask = job.mask * 0x0101010101010101ull;
    int32_t t = 0;
    for (; t + kEncodeBlock <= job.k; t += kEncodeBlock) {
        uint64_t u;
        std::memcpy(&u, job.message + t, sizeof u);
        // Byte j of w pairs message[t + j] with lane p-1-j; byte j of v is
        // the feedback of symbol t + j.
        const uint64_t w = __builtin_bswap64(topEight(r[C - 1])) ^ (u & symbolMask);
        uint64_t part[8];
        for (int j = 0; j < 8; ++j) {
            const uint32_t x = static_cast<uint32_t>(w >> (8 * j)) & 255;
            part[j] = (lookLo[x & 15] ^ lookHi[x >> 4]) << (8 * j);
        }
        const uint64_t v = ((part[0] ^ part[1]) ^ (part[2] ^ part[3])) ^ ((part[4] ^ part[5]) ^ (part[6] ^ part[7]));
        const uint32_t v0 = static_cast<uint32_t>(v) & 255, v1 = static_cast<uint32_t>(v >> 8) & 255,
                       v2 = static_cast<uint32_t>(v >> 16) & 255, v3 = static_cast<uint32_t>(v >> 24) & 255,
                       v4 = static_cast<uint32_t>(v >> 32) & 255, v5 = static_cast<uint32_t>(v >> 40) & 255,
                       v6 = static_cast<uint32_t>(v >> 48) & 255, v7 = static_cast<uint32_t>(v >> 56);

        // sum v[j] x^(7-j) g_low: pairs, then quads, then all eight.
        V p0[C], p1[C], p2[C], p3[C], q[C];
        product<C>(p0, rows, v0);
        product<C>(q, rows, v1);
        shiftAdd<1, C>(p0, q);
        product<C>(p1, rows, v2);
        product<C>(q, rows, v3);
        shiftAdd<1, C>(p1, q);
        product<C>(p2, rows, v4);
        product<C>(q, rows, v5);
        shiftAdd<1, C>(p2, q);
        product<C>(p3, rows, v6);
        product<C>(q, rows, v7);
        shiftAdd<1, C>(p3, q);
        shiftAdd<2, C>(p0, p1);
        shiftAdd<2, C>(p2, p3);
        shiftAdd<4, C>(p0, p2);
        shiftAdd<8, C>(r, p0);
    }
    return t;
}

// The look-ahead series h[0 .. 8) (see packedLookAhead) from the rows: byte offset + i of
// rows[x] is x * g[i], and byte offset + p - d is zero for d > p.
template <int C>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE void lookAheadFromRows(const V (*rows)[C], int32_t top, uint8_t* h) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rows);
    constexpr int32_t rowBytes = C * kLanes;
    h[0] = 1;
    for (int j = 1; j < kEncodeBlock; ++j) {
        uint32_t s = 0;
        for (int d = 1; d <= j; ++d) {
            const uint32_t x = h[j - d];
            s ^= bytes[(x & 15) * rowBytes + top - d] ^ bytes[(16 + (x >> 4)) * rowBytes + top - d];
        }
        h[j] = static_cast<uint8_t>(s);
    }
}

// The blocks with merged tables (one register only: they take 8 KiB of
// stack per 16 bytes of register, and their building outweighs what they
// save beyond that): everything from w to the register's
// change is linear in w, so block[i][x] holds the whole change that a sum
// x in position i makes (its own feedback, the feedbacks it causes later in
// the block, and their products moved into place):
//   block[7][x] = x g_low,  block[i][x] = block[i+1][x] * x ^ (h[7-i] x) g_low,
// by nibbles as the rows are. A block is then sixteen loads and a tree of
// exclusive-ors, one lookup deep from one block to the next.
template <int C>
ZANDI_VECTOR_TARGET ZANDI_KERNEL_INLINE int32_t mergedBlocks(const EncodeJob& job, const V (*rows)[C], V* r) {
    uint8_t h[kEncodeBlock];
    lookAheadFromRows<C>(rows, C * kLanes, h);
    V block[kEncodeBlock][32][C];
    // Each lane of block[i][x] is x times the same lane of block[i][1], so
    // the change for 1 is built by the recurrence, and those for 2^b by
    // multiplying it by x b times.
    V basis[kEncodeBlock][8][C];
    product<C>(basis[7][0], rows, 1);
    for (int i = 6; i >= 0; --i) {
        V add[C];
        product<C>(add, rows, h[7 - i]);
        for (int c = 0; c < C; ++c) basis[i][0][c] = basis[i + 1][0][c];
        shiftAdd<1, C>(basis[i][0], add);
    }
    const V top = vset1(job.topBit), mask = vset1(job.mask), poly = vset1(job.polyLow);
    for (int i = 0; i < kEncodeBlock; ++i)
        for (int b = 1; b < 8; ++b)
            for (int c = 0; c < C; ++c) basis[i][b][c] = timesX(basis[i][b - 1][c], top, mask, poly);
    for (int i = 0; i < kEncodeBlock; ++i) {
        for (int c = 0; c < C; ++c) block[i][0][c] = block[i][16][c] = vzero();
        for (int x = 1; x < 16; ++x) {
            const int low = __builtin_ctz(static_cast<unsigned>(x)), rest = x & (x - 1);
            for (int c = 0; c < C; ++c) {
                block[i][x][c] = vxor(block[i][rest][c], basis[i][low][c]);
                block[i][16 + x][c] = vxor(block[i][16 + rest][c], basis[i][4 + low][c]);
            }
        }
    }

    const uint64_t symbolMask = job.mask * 0x0101010101010101ull;
    int32_t t = 0;
    for (; t + kEncodeBlock <= job.k; t += kEncodeBlock) {
        uint64_t u;
        std::memcpy(&u, job.message + t, sizeof u);
        // Byte i of w pairs message[t + i] with lane p-1-i.
        const uint64_t w = __builtin_bswap64(topEight(r[C - 1])) ^ (u & symbolMask);
        V part[8][C];
        for (int i = 0; i < 8; ++i) {
            const uint32_t x = static_cast<uint32_t>(w >> (8 * i)) & 255;
            for (int c = 0; c < C; ++c) part[i][c] = vxor(block[i][x & 15][c], block[i][16 + (x >> 4)][c]);
        }
        for (int c = 0; c < C; ++c) {
            part[0][c] = vxor(vxor(part[0][c], part[1][c]), vxor(part[2][c], part[3][c]));
            part[4][c] = vxor(vxor(part[4][c], part[5][c]), vxor(part[6][c], part[7][c]));
            part[0][c] = vxor(part[0][c], part[4][c]);
        }
        shiftAdd<8, C>(r, part[0]);
    }
    return t;
}

template <int C>
ZANDI_VECTOR_TARGET void remainderKernel(const EncodeJob& job, uint8_t* remainder) {
    const int32_t offset = C * kLanes - job.parity;
    V rows[32][C];
    buildRows<C>(job, offset, rows);

    V r[C];
    for (int c = 0; c < C; ++c) r[c] = vzero();
    int32_t t;
    if constexpr (C == 1)
        t = mergedBlocks<C>(job, rows, r);
    else
        t = twoLevelBlocks<C>(job, rows, r);
    for (; t < job.k; ++t) {
        const uint32_t v = static_cast<uint32_t>(topEight(r[C - 1]) >> 56) ^ (job.message[t] & job.mask);
        V q[C];
        product<C>(q, rows, v);
        shiftAdd<1, C>(r, q);
    }

    alignas(32) uint8_t bytes[C * kLanes];
    for (int c = 0; c < C; ++c) vstore(bytes + c * kLanes, r[c]);
    std::memcpy(remainder, bytes + offset, static_cast<size_t>(job.parity));
}

template <int... Cs>
ZANDI_VECTOR_TARGET void dispatchChunks(const EncodeJob& job, uint8_t* remainder, std::integer_sequence<int, Cs...>) {
    const int chunks = (job.parity + kLanes - 1) / kLanes;
    ((chunks == Cs + 1 ? remainderKernel<Cs + 1>(job, remainder) : void()), ...);
}

}  // namespace
