// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tower-field kernels of the accelerated decoding path, as one set of
// function pointers per instruction set. The scalar set is the
// reference; every other set gives identical bytes.
//
// Block rule shared by all kernels: a length `len` is processed in whole
// 16-byte blocks, ceil(len / 16) of them and at least one, even for
// len <= 0. Inputs are read and outputs written in whole blocks, so callers
// provide readable and writable memory up to the end of the last block, and
// zero bytes past the logical length wherever such a byte feeds a result.
//
// Expanded form of 16 tower elements t0..t15 (64 bytes, four planes of 16,
// lane j of each plane belonging to tj; logarithms in GF(16), 0xC0 for 0):
//   plane 0: log(lo(t)), plane 1: log(hi(t)), plane 2: log(9 * hi(t)),
//   plane 3: log(lo(t) ^ hi(t)).
// They are what a product a * t needs:
//   lo(a*t) = lo(a)*lo(t) ^ hi(a)*(9*hi(t)),
//   hi(a*t) = lo(a)*hi(t) ^ hi(a)*(lo(t) ^ hi(t)).
#pragma once

#include <cstdint>

#include "kernels/kernel_inline.hpp"
#include "kernels/kernel_set.hpp"

namespace zandi {

// The AVX2 set works on 32 bytes per step where a kernel's work allows. The
// Gfni set is the AVX2 set with the syndromes, the Chien search and the
// evaluations done by the GFNI instructions: products by constants by the
// byte affine transform, products of two variables by gf2p8mulb after a
// change of basis into its field (and back before every store).

// Number of 16-byte blocks a kernel processes for a length.
ZANDI_KERNEL_INLINE constexpr int32_t kernelBlocks(int32_t len) {
    return len <= 0 ? 1 : (len + 15) / 16;
}

struct TowerKernels {
    // dst[i] = XOR of matrix rows j for the set bits j of src[i]: the basis
    // conversion with a known-field matrix (8 rows of 16 identical bytes).
    // dst may equal src. dst, src and matrix 16-byte aligned. Reads and
    // writes whole blocks.
    void (*convert)(uint8_t* dst, const uint8_t* src, int32_t len, const uint8_t* matrix);

    // Expands the tower elements src[0 .. len) into dst, 64 bytes per block
    // of 16 inputs. Block i reads src[16i .. 16i + 16) before writing
    // dst[64i .. 64i + 64), so src may be staged in the last quarter of dst
    // (src = dst + 48 * blocks) and expanded in place. dst, src 16-byte
    // aligned.
    void (*expand)(uint8_t* dst, const uint8_t* src, int32_t len);

    // out[j] = sum over i < count of coeffs[i] * Pj^i for the 16 points Pj
    // whose expanded block (as expand writes it) is `points` (Horner's
    // rule, 16 lanes at once). coeffs is read one byte at a time, exactly
    // count bytes (count >= 1). Writes exactly 16 bytes to out (any
    // alignment); points 16-byte aligned.
    void (*eval16)(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points);

    // eval16 for two consecutive expanded blocks (32 points, `points` and
    // points + 64) into out[0 .. 32): one pass over the coefficients for
    // both, as the syndromes and the Chien search need. Writes exactly 32
    // bytes to out (any alignment); points 16-byte aligned.
    void (*eval32)(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points);

    // eval16 of two polynomials at the same 16 points: outP[j] = p(Pj) and
    // outQ[j] = q(Pj), counts >= 1, the two Horner chains side by side (in
    // one 256-bit chain for AVX2, the shorter one led by zeros). Writes
    // exactly 16 bytes to each output (any alignment).
    void (*evalPair)(uint8_t* outP, const uint8_t* p, int32_t pCount, uint8_t* outQ, const uint8_t* q,
                     int32_t qCount, const uint8_t* points);

    // dst[i] = w * src[i], whole blocks. dst and src equal or disjoint; any
    // alignment.
    void (*mulC)(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w);

    // dst[i] ^= w * src[i], whole blocks. dst and src equal or disjoint; any
    // alignment. Bytes of dst past len change only where src is nonzero.
    void (*mulAddC)(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w);

    // dst = a(x) * b(x), coefficients lowest degree first. Zeroes
    // ceil((aLen + bLen - 1) / 16) blocks of dst, then adds b[j] * a into
    // dst + j for each nonzero b[j] (b read byte by byte, bLen bytes). a must
    // be zero past aLen up to its block end; dst is written up to index
    // bLen - 1 + 16 * ceil(aLen / 16) - 1 (bytes past the zeroed blocks are
    // only exclusive-ored with zero). dst must not overlap a or b; any
    // alignment.
    void (*polyMul)(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen);

