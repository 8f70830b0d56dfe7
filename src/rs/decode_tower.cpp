// SPDX-License-Identifier: Apache-2.0 OR MIT
// The decoding pipeline instantiated over the tower backend.
#include "rs/decode_tower.hpp"

#include "tower/tower_backend.hpp"
#include "tower/tower_context.hpp"

namespace zandi {

static_assert(DecodeBackend<TowerBackend>);

bool hasTowerTables(const DecodeRecord* context) {
    return towerField(context) != nullptr;
}

Status decodeTower(Solver solver, const int32_t* erasures, int32_t erasureCount, uint8_t* codeword,
                   const DecodeRecord* context, uint8_t* workBuffer) {
    const int32_t n = context->codewordLength;
    const int32_t twoT = n - context->messageLength;
    const int32_t rho = erasuresTaken(erasures, erasureCount);
    const WorkAreas a = layOutWork(solver, workBuffer, n, twoT, rho);
    TowerBackend backend(context, a.scratch);
    return decodePipeline(backend, solver, erasures, rho, codeword, n, twoT, a);
}

}  // namespace zandi
