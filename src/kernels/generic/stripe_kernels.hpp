// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe codec's bulk kernel: a matrix of GF(2^8) constants applied to
// shards column by column. Encode, verify (syndromes), rebuild (the inverse
// of the surviving rows) and update (one column of the generator matrix)
// are all this one product with different matrices.
//
// Every set works in the field's own polynomial basis, for any of the 30
// degree-8 fields; the scalar set is the reference twin, and every set gives
// the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernel_set.hpp"

namespace zandi {

// Bytes of prepared tables per matrix coefficient, the same for every set
// so a plan record has one size whatever set runs it.
constexpr size_t kStripeTableBytes = 64;

// Prepares a rows x cols matrix (coeffs row-major, coefficient [r][c] at
// coeffs[r * cols + c]) for `set`: writes rows * cols * kStripeTableBytes
// bytes to `tables` (any alignment). exp and log are the field's tables
// (exp[i] = alpha^i for i = 0 .. 254, log[a] for a != 0).
void stripePrepare(KernelSet set, const uint8_t* exp, const uint8_t* log, const uint8_t* coeffs,
                   int32_t rows, int32_t cols, uint8_t* tables);

// out[r][i] = (accumulate ? out[r][i] : 0) ^ sum over c of M[r][c] * in[c][i]
// for r < rows, i < len, with M prepared for the same set. Reads exactly
// len bytes of every input and writes exactly len bytes of every output
// (any alignment, any len >= 0); no output may overlap an input or another
// output. Blocks the columns internally so that inputs stay in cache for
// shards of any size. rows >= 1, cols >= 1.
void stripeMulMatrix(KernelSet set, const uint8_t* tables, int32_t rows, int32_t cols,
                     const uint8_t* const* in, uint8_t* const* out, size_t len, bool accumulate);

}  // namespace zandi
