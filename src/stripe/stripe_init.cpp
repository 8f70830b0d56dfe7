// SPDX-License-Identifier: Apache-2.0 OR MIT
// Stripe context: size, and Init (field tables, generator and check
// matrices, their kernel tables, the column decoder).
#include <cstring>

#include "kernels/generic/stripe_kernels.hpp"
#include "stripe/kernel_choice.hpp"
#include "stripe/stripe_checks.hpp"
#include "stripe/stripe_record.hpp"

namespace zandi::stripe {
namespace {

// The parity part of the generator, from the single-codeword encoder of the
// full-length code: column c of P is the parity of the message whose only
// nonzero symbol is data shard c, behind the 255 - n virtual zeros.
bool buildParityMatrix(const GFContext_8u* field, uint32_t firstRoot, int32_t n, int32_t k, uint8_t* P) {
    const int32_t p = n - k;
    const int32_t fullK = 255 - p;
    // Shortening puts the virtual zeros first, so the last data shard lands just before the
    // parity. With n = 10 and k = 6, p = 4, fullK = 251 and pad = 245, and data shards 0 to 5 sit
    // at 245 to 250.
    const int32_t pad = 255 - n;
    uint8_t encoder[256 + 41];
    uint8_t work[2 * 255];
    uint8_t message[255];
    uint8_t codeword[255];
    if (zansRSEncodeInit_8u(255, fullK, field, firstRoot, reinterpret_cast<RSEncodeContext_8u*>(encoder)) !=
        StatusOk)
        return false;
    std::memset(message, 0, sizeof message);
    for (int32_t c = 0; c < k; ++c) {
        message[pad + c] = 1;
        if (zansRSEncode_8u(message, codeword, reinterpret_cast<const RSEncodeContext_8u*>(encoder), work) !=
            StatusOk)
            return false;
        // Cleared again so that the next message also holds a single one; otherwise its parity
        // would be the sum of several columns.
        message[pad + c] = 0;
        for (int32_t r = 0; r < p; ++r) P[r * k + c] = codeword[fullK + r];
    }
    return true;
}

}  // namespace
}  // namespace zandi::stripe

using namespace zandi::stripe;

extern "C" {

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeGetSize_8u(int32_t shardCount, int32_t dataShardCount,
                                                        int32_t* sizeOut) {
    if (sizeOut == nullptr) return StatusNullPointer;
    if (!lengthsValid(shardCount, dataShardCount)) return StatusOutOfRange;
    *sizeOut = StripeLayout{shardCount, dataShardCount, shardCount - dataShardCount}.size();
    return StatusOk;
}

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeInit_8u(int32_t shardCount, int32_t dataShardCount,
                                                     const GFContext_8u* field, uint32_t firstRoot,
                                                     StripeContext_8u* context) {
    if (field == nullptr || context == nullptr) return StatusNullPointer;
    if (identifierOf(field) != CtxIdGF) return StatusContextMismatch;
    if (!lengthsValid(shardCount, dataShardCount)) return StatusOutOfRange;
    // Degree 8: alpha^255 exists only in a field of order 256.
    uint8_t exp[256];
    uint8_t log[256] = {};
    // The loop includes e = 255 on purpose: that last call is the test of the field's order, and
    // its value fills exp[255].
    for (uint32_t e = 0; e < 256; ++e) {
        const Status s = zansGFExpAlpha_8u(e, &exp[e], field);
        if (s != StatusOk) return StatusOutOfRange;
    }
    // Only the low byte counts, here and below, so 0x100 is refused like 0 and 0x103 acts as 3.
    if ((firstRoot & 0xFFu) == 0) return StatusBadArgument;
    // Stops at 254 because exp[255] repeats exp[0] = 1 and would replace log[1] = 0 by 255.
    for (int32_t e = 0; e < 255; ++e) log[exp[e]] = static_cast<uint8_t>(e);

    const int32_t n = shardCount, k = dataShardCount, p = n - k;
    const StripeLayout L{n, k, p};
    uint8_t* base = reinterpret_cast<uint8_t*>(context);
    uint8_t* P = base + L.parity();
    uint8_t* H = base + L.check();
    // The first write to the context; the returns above leave it untouched.
    if (!buildParityMatrix(field, firstRoot & 0xFFu, n, k, P)) return StatusBadArgument;
    // With n = 6 and k = 4, row 1 starts at H + 6, takes P[4..7], and has its one at H[11].
    // Addition is XOR, so H times a column is the computed parity plus the stored one, zero for a
    // codeword.
    for (int32_t r = 0; r < p; ++r) {
        std::memcpy(H + r * n, P + r * k, static_cast<size_t>(k));
        std::memset(H + r * n + k, 0, static_cast<size_t>(p));
        H[r * n + k + r] = 1;
    }
    auto* decoder = reinterpret_cast<RSDecodeContext_8u*>(base + L.decoder());
    // Must use the encoder's first root, or the decoder would reject columns that H accepts.
    if (zansRSDecodeInit_8u(255, 255 - p, field, firstRoot & 0xFFu, decoder) != StatusOk) return StatusBadArgument;

    std::memcpy(base + 64, exp, 256);
    std::memcpy(base + 64 + 256, log, 256);
    // Chosen once and kept in the header, since later calls must run the prepared tables with the
    // same set.
    const zandi::KernelSet set = chooseKernelSet();
    zandi::stripePrepare(set, exp, log, P, p, k, base + L.encodeTables());
    zandi::stripePrepare(set, exp, log, H, p, n, base + L.checkTables());

    StripeHeader h{};
    h.identifier = 0;  // written last, below
    h.n = n;
    h.k = k;
    h.kernelSet = static_cast<uint32_t>(set);
    h.firstRoot = firstRoot & 0xFFu;
    // Widened to 64 bits so the slot is filled on 32-bit targets too.
    const uint64_t fieldAddress = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(field));
    std::memcpy(h.fieldSlot, &fieldAddress, sizeof fieldAddress);
    std::memcpy(base, &h, sizeof h);
    const uint32_t id = CtxIdStripe;
    std::memcpy(base, &id, sizeof id);
    return StatusOk;
}

}  // extern "C"
