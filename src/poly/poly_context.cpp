// SPDX-License-Identifier: Apache-2.0 OR MIT
// Polynomial context: size, initialisation and the accessors.
#include <cstring>

#include "frame/export.hpp"
#include "poly/poly_entry.hpp"
#include "poly/poly_ops.hpp"

using namespace zandi;

ZANDI_EXPORT Status ZANDI_CALL zansPolyGFGetSize_8u(int32_t maxDegree, int32_t* sizeOut) {
    if (sizeOut == nullptr) return StatusNullPointer;
    if (maxDegree < 0 || maxDegree > kMaxPolyDegree) return StatusBadArgument;
    *sizeOut = maxDegree + kPolyHeaderSize + 1;
    return StatusOk;
}

// The maximum degree is tested before the field's identifier.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFInit_8u(const GFContext_8u* field, int32_t maxDegree,
                                                 PolyGFContext_8u* poly) {
    if (field == nullptr || poly == nullptr) return StatusNullPointer;
    if (maxDegree < 0 || maxDegree > kMaxPolyDegree) return StatusBadArgument;
    if (readIdentifier(field) != static_cast<uint32_t>(CtxIdGF)) return StatusContextMismatch;
    initPolyRecord(recordOf(poly), reinterpret_cast<const GFRecord*>(field), maxDegree);
    return StatusOk;
}

// The bytes are stored as given and the degree is kept as given. The source
// may be the context's own slots (from GetRef), hence memmove.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFSetCoeffs_8u(const uint8_t* coefficients, int32_t degree,
                                                      PolyGFContext_8u* poly) {
    if (coefficients == nullptr || poly == nullptr) return StatusNullPointer;
    if (!isPolyContext(poly)) return StatusContextMismatch;
    PolyRecord* p = recordOf(poly);
    if (degree < 0 || degree >= p->capacity) return StatusBadArgument;
    std::memmove(polyCoefficients(p), coefficients, static_cast<size_t>(degree) + 1);
    p->degree = degree;
    return StatusOk;
}

// Raising the degree clears the slots raised into; lowering keeps the slots.
ZANDI_EXPORT Status ZANDI_CALL zansPolyGFSetDegree_8u(int32_t degree, PolyGFContext_8u* poly) {
    if (poly == nullptr) return StatusNullPointer;
    if (!isPolyContext(poly)) return StatusContextMismatch;
    PolyRecord* p = recordOf(poly);
    if (degree < 0 || degree >= p->capacity) return StatusBadArgument;
    if (degree > p->degree) {
        uint8_t* c = polyCoefficients(p);
        std::memset(c + p->degree + 1, 0, static_cast<size_t>(degree - p->degree));
    }
    p->degree = degree;
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansPolyGFGetRef_8u(uint8_t** coefficientsOut, int32_t* degreeOut,
                                                   const GFContext_8u** fieldOut,
                                                   PolyGFContext_8u* poly) {
    if (poly == nullptr) return StatusNullPointer;
    if (!isPolyContext(poly)) return StatusContextMismatch;
    PolyRecord* p = recordOf(poly);
    if (coefficientsOut != nullptr) *coefficientsOut = polyCoefficients(p);
    if (degreeOut != nullptr) *degreeOut = p->degree;
    if (fieldOut != nullptr) *fieldOut = reinterpret_cast<const GFContext_8u*>(polyField(p));
    return StatusOk;
}
