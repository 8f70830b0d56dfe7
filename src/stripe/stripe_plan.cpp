// SPDX-License-Identifier: Apache-2.0 OR MIT
// Rebuild plans.
//
// The survivors read are every surviving data shard and the first u
// surviving parity shards, u the number of erased data shards. The erased
// data x then solve A x = p_S + B d_K, with A the u x u block of P on the
// chosen parity rows S and the erased data columns, and B its block on the
// known data columns K. Only A is inverted (u <= n - k, never k x k); every
// erased shard, data or parity, is then one row of coefficients over the k
// survivors, and the plan is that matrix in kernel tables.
#include "stripe/stripe_plan.hpp"

#include <cstring>

#include "kernels/generic/stripe_kernels.hpp"
#include "stripe/gf256.hpp"
#include "stripe/stripe_checks.hpp"

namespace zandi::stripe {
namespace {

// out[r] = (accumulate ? out[r] : 0) ^ sum_c coeffs[r][c] * in[c] over
// vectors of len bytes, through the bulk kernel in blocks of at most 16 x 16
// coefficients (whose tables fit on the stack).
void mulRows(zandi::KernelSet set, const Gf256& gf, const uint8_t* coeffs, int32_t rows, int32_t cols,
             const uint8_t* const* in, uint8_t* const* out, size_t len, bool accumulate) {
    constexpr int32_t kBlock = 16;
    alignas(64) uint8_t tables[kBlock * kBlock * kTableBytes];
    uint8_t block[kBlock * kBlock];
    for (int32_t r0 = 0; r0 < rows; r0 += kBlock) {
        const int32_t rr = rows - r0 < kBlock ? rows - r0 : kBlock;
        for (int32_t c0 = 0; c0 < cols; c0 += kBlock) {
            const int32_t cc = cols - c0 < kBlock ? cols - c0 : kBlock;
            for (int32_t r = 0; r < rr; ++r)
                for (int32_t c = 0; c < cc; ++c) block[r * cc + c] = coeffs[(r0 + r) * cols + c0 + c];
            zandi::stripePrepare(set, gf.exp, gf.log, block, rr, cc, tables);
            zandi::stripeMulMatrix(set, tables, rr, cc, in + c0, out + r0, len, accumulate || c0 > 0);
        }
    }
}

}  // namespace

void buildPlan(const StripeContext_8u* context, const uint8_t* erased, const uint8_t* rebuild, int32_t rowCount,
               uint8_t* plan) {
    const StripeHeader* h = header(context);
    const StripeLayout L = layoutOf(h);
    const int32_t n = L.n, k = L.k;
    const Gf256 gf{bytes(context) + 64, bytes(context) + 64 + 256};
    const uint8_t* P = bytes(context) + L.parity();

    uint8_t known[255], lostData[255], chosen[255];
    int32_t nk = 0, u = 0, ns = 0;
    for (int32_t c = 0; c < k; ++c) (erased[c] ? lostData[u++] : known[nk++]) = static_cast<uint8_t>(c);
    for (int32_t r = k; r < n && ns < u; ++r)
        if (!erased[r]) chosen[ns++] = static_cast<uint8_t>(r);

    PlanHeader ph{};
    ph.n = n;
    ph.k = k;
    ph.kernelSet = h->kernelSet;
    ph.rows = rowCount;
    for (int32_t i = 0; i < nk; ++i) ph.inputs[i] = known[i];
    for (int32_t i = 0; i < u; ++i) ph.inputs[nk + i] = chosen[i];
    for (int32_t i = 0; i < rowCount; ++i) ph.outputs[i] = rebuild[i];

    // data[lostData[i]] = sum_j X[i][j] * input[j], X = Ainv * Y with
    // Y = [B | I] over the inputs (known data, then the chosen parity).
    // u <= min(k, n - k), so u * u <= 127 * 127 and u * k <= 127 * 128.
    uint8_t A[127 * 127], Ainv[127 * 127], X[127 * 128], Y[127 * 128];
    for (int32_t i = 0; i < u; ++i)
        for (int32_t j = 0; j < u; ++j) A[i * u + j] = P[(chosen[i] - k) * k + lostData[j]];
    if (u > 0) invert(gf, A, Ainv, u);
    const uint8_t* yRows[127];
    uint8_t* xRows[127];
    for (int32_t i = 0; i < u; ++i) {
        uint8_t* row = Y + i * k;
        const uint8_t* Prow = P + (chosen[i] - k) * k;
        for (int32_t j = 0; j < nk; ++j) row[j] = Prow[known[j]];
        std::memset(row + nk, 0, static_cast<size_t>(u));
        row[nk + i] = 1;
        yRows[i] = row;
        xRows[i] = X + i * k;
    }
    const zandi::KernelSet set = static_cast<zandi::KernelSet>(h->kernelSet);
    if (u > 0) mulRows(set, gf, Ainv, u, u, yRows, xRows, static_cast<size_t>(k), false);

    // One row over the survivors per shard to rebuild: a lost data shard's
    // row of X, or for a parity shard r its known-data part of P plus
    // sum_i P[r][lostData[i]] * X[i].
    uint8_t M[127 * 128];  // rowCount <= n - k, so rowCount * k <= 127 * 128
    uint8_t Q[127 * 127];  // parity rows rebuilt x u
    uint8_t* parityRows[127];
    int32_t parityCount = 0;
    int32_t lostIndex[255];
    for (int32_t i = 0; i < u; ++i) lostIndex[lostData[i]] = i;
    for (int32_t r = 0; r < rowCount; ++r) {
        uint8_t* row = M + r * k;
        const int32_t shard = rebuild[r];
        if (shard < k) {
            std::memcpy(row, X + lostIndex[shard] * k, static_cast<size_t>(k));
            continue;
        }
        const uint8_t* Prow = P + (shard - k) * k;
        for (int32_t j = 0; j < nk; ++j) row[j] = Prow[known[j]];
        std::memset(row + nk, 0, static_cast<size_t>(u));
        for (int32_t i = 0; i < u; ++i) Q[parityCount * u + i] = Prow[lostData[i]];
        parityRows[parityCount++] = row;
    }
    if (u > 0 && parityCount > 0)
        mulRows(set, gf, Q, parityCount, u, const_cast<const uint8_t* const*>(xRows), parityRows, static_cast<size_t>(k),
            true);
    if (rowCount > 0)
        zandi::stripePrepare(set, gf.exp, gf.log, M, rowCount, k, plan + sizeof(PlanHeader));
    std::memcpy(plan, &ph, sizeof ph);
    const uint32_t id = CtxIdStripePlan;
    std::memcpy(plan, &id, sizeof id);
}

void runPlan(const uint8_t* plan, const uint8_t* const* shards, uint8_t* const* out, size_t offset, size_t length) {
    const auto* ph = reinterpret_cast<const PlanHeader*>(plan);
    if (ph->rows == 0 || length == 0) return;
    const uint8_t* in[255];
    uint8_t* dst[255];
    for (int32_t j = 0; j < ph->k; ++j) in[j] = shards[ph->inputs[j]] + offset;
    for (int32_t r = 0; r < ph->rows; ++r)
        dst[r] = out != nullptr ? out[r] : const_cast<uint8_t*>(shards[ph->outputs[r]]) + offset;
    zandi::stripeMulMatrix(static_cast<zandi::KernelSet>(ph->kernelSet), plan + sizeof(PlanHeader), ph->rows,
                           ph->k, in, dst, length, false);
}

}  // namespace zandi::stripe

