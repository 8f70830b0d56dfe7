/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/* The public header as C99: a stripe encoded, damaged, corrected and
 * rebuilt through the C interface alone. Exits 0 on success. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zandi_stripe.h"

/* Takes one stripe of ten shards through encode, correct and rebuild, and compares it at the end
   with a copy saved after the encode. The field, context and plan are each sized by a call,
   allocated by the caller and initialised in place, and each is built from the one before it. */
#define N 10
#define K 7
#define LENGTH 1000

static int fail(const char* what) {
    fprintf(stderr, "stripe C test: %s\n", what);
    return 1;
}

int main(void) {
    /* Lowest degree first: poly[i] is the coefficient of x^i, so entries 0, 2, 3, 4 and 8 are set. */
    static const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; /* x^8 + x^4 + x^3 + x^2 + 1 */
    int32_t size = 0;
    uint8_t* shards[N];
    uint8_t* saved[N];
    int i, j;
    if (zansGFGetSize_8u(8, &size) != StatusOk) return fail("field size");
    GFContext_8u* field = (GFContext_8u*)malloc((size_t)size);
    if (zansGFInit_8u(8, poly, field) != StatusOk) return fail("field");
    if (zansStripeGetSize_8u(N, K, &size) != StatusOk) return fail("context size");
    StripeContext_8u* ctx = (StripeContext_8u*)malloc((size_t)size);
    if (zansStripeInit_8u(N, K, field, 1, ctx) != StatusOk) return fail("init");
    for (i = 0; i < N; ++i) {
        shards[i] = (uint8_t*)malloc(LENGTH);
        saved[i] = (uint8_t*)malloc(LENGTH);
        for (j = 0; j < LENGTH; ++j) shards[i][j] = (uint8_t)(i * 31 + j * 7);
    }
    if (zansStripeEncode_8u((const uint8_t* const*)shards, shards + K, LENGTH, ctx) != StatusOk) return fail("encode");
    /* Copied after the encode, so the final comparison covers the parity shards too. */
    for (i = 0; i < N; ++i) memcpy(saved[i], shards[i], LENGTH);

    int32_t workSize = 0;
    if (zansStripeGetBufferSize_8u(ctx, &workSize) != StatusOk) return fail("buffer size");
    uint8_t* work = (uint8_t*)malloc((size_t)workSize);
    /* Three parity shards with one spent on the erasure leave room for (3 - 1) / 2 = 1 unknown
       error, so this damage is exactly at the limit. */
    shards[2][500] ^= 0x40; /* one unknown error */
    memset(shards[8], 0, LENGTH); /* and one lost shard */
    {
        const int32_t erased[1] = {8};
        StripeFix fixes[4];
        uint64_t fixCount = 0, failed[4], failedCount = 0;
        if (zansStripeCorrect_8u(erased, 1, shards, LENGTH, fixes, 4, &fixCount, failed, 4, &failedCount, ctx,
                                 work) != StatusOk)
            return fail("correct");
        /* Only the unknown error is listed, not the bytes restored in erased shard 8; value is the
           XOR difference. */
        if (fixCount != 1 || fixes[0].column != 500 || fixes[0].shard != 2 || fixes[0].value != 0x40)
            return fail("correct report");
    }
    {
        /* Three losses equal N - K, the most this code can rebuild, mixing data shards 0 and 4
           with parity shard 9. */
        const int32_t lost[3] = {0, 4, 9};
        for (i = 0; i < 3; ++i) memset(shards[lost[i]], 0xFF, LENGTH);
        if (zansStripePlanGetSize_8u(N, K, 3, &size) != StatusOk) return fail("plan size");
        StripePlan_8u* plan = (StripePlan_8u*)malloc((size_t)size);
        if (zansStripePlanInit_8u(lost, 3, NULL, 0, ctx, plan) != StatusOk) return fail("plan");
        if (zansStripeRebuild_8u(shards, LENGTH, plan) != StatusOk) return fail("rebuild");
        free(plan);
    }
    for (i = 0; i < N; ++i)
        if (memcmp(saved[i], shards[i], LENGTH) != 0) return fail("stripe not restored");
    for (i = 0; i < N; ++i) {
        free(shards[i]);
        free(saved[i]);
    }
    free(work);
    free(ctx);
    free(field);
    return 0;
}
