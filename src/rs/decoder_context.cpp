// SPDX-License-Identifier: Apache-2.0 OR MIT
// Decoder context and the work-buffer size queries of both decoders.
#include "rs/decoder_context.hpp"

#include <cstring>

#include "field/gf.hpp"
#include "frame/export.hpp"
#include "rs/code_arguments.hpp"
#include "tower/tower_context.hpp"
#include "zancore.h"

using namespace zandi;

namespace zandi {

uint32_t alignedRootsOffset(const void* record) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(record);
    const uintptr_t roots = (start + kDecodeHeaderSize + 15) & ~static_cast<uintptr_t>(15);
    return static_cast<uint32_t>(roots - start);
}

void fillDecodeRecord(DecodeRecord* d, int32_t n, int32_t k, const GFRecord* field, uint8_t firstRoot) {
    d->identifier = CtxIdRSDecode;
    d->codewordLength = n;
    d->messageLength = k;
    storeFieldSlot(d->fieldSlot, field);
    d->rootsOffset = alignedRootsOffset(d);
    d->knownFieldIndex = -1;
    d->expandedTowerExpOffset = 0;
    d->expandedRootsOffset = 0;
    d->kernelSet = 0;
    d->reserved = 0;

    const FieldView f(field);
    const int32_t twoT = n - k;
    uint8_t* roots = reinterpret_cast<uint8_t*>(d) + d->rootsOffset;
    uint8_t r = firstRoot;
    roots[0] = r;
    for (int32_t i = 1; i < twoT; ++i) {
        r = f.mul(r, f.alpha);
        roots[i] = r;
    }
    std::memset(roots + twoT, 0, static_cast<size_t>(roundUp16(twoT) - twoT));
}

}  // namespace zandi

namespace {

inline bool isDecoder(const RSDecodeContext_8u* c) {
    return readIdentifier(c) == static_cast<uint32_t>(CtxIdRSDecode);
}
inline const DecodeRecord* decodeRecord(const RSDecodeContext_8u* c) {
    return reinterpret_cast<const DecodeRecord*>(c);
}

}  // namespace

ZANDI_EXPORT Status ZANDI_CALL zansRSDecodeGetSize_8u(int32_t codewordLength, int32_t messageLength,
                                                      int32_t* sizeOut) {
    if (sizeOut == nullptr) return StatusNullPointer;
    if (!codeLengthsInRange(codewordLength, messageLength)) return StatusOutOfRange;
    *sizeOut = decodeContextSize(codewordLength, messageLength);
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansRSDecodeInit_8u(int32_t codewordLength, int32_t messageLength,
                                                   const GFContext_8u* field, uint32_t firstRoot,
                                                   RSDecodeContext_8u* context) {
    const GFRecord* fieldRecord = nullptr;
    uint8_t root = 0;
    if (Status s = checkCodeInit(codewordLength, messageLength, field, firstRoot, context, fieldRecord, root))
        return s;
    const int32_t n = codewordLength, k = messageLength;

    auto* record = reinterpret_cast<DecodeRecord*>(context);
    fillDecodeRecord(record, n, k, fieldRecord, root);
    // The processor is asked once per context; decode calls use its answer.
    prepareTowerTables(record, zanGetEnabledCpuFeatures());
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansRSDecodeBMGetBufferSize_8u(const RSDecodeContext_8u* context,
                                                              int32_t* sizeOut) {
    if (context == nullptr || sizeOut == nullptr) return StatusNullPointer;
    if (!isDecoder(context)) return StatusContextMismatch;
    const DecodeRecord* d = decodeRecord(context);
    *sizeOut = bmWorkBufferSize(d->codewordLength, d->messageLength);
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansRSDecodeEEGetBufferSize_8u(const RSDecodeContext_8u* context,
                                                              int32_t* sizeOut) {
    if (context == nullptr || sizeOut == nullptr) return StatusNullPointer;
    if (!isDecoder(context)) return StatusContextMismatch;
    const DecodeRecord* d = decodeRecord(context);
    *sizeOut = eeWorkBufferSize(d->codewordLength, d->messageLength);
    return StatusOk;
}
