// SPDX-License-Identifier: Apache-2.0 OR MIT
// The general decoding path: any field, the decoding pipeline over the
// table backend. The decode exports check their arguments (pointers,
// identifier, erasure list) and then call decodeGeneral or decodeTower;
// tests reach them through these headers too.
#pragma once

#include <cstdint>

#include "frame/records.hpp"
#include "rs/decode_pipeline.hpp"
#include "zandi.h"

namespace zandi {

// Corrects `codeword` (n bytes) in place for the code of `context`, with the
// erasure list already accepted by checkErasureList (a null list means no
// erasures whatever the count). Symbols are read as their low m bits.
//  - StatusOk: the codeword was already a codeword and is untouched, or it
//    now holds the corrected word, stored reduced; in both cases all n - k
//    syndromes of what it holds are zero.
//  - StatusDecodeFailure: no codeword was reached; the codeword is untouched.
// workBuffer holds at least the matching GetBufferSize bytes; its contents
// on entry do not matter and on return are scratch. It must not overlap the
// codeword.
Status decodeGeneral(Solver solver, const int32_t* erasures, int32_t erasureCount, uint8_t* codeword,
                     const DecodeRecord* context, uint8_t* workBuffer);

}  // namespace zandi