using namespace zandi::stripe;

namespace {

// The checks of PlanInit after the pointers and the identifier: erasure
// flags, and the list of shards to rebuild.
Status readPattern(const StripeContext_8u* context, const int32_t* erasureList, int32_t erasureCount,
                   const int32_t* rebuildList, int32_t rebuildCount, uint8_t* erased, uint8_t* rebuild,
                   int32_t* rowCount) {
    const StripeLayout L = layoutOf(header(context));
    uint8_t order[255];
    int32_t e = 0;
    if (!readErasures(erasureList, erasureCount, L.n, L.p, erased, order, &e)) return StatusBadArgument;
    if (rebuildList == nullptr) {
        std::memcpy(rebuild, order, static_cast<size_t>(e));
        *rowCount = e;
        return StatusOk;
    }
    if (rebuildCount < 0 || rebuildCount > e) return StatusBadArgument;
    uint8_t seen[255] = {};
    for (int32_t i = 0; i < rebuildCount; ++i) {
        const int32_t s = rebuildList[i];
        if (s < 0 || s >= L.n || !erased[s] || seen[s]) return StatusBadArgument;
        seen[s] = 1;
        rebuild[i] = static_cast<uint8_t>(s);
    }
    *rowCount = rebuildCount;
    return StatusOk;
}

// Null pointers among the shards a plan reads or writes.
bool planPointersNull(const uint8_t* plan, uint8_t* const* shards) {
    const auto* ph = reinterpret_cast<const PlanHeader*>(plan);
    for (int32_t j = 0; j < ph->k; ++j)
        if (shards[ph->inputs[j]] == nullptr) return true;
    for (int32_t r = 0; r < ph->rows; ++r)
        if (shards[ph->outputs[r]] == nullptr) return true;
    return false;
}

}  // namespace

