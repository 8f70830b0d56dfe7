// SPDX-License-Identifier: Apache-2.0 OR MIT
// Encode (parity = P * data), encode of a run of data shards (parity =/^=
// P[:, first .. first + count - 1] * data) and update (parity ^= P[:, j] *
// (old ^ new)).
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

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeEncodePart_8u(int32_t firstDataIndex, int32_t dataCount,
                                                           const uint8_t* const* data, uint8_t* const* parity,
                                                           uint64_t length, int32_t accumulate,
                                                           const StripeContext_8u* context) {
    if (data == nullptr || parity == nullptr || context == nullptr) return StatusNullPointer;
    if (identifierOf(context) != CtxIdStripe) return StatusContextMismatch;
    const StripeHeader* h = header(context);
    const StripeLayout L = layoutOf(h);
    if (dataCount < 0 || firstDataIndex < 0 || firstDataIndex > L.k || dataCount > L.k - firstDataIndex)
        return StatusOutOfRange;
    if (anyNull(data, dataCount) || anyNull(parity, L.p)) return StatusNullPointer;
    if (!addressable(length)) return StatusOutOfRange;
    if (length == 0) return StatusOk;
    if (dataCount == 0) {
        if (!accumulate)
            for (int32_t r = 0; r < L.p; ++r) std::memset(parity[r], 0, static_cast<size_t>(length));
        return StatusOk;
    }
    // The encode tables of the columns asked for, gathered row by row into
    // a bounded buffer a few columns at a time: each slice is one more
    // accumulating product over the parity.
    const zandi::KernelSet set = kernelSetOf(context);
    const size_t stride = zandi::stripeTableBytes(set);
    constexpr size_t kSliceBytes = 32 * 1024;
    const int32_t width = static_cast<int32_t>(
        kSliceBytes / (static_cast<size_t>(L.p) * stride) > 0 ? kSliceBytes / (static_cast<size_t>(L.p) * stride) : 1);
    alignas(64) uint8_t tables[kSliceBytes];
    const uint8_t* all = bytes(context) + L.encodeTables();
    bool add = accumulate != 0;
    for (int32_t c0 = 0; c0 < dataCount; c0 += width) {
        const int32_t w = dataCount - c0 < width ? dataCount - c0 : width;
        for (int32_t r = 0; r < L.p; ++r)
            std::memcpy(tables + static_cast<size_t>(r) * w * stride,
                        all + (static_cast<size_t>(r) * L.k + firstDataIndex + c0) * stride, w * stride);
        zandi::stripeMulMatrix(set, tables, L.p, w, data + c0, parity, static_cast<size_t>(length), add);
        add = true;
    }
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
