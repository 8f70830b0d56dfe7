// SPDX-License-Identifier: Apache-2.0 OR MIT
// The two decode exports: entry checks, then the decoding path.
#include "frame/export.hpp"
#include "frame/records.hpp"
#include "rs/decode_general.hpp"
#include "rs/decode_stages.hpp"
#include "rs/decode_tower.hpp"

using namespace zandi;

namespace {

// Pointers, identifier, erasure list; StatusOk to go on.
Status checkDecodeArguments(const int32_t* erasureList, int32_t erasureCount, const uint8_t* codeword,
                            const RSDecodeContext_8u* context, const uint8_t* workBuffer) {
    if (codeword == nullptr || context == nullptr || workBuffer == nullptr) return StatusNullPointer;
    if (readIdentifier(context) != static_cast<uint32_t>(CtxIdRSDecode)) return StatusContextMismatch;
    const auto* d = reinterpret_cast<const DecodeRecord*>(context);
    if (!checkErasureList(erasureList, erasureCount, d->codewordLength,
                          d->codewordLength - d->messageLength))
        return StatusBadArgument;
    return StatusOk;
}

Status decode(Solver solver, const int32_t* erasureList, int32_t erasureCount, uint8_t* codeword,
              const RSDecodeContext_8u* context, uint8_t* workBuffer) {
    if (Status s = checkDecodeArguments(erasureList, erasureCount, codeword, context, workBuffer)) return s;
    const auto* d = reinterpret_cast<const DecodeRecord*>(context);
    if (hasTowerTables(d)) return decodeTower(solver, erasureList, erasureCount, codeword, d, workBuffer);
    return decodeGeneral(solver, erasureList, erasureCount, codeword, d, workBuffer);
}

}  // namespace

ZANDI_EXPORT Status ZANDI_CALL zansRSDecodeBM_8u(const int32_t* erasureList, int32_t erasureCount,
                                                 uint8_t* codeword, const RSDecodeContext_8u* context,
                                                 uint8_t* workBuffer) {
    return decode(Solver::BerlekampMassey, erasureList, erasureCount, codeword, context, workBuffer);
}

ZANDI_EXPORT Status ZANDI_CALL zansRSDecodeEE_8u(const int32_t* erasureList, int32_t erasureCount,
                                                 uint8_t* codeword, const RSDecodeContext_8u* context,
                                                 uint8_t* workBuffer) {
    return decode(Solver::Euclid, erasureList, erasureCount, codeword, context, workBuffer);
}
