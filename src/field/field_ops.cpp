// SPDX-License-Identifier: Apache-2.0 OR MIT
// Size query and the nine element operations.
#include "field/gf.hpp"
#include "frame/export.hpp"

using namespace zandi;

namespace {

// Common entry checks: pointers, identifier. Returns StatusOk to go on.
inline Status checkField(const uint8_t* result, const GFContext_8u* field) {
    if (result == nullptr || field == nullptr) return StatusNullPointer;
    if (readIdentifier(field) != static_cast<uint32_t>(CtxIdGF)) return StatusContextMismatch;
    return StatusOk;
}

inline const GFRecord* rec(const GFContext_8u* field) {
    return reinterpret_cast<const GFRecord*>(field);
}

inline bool inField(const GFRecord* f, uint8_t v) { return static_cast<int32_t>(v) < f->order; }

}  // namespace

ZANDI_EXPORT Status ZANDI_CALL zansGFGetSize_8u(int32_t degree, int32_t* sizeOut) {
    if (sizeOut == nullptr) return StatusNullPointer;
    if (degree < 1 || degree > 8) return StatusOutOfRange;
    *sizeOut = 2 * (1 << degree) + kGFHeaderSize;
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansGFAdd_8u(uint32_t elementA, uint32_t elementB, uint8_t* result,
                                            const GFContext_8u* field) {
    if (Status s = checkField(result, field)) return s;
    const GFRecord* f = rec(field);
    const uint8_t a = low8(elementA), b = low8(elementB);
    if (!inField(f, a) || !inField(f, b)) return StatusOutOfRange;
    *result = static_cast<uint8_t>(a ^ b);
    return StatusOk;
}
ZANDI_EXPORT_ALIAS(Status ZANDI_CALL zansGFSub_8u(uint32_t, uint32_t, uint8_t*, const GFContext_8u*),
                   zansGFAdd_8u, 16)

ZANDI_EXPORT Status ZANDI_CALL zansGFMul_8u(uint32_t elementA, uint32_t elementB, uint8_t* result,
                                            const GFContext_8u* field) {
    if (Status s = checkField(result, field)) return s;
    const GFRecord* f = rec(field);
    const uint8_t a = low8(elementA), b = low8(elementB);
    if (!inField(f, a) || !inField(f, b)) return StatusOutOfRange;
    *result = FieldView(f).mul(a, b);
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansGFDiv_8u(uint32_t elementA, uint32_t elementB, uint8_t* result,
                                            const GFContext_8u* field) {
    if (Status s = checkField(result, field)) return s;
    const GFRecord* f = rec(field);
    const uint8_t a = low8(elementA), b = low8(elementB);
    if (!inField(f, a) || !inField(f, b)) return StatusOutOfRange;
    if (b == 0) return StatusDivideByZero;
    *result = FieldView(f).div(a, b);
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansGFInv_8u(uint32_t element, uint8_t* result,
                                            const GFContext_8u* field) {
    if (Status s = checkField(result, field)) return s;
    const GFRecord* f = rec(field);
    const uint8_t a = low8(element);
    if (!inField(f, a)) return StatusOutOfRange;
    if (a == 0) return StatusDivideByZero;
    *result = FieldView(f).inv(a);
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansGFNeg_8u(uint32_t element, uint8_t* result,
                                            const GFContext_8u* field) {
    if (Status s = checkField(result, field)) return s;
    const GFRecord* f = rec(field);
    const uint8_t a = low8(element);
    if (!inField(f, a)) return StatusOutOfRange;
    *result = a;
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansGFExpAlpha_8u(uint32_t exponent, uint8_t* result,
                                                 const GFContext_8u* field) {
    if (Status s = checkField(result, field)) return s;
    const GFRecord* f = rec(field);
    const uint8_t e = low8(exponent);
    if (!inField(f, e)) return StatusOutOfRange;
    *result = FieldView(f).expAt(e);
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansGFLogAlpha_8u(uint32_t element, uint8_t* result,
                                                 const GFContext_8u* field) {
    if (Status s = checkField(result, field)) return s;
    const GFRecord* f = rec(field);
    const uint8_t a = low8(element);
    if (!inField(f, a)) return StatusOutOfRange;
    if (a == 0) return StatusBadArgument;
    *result = static_cast<uint8_t>(FieldView(f).logOf(a));
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansGFPow_8u(uint32_t element, int32_t exponent, uint8_t* result,
                                            const GFContext_8u* field) {
    if (Status s = checkField(result, field)) return s;
    const GFRecord* f = rec(field);
    const uint8_t a = low8(element);
    if (!inField(f, a)) return StatusOutOfRange;
    *result = FieldView(f).pow(a, exponent);
    return StatusOk;
}
