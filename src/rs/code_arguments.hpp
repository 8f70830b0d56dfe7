// SPDX-License-Identifier: Apache-2.0 OR MIT
// Argument checks that the encoder and the decoder share.
#pragma once

#include <cstdint>

#include "frame/export.hpp"
#include "frame/records.hpp"

namespace zandi {

// Lengths a code of this library can have, before a field is known.
inline bool codeLengthsInRange(int32_t n, int32_t k) { return n >= 2 && n <= 255 && k >= 1 && k < n; }

// The checks of an encoder or decoder Init, in order: pointers, the field's
// identifier, a full-length code (n = q - 1, 1 <= k < n), then a first root
// that is a nonzero element. On StatusOk, fieldRecord and root are set.
inline Status checkCodeInit(int32_t n, int32_t k, const GFContext_8u* field, uint32_t firstRoot,
                            const void* context, const GFRecord*& fieldRecord, uint8_t& root) {
    if (field == nullptr || context == nullptr) return StatusNullPointer;
    if (readIdentifier(field) != static_cast<uint32_t>(CtxIdGF)) return StatusContextMismatch;
    fieldRecord = reinterpret_cast<const GFRecord*>(field);
    if (n != fieldRecord->order - 1 || k <= 0 || k >= n) return StatusOutOfRange;
    root = low8(firstRoot);
    if (root == 0 || root >= fieldRecord->order) return StatusBadArgument;
    return StatusOk;
}

}  // namespace zandi
