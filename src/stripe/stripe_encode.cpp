// SPDX-License-Identifier: Apache-2.0 OR MIT
// Encode (parity = P * data) and update (parity ^= P[:, j] * (old ^ new)).
#include <cstring>

#include "kernels/generic/stripe_kernels.hpp"
#include "stripe/stripe_checks.hpp"
#include "stripe/stripe_record.hpp"

using namespace zandi::stripe;

extern "C" {

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeEncode_8u(const uint8_t* const* data, uint8_t* const* parity,
                                                       uint64_t length, const StripeContext_8u* context) {
    if (data == nullptr || parity == nullptr || context == nullptr) return StatusNullPointer;
    if (identifierOf(context) != CtxIdStripe) return StatusContextMismatch;
    const StripeHeader* h = header(context);
    const StripeLayout L = layoutOf(h);
    if (anyNull(data, L.k) || anyNull(parity, L.p)) return StatusNullPointer;
    if (!addressable(length)) return StatusOutOfRange;
    if (length == 0) return StatusOk;
    zandi::stripeMulMatrix(kernelSetOf(context), bytes(context) + L.encodeTables(), L.p, L.k, data, parity,
                           static_cast<size_t>(length), false);
    return StatusOk;
}

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeUpdate_8u(int32_t dataIndex, const uint8_t* oldData,
                                                       const uint8_t* newData, uint8_t* const* parity,
                                                       uint64_t length, const StripeContext_8u* context) {
    if (oldData == nullptr || newData == nullptr || parity == nullptr || context == nullptr)
        return StatusNullPointer;
    if (identifierOf(context) != CtxIdStripe) return StatusContextMismatch;
    const StripeHeader* h = header(context);
    const StripeLayout L = layoutOf(h);
    if (anyNull(parity, L.p)) return StatusNullPointer;
    if (dataIndex < 0 || dataIndex >= L.k || !addressable(length)) return StatusOutOfRange;
    if (length == 0 || oldData == newData) return StatusOk;
    // P[:, j] * old ^ P[:, j] * new as one p x 2 product: one pass over the
    // parity, no buffer for the difference.
    const uint8_t* P = bytes(context) + L.parity();
    uint8_t coeffs[2 * 254];
    for (int32_t r = 0; r < L.p; ++r) {
        coeffs[2 * r] = coeffs[2 * r + 1] = P[r * L.k + dataIndex];
    }
    alignas(64) uint8_t tables[2 * 254 * kTableBytes];
    const uint8_t* exp = bytes(context) + 64;
    const zandi::KernelSet set = kernelSetOf(context);
    zandi::stripePrepare(set, exp, exp + 256, coeffs, L.p, 2, tables);
    const uint8_t* in[2] = {oldData, newData};
    zandi::stripeMulMatrix(set, tables, L.p, 2, in, parity, static_cast<size_t>(length), true);
    return StatusOk;
}

}  // extern "C"