    // Syndromes by blocks: out[j] = R(theta_j) for j < count, where R is
    // the polynomial of degree < 256 whose coefficient e is received[e]
    // (256 bytes, 16-byte aligned), theta_j the point of lane j % 16 of the
    // expanded block j / 16 of `roots` (as expand writes it), and
    // blockPowers[j] = theta_j^16 (the vector sets use it, the scalar set
    // does not). R(theta) = sum over l < 16 of theta^l * V_l, V_l = sum over
    // b < 16 of received[16b + l] * (theta^16)^b: the inner sums are a
    // Horner chain in a constant multiplier, two nibble lookups per step.
    // blockPowers and roots are read for 16 * ceil(count / 16) points; out
    // is written for as many (any alignment). count >= 1.
    void (*syndromes)(uint8_t* out, const uint8_t* received, const uint8_t* blockPowers, const uint8_t* roots,
                      int32_t count);

    // The Chien search's values: out[i] = p(beta^i) for i = 0 .. 255, p of
    // degree `degree` with coefficients p[0 .. degree] (read byte by byte),
    // beta^i = towerPowers[i] (256 bytes, a known field's towerExp), and
    // `expandedPowers` those powers expanded (1024 bytes). The SSSE3 and
    // AVX2 sets evaluate term by term: lane l of a block of points carries
    // p_j * beta^(j l), and each next block multiplies it by the constant
    // beta^(16 j) (or beta^(32 j)); the Gfni set by Horner at all 256
    // points from towerPowers. Writes exactly 256 bytes to out (any
    // alignment); expandedPowers 16-byte aligned.
    void (*chien)(uint8_t* out, const uint8_t* p, int32_t degree, const uint8_t* towerPowers,
                  const uint8_t* expandedPowers);

    // p(x) <- p(x) * (1 + w*x) in place, for a result of degree d: each of
    // the ceil((d + 1) / 16) blocks gets p[i] ^= w * p[i - 1] with p[i - 1]
    // as it was on entry (p[-1] = 0). p[d] and every byte after it up to the
    // block end must be zero on entry; they stay zero past d. p 16-byte
    // aligned.
    void (*mulLinear)(uint8_t* p, int32_t d, uint8_t w);

    // The received word as the decoder keeps it: dst[e] = the conversion of
    // src[n - 1 - e] for e < n, and 0 from n to the end of the last block.
    // Reads exactly src[0 .. n) (any alignment), n >= 1; dst 16-byte
    // aligned, not overlapping src; matrix as for convert.
    void (*convertReversed)(uint8_t* dst, const uint8_t* src, int32_t n, const uint8_t* matrix);

    // The Chien search's root list from its values (as chien writes them):
    // for every i in 1 .. 255 with values[i] == 0, in increasing i, the
    // power 255 - i goes to powers[found++]; returns found. Reads exactly
    // values[0 .. 256) (any alignment). Writes powers[0 .. found) and, while
    // found + 8 <= 256, up to 8 bytes past found; never past powers[255].
    int32_t (*zeroPowers)(uint8_t* powers, const uint8_t* values);

    // p(x) <- p(x) * (1 + w[0] x) * ... * (1 + w[count - 1] x), the same
    // bytes as count mulLinear calls in order: factor i has the result
    // degree d_i = min(d_(i-1) + 1, cap), d_(-1) = degree, and runs over
    // the ceil((d_i + 1) / 16) blocks mulLinear would. Returns the last
    // d_i (degree itself for count = 0). p must be zero past degree up to
    // the end of the block of cap (bytes above cap become scratch, as with
    // mulLinear at the cap); only the blocks of cap + 1 are read and
    // written. p 16-byte aligned; count >= 0.
    int32_t (*mulLinears)(uint8_t* p, int32_t degree, const uint8_t* w, int32_t count, int32_t cap);

    // Euclid's kernels.

    // dst[i] = w * dst[i] ^ c0 * src[i] ^ c1 * src[i - 1] (src[-1] = 0): a
    // division step by a quotient of degree one with the inverse taken out
    // (the new remainder times w). Reads dst and src and writes dst in
    // whole blocks, kernelBlocks(len) of them; nothing before src or dst is
    // read. dst and src disjoint; any alignment.
    void (*linearStep)(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w, uint8_t c0, uint8_t c1);

    // The Berlekamp–Massey solver's kernels.

    // A length change of the solver in one pass: a[i] ^= w * c[i] and
    // c[i] = v * a[i], a as it was on entry (v = 1 / w makes c the new
    // correction where the next step reads it). Whole blocks; a and c
    // disjoint; any alignment.
    void (*mulAddCExchange)(uint8_t* a, uint8_t* c, int32_t len, uint8_t w, uint8_t v);
};

// The highest set the decoder has in this build.
#if defined(ZANDI_HAVE_SSSE3)
inline constexpr KernelSet kTowerHighestSet = KernelSet::Gfni;
#else
inline constexpr KernelSet kTowerHighestSet = KernelSet::Scalar;
#endif

// The kernels of `set`. A set this build does not contain, or an unknown
// value, gives the scalar kernels. Constant data; no state.
const TowerKernels& towerKernels(KernelSet set);

// The sets themselves, for the dispatch and the tests.
extern const TowerKernels kScalarKernels;
#if defined(ZANDI_HAVE_SSSE3)
extern const TowerKernels kSsse3Kernels;
extern const TowerKernels kAvx2Kernels;
extern const TowerKernels kGfniKernels;
#endif

}  // namespace zandi
