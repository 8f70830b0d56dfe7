// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe codec's bulk kernel: a matrix of GF(2^8) constants applied to
// shards column by column. Encode, verify (syndromes), rebuild (the inverse
// of the surviving rows) and update (one column of the generator matrix)
// are all this one product with different matrices.
//
// Every set works in the field's own polynomial basis, for any of the 30
// degree-8 fields; the scalar set is the reference twin, and every set gives
// the same bytes.
//
// A set this build does not have runs as the next lower set of the same
// processor family (stripeBuiltSet); prepare and product agree on it, so a
// table prepared for a set is always run by the kernels it was laid out for.
// The kernels do not ask the processor: the caller passes only a set the
// processor can execute. Whatever the set, the product reads at most
// rows * cols * kStripeTableBytes bytes of tables, so a table sized by that
// bound is never overrun, even under a set it was not prepared for. Rows
// or columns outside 1 .. 255 make every function here do nothing (the
// zero test then returns len).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernel_set.hpp"

namespace zandi {

// Upper bound of the prepared bytes per matrix coefficient, the same for
// every set and target, so a plan record has one size whatever set runs it.
constexpr size_t kStripeTableBytes = 64;

// The set whose kernels run when `set` is asked for in this build: `set`
// itself when built, else the next lower set of its family, else Scalar.
KernelSet stripeBuiltSet(KernelSet set);

// The highest set this build of the stripe kernels has (Avx512 on x86,
// Neon on 64-bit ARM, Scalar in a portable build): what a context passes
// to chooseKernelSet as the family's highest implemented set.
KernelSet stripeHighestSet();

// Bytes per coefficient that stripePrepare writes for `set` (8 for the GFNI
// sets and the scalar set, 32 for the shuffle sets); at most
// kStripeTableBytes.
size_t stripeTableBytes(KernelSet set);

// Prepares a rows x cols matrix (coeffs row-major, coefficient [r][c] at
// coeffs[r * cols + c]) for `set`: writes rows * cols * stripeTableBytes(set)
// bytes to `tables` (any alignment; the caller may size it with
// kStripeTableBytes). exp and log are the field's tables (exp[i] = alpha^i
// for i = 0 .. 254, log[a] for a != 0). 1 <= rows, cols <= 255.
void stripePrepare(KernelSet set, const uint8_t* exp, const uint8_t* log, const uint8_t* coeffs,
                   int32_t rows, int32_t cols, uint8_t* tables);

// out[r][i] = (accumulate ? out[r][i] : 0) ^ sum over c of M[r][c] * in[c][i]
// for r < rows, i < len, with M prepared for the same set; 1 <= rows,
// cols <= 255. Reads exactly len bytes of every input and writes exactly
// len bytes of every output (any alignment, any len >= 0); no output may
// overlap an input or another output. Blocks the columns internally so
// that inputs stay in cache for shards of any size; large overwritten
// outputs may be written with non-temporal stores.
void stripeMulMatrix(KernelSet set, const uint8_t* tables, int32_t rows, int32_t cols,
                     const uint8_t* const* in, uint8_t* const* out, size_t len, bool accumulate);

// Byte offsets are tested for a zero product in blocks of this many bytes.
constexpr size_t kStripeZeroBlock = 64;

// The zero test of verify, fused: the smallest multiple b of
// kStripeZeroBlock with from <= b < len such that some r < rows and some
// i in [b, min(b + kStripeZeroBlock, len)) have
//   against[r][i] ^ sum over c of M[r][c] * in[c][i] != 0
// (against[r][i] taken as 0 when against is null); len when there is none.
// With M the parity rows of a systematic code, in its data shards and
// against its parity shards, that is "parity == M * data", the cheapest
// check of a stripe. `from` is a multiple of kStripeZeroBlock. Reads only
// bytes [from, len) of every input and of every against row (it may stop
// early) and writes nothing: for the syndromes of a block it reports, run
// stripeMulMatrix on that block.
size_t stripeFirstNonzeroBlock(KernelSet set, const uint8_t* tables, int32_t rows, int32_t cols,
                               const uint8_t* const* in, const uint8_t* const* against, size_t len,
                               size_t from);

// The columns where the product differs from `against`, for correct:
//   flags[i] = OR over r < rows of (against[r][i] ^ sum_c M[r][c] * in[c][i])
// for i < len, non-zero exactly where some row differs. Reads len bytes of
// every input and every against row, writes len bytes of flags and nothing
// else (flags may not overlap the inputs).
void stripeColumnFlags(KernelSet set, const uint8_t* tables, int32_t rows, int32_t cols, const uint8_t* const* in,
                       const uint8_t* const* against, size_t len, uint8_t* flags);

// The zero test of M * in alone (no rows added).
inline size_t stripeFirstNonzeroBlock(KernelSet set, const uint8_t* tables, int32_t rows, int32_t cols,
                                      const uint8_t* const* in, size_t len, size_t from) {
    return stripeFirstNonzeroBlock(set, tables, rows, cols, in, nullptr, len, from);
}

}  // namespace zandi
