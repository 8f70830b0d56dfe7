// SPDX-License-Identifier: Apache-2.0 OR MIT
// The general decoding path: the decoding pipeline over the table backend.
#include "rs/decode_general.hpp"

#include "rs/decode_table_backend.hpp"
#include "rs/decoder_context.hpp"

namespace zandi {

static_assert(DecodeBackend<TableBackend>);

Status decodeGeneral(Solver solver, const int32_t* erasures, int32_t erasureCount, uint8_t* codeword,
                     const DecodeRecord* context, uint8_t* workBuffer) {
    const FieldView f(decodeField(context));
    const int32_t n = context->codewordLength;
    const int32_t twoT = n - context->messageLength;
    const int32_t rho = erasuresTaken(erasures, erasureCount);
    const WorkAreas a = layOutWork(solver, workBuffer, n, twoT, rho);
    TableBackend backend(f, decodeRoots(context), twoT);
    return decodePipeline(backend, solver, erasures, rho, codeword, n, twoT, a);
}

}  // namespace zandi
