// SPDX-License-Identifier: Apache-2.0 OR MIT
// The accelerated decoding path: the decoding pipeline over the tower
// backend, for decoder contexts whose field is one of the known fields.
#pragma once

#include <cstdint>

#include "frame/records.hpp"
#include "rs/decode_pipeline.hpp"
#include "zandi.h"

namespace zandi {

// True when Init prepared the tower tables of this context.
bool hasTowerTables(const DecodeRecord* context);

// Same contract as decodeGeneral, with the same results for every input:
// StatusOk only when the codeword it leaves has all n - k syndromes zero
// (untouched when it already had), otherwise StatusDecodeFailure with the
// codeword untouched. Only the corrected bytes are written, after every
// error value is known. Uses the whole work buffer of the reported size
// from its first 16-byte-aligned address; it must not overlap the codeword.
// The context must satisfy hasTowerTables.
Status decodeTower(Solver solver, const int32_t* erasures, int32_t erasureCount, uint8_t* codeword,
                   const DecodeRecord* context, uint8_t* workBuffer);

}  // namespace zandi