extern "C" {

ZANDI_STRIPE_API Status ZANDI_CALL zansStripePlanGetSize_8u(int32_t shardCount, int32_t dataShardCount,
                                                            int32_t rebuildCount, int32_t* sizeOut) {
    if (sizeOut == nullptr) return StatusNullPointer;
    if (!lengthsValid(shardCount, dataShardCount) || rebuildCount < 0 ||
        rebuildCount > shardCount - dataShardCount)
        return StatusOutOfRange;
    *sizeOut = planSize(dataShardCount, rebuildCount);
    return StatusOk;
}

ZANDI_STRIPE_API Status ZANDI_CALL zansStripePlanInit_8u(const int32_t* erasureList, int32_t erasureCount,
                                                         const int32_t* rebuildList, int32_t rebuildCount,
                                                         const StripeContext_8u* context, StripePlan_8u* plan) {
    if (context == nullptr || plan == nullptr) return StatusNullPointer;
    if (identifierOf(context) != CtxIdStripe) return StatusContextMismatch;
    uint8_t erased[255], rebuild[255];
    int32_t rows = 0;
    const Status s =
        readPattern(context, erasureList, erasureCount, rebuildList, rebuildCount, erased, rebuild, &rows);
    if (s != StatusOk) return s;
    buildPlan(context, erased, rebuild, rows, reinterpret_cast<uint8_t*>(plan));
    return StatusOk;
}

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeRebuild_8u(uint8_t* const* shards, uint64_t length,
                                                        const StripePlan_8u* plan) {
    if (shards == nullptr || plan == nullptr) return StatusNullPointer;
    if (identifierOf(plan) != CtxIdStripePlan) return StatusContextMismatch;
    const auto* p = reinterpret_cast<const uint8_t*>(plan);
    if (planPointersNull(p, shards)) return StatusNullPointer;
    if (!addressable(length)) return StatusOutOfRange;
    runPlan(p, shards, nullptr, 0, static_cast<size_t>(length));
    return StatusOk;
}

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeRebuildOnce_8u(const int32_t* erasureList, int32_t erasureCount,
                                                            const int32_t* rebuildList, int32_t rebuildCount,
                                                            uint8_t* const* shards, uint64_t length,
                                                            const StripeContext_8u* context, uint8_t* workBuffer) {
    if (shards == nullptr || context == nullptr || workBuffer == nullptr) return StatusNullPointer;
    if (identifierOf(context) != CtxIdStripe) return StatusContextMismatch;
    uint8_t erased[255], rebuild[255];
    int32_t rows = 0;
    Status s = readPattern(context, erasureList, erasureCount, rebuildList, rebuildCount, erased, rebuild, &rows);
    // Pointers are tested on the pattern before anything is written.
    if (s == StatusOk) {
        const StripeLayout L = layoutOf(header(context));
        for (int32_t i = 0; i < rows; ++i)
            if (shards[rebuild[i]] == nullptr) return StatusNullPointer;
        int32_t unknownData = 0, read = 0;
        for (int32_t c = 0; c < L.k; ++c) unknownData += erased[c];
        for (int32_t c = 0; c < L.k; ++c)
            if (!erased[c] && shards[c] == nullptr) return StatusNullPointer;
        for (int32_t r = L.k; r < L.n && read < unknownData; ++r) {
            if (erased[r]) continue;
            if (shards[r] == nullptr) return StatusNullPointer;
            ++read;
        }
    }
    if (s != StatusOk) return s;
    if (!addressable(length)) return StatusOutOfRange;
    buildPlan(context, erased, rebuild, rows, workBuffer);
    runPlan(workBuffer, shards, nullptr, 0, static_cast<size_t>(length));
    return StatusOk;
}

}  // extern "C"
