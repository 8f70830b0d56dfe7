// SPDX-License-Identifier: Apache-2.0 OR MIT
// Encoder context (generator polynomial) and systematic encoding.
#include "rs/encoder.hpp"

#include <cstring>

#include "frame/export.hpp"
#include "frame/records.hpp"
#include "kernels/encode_kernels.hpp"
#include "rs/code_arguments.hpp"
#include "zancore.h"

using namespace zandi;

namespace zandi {

void buildGenerator(const FieldView& f, uint8_t firstRoot, int32_t parityLength, uint8_t* g) {
    uint8_t r = f.reduce(firstRoot);
    g[0] = r;
    g[1] = 1;
    for (int32_t d = 1; d < parityLength; ++d) {
        r = f.mul(r, f.alpha);
        // g <- g * (x + r), from the top down so every slot is read before
        // it is overwritten.
        g[d + 1] = g[d];
        for (int32_t i = d; i >= 1; --i) g[i] = static_cast<uint8_t>(g[i - 1] ^ f.mul(r, g[i]));
        g[0] = f.mul(r, g[0]);
    }
}

void encodeSystematic(const FieldView& f, const uint8_t* g, KernelSet set, int32_t n, int32_t k,
                      const uint8_t* message, uint8_t* codeword, uint8_t* workBuffer) {
    const int32_t parity = n - k;
    uint8_t* reg = workBuffer + n;  // reg[i]: coefficient of x^i of the remainder
    // Leading zero symbols leave the all-zero register as it is, so the
    // division starts at the first nonzero one: a shortened code, padded
    // with zeros to the full length, costs only its own symbols.
    int32_t lead = 0;
    const uint64_t wordMask = f.mask * 0x0101010101010101ull;
    for (uint64_t w; lead + 8 <= k; lead += 8) {
        std::memcpy(&w, message + lead, sizeof w);
        if ((w & wordMask) != 0) break;
    }
    while (lead < k && (message[lead] & f.mask) == 0) ++lead;
    const int32_t rest = k - lead;
    if (rest == 0) {
        std::memset(reg, 0, static_cast<size_t>(parity));
    } else {
        const EncodeJob job{f.exp,
                            f.log,
                            f.n,
                            f.mask,
                            static_cast<uint8_t>(1u << (f.m - 1)),
                            static_cast<uint8_t>(f.record->polynomial & f.mask),
                            rest,
                            parity,
                            g,
                            message + lead};
        const bool vectorPays =
            rest >= kVectorMinimumMessage || (parity > kScalarWidestShortRegister && f.q > kWholeRowOrder);
        encodeRemainder(vectorPays ? set : KernelSet::Scalar, job, reg);
    }

    // The message is fully read; now the codeword may be written.
    for (int32_t i = 0; i < k; ++i) codeword[i] = static_cast<uint8_t>(message[i] & f.mask);
    for (int32_t i = 0; i < parity; ++i) codeword[k + i] = reg[parity - 1 - i];
}

}  // namespace zandi

namespace {

inline const EncodeRecord* encodeRecord(const RSEncodeContext_8u* c) {
    return reinterpret_cast<const EncodeRecord*>(c);
}

inline bool isEncoder(const RSEncodeContext_8u* c) {
    return readIdentifier(c) == static_cast<uint32_t>(CtxIdRSEncode);
}

}  // namespace

ZANDI_EXPORT Status ZANDI_CALL zansRSEncodeGetSize_8u(int32_t codewordLength, int32_t messageLength,
                                                      int32_t* sizeOut) {
    if (sizeOut == nullptr) return StatusNullPointer;
    if (!codeLengthsInRange(codewordLength, messageLength)) return StatusOutOfRange;
    *sizeOut = codewordLength - messageLength + kEncodeHeaderSize + kPolyHeaderSize + 1;
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansRSEncodeInit_8u(int32_t codewordLength, int32_t messageLength,
                                                   const GFContext_8u* field, uint32_t firstRoot,
                                                   RSEncodeContext_8u* context) {
    const GFRecord* fieldRecord = nullptr;
    uint8_t root = 0;
    if (Status s = checkCodeInit(codewordLength, messageLength, field, firstRoot, context, fieldRecord, root))
        return s;
    const int32_t n = codewordLength, k = messageLength;

    auto* e = reinterpret_cast<EncodeRecord*>(context);
    e->identifier = CtxIdRSEncode;
    e->codewordLength = n;
    e->messageLength = k;
    storeFieldSlot(e->fieldSlot, fieldRecord);

    // The generator is an embedded polynomial record of capacity n - k + 1.
    PolyRecord* g = encodeGenerator(e);
    g->identifier = CtxIdPolyGF;
    g->capacity = n - k + 1;
    g->degree = n - k;
    // The processor is asked once per context; encode calls use its answer.
    storeEncodeKernelSet(e, chooseKernelSet(zanGetEnabledCpuFeatures(), kEncodeHighestSet));
    buildGenerator(FieldView(fieldRecord), root, n - k, polyCoefficients(g));
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansRSEncodeGetBufferSize_8u(const RSEncodeContext_8u* context,
                                                            int32_t* sizeOut) {
    if (context == nullptr || sizeOut == nullptr) return StatusNullPointer;
    if (!isEncoder(context)) return StatusContextMismatch;
    const EncodeRecord* e = encodeRecord(context);
    *sizeOut = 2 * e->codewordLength - e->messageLength;
    return StatusOk;
}

ZANDI_EXPORT Status ZANDI_CALL zansRSEncode_8u(const uint8_t* message, uint8_t* codeword,
                                               const RSEncodeContext_8u* context,
                                               uint8_t* workBuffer) {
    if (message == nullptr || codeword == nullptr || context == nullptr || workBuffer == nullptr)
        return StatusNullPointer;
    if (!isEncoder(context)) return StatusContextMismatch;
    const EncodeRecord* e = encodeRecord(context);
    const FieldView f(loadFieldSlot(e->fieldSlot));
    encodeSystematic(f, polyCoefficients(encodeGenerator(e)), loadEncodeKernelSet(e), e->codewordLength,
                     e->messageLength, message, codeword, workBuffer);
    return StatusOk;
}
