/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/* A fixed workload for counting instructions per call under an emulator:
 * encodes or decodes one word of RS(n, k) over 0x11D (first root 1)
 * `repeats` times through the public interface. Two runs with different
 * repeat counts differ only by the calls themselves (and one 255-byte copy
 * per decode, which restores the received word), so their difference
 * divided by the difference of the counts is the cost of one call.
 *   kernel_workload encode N K REPEATS
 *   kernel_workload bm|ee N K ERRORS ERASURES REPEATS
 * Exits non-zero when a decode does not give the sent codeword back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zandi.h"

static uint32_t state = 0x2545F491u;

static uint32_t next(void) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

static int usage(void) {
    fprintf(stderr, "usage: kernel_workload encode N K REPEATS | bm|ee N K ERRORS ERASURES REPEATS\n");
    return 2;
}

int main(int argc, char** argv) {
    static const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; /* x^8 + x^4 + x^3 + x^2 + 1 */
    static uint8_t field[540], encoder[512], decoder[4096], work[4096];
    uint8_t message[255], codeword[255], received[255], word[255];
    int32_t erasures[255];
    const int encode = argc == 5 && strcmp(argv[1], "encode") == 0;
    const int bm = argc == 7 && strcmp(argv[1], "bm") == 0;
    const int ee = argc == 7 && strcmp(argv[1], "ee") == 0;
    if (!encode && !bm && !ee) return usage();
    const int32_t n = atoi(argv[2]), k = atoi(argv[3]);
    const int32_t errors = encode ? 0 : atoi(argv[4]), erasureCount = encode ? 0 : atoi(argv[5]);
    const long repeats = atol(argv[encode ? 4 : 6]);
    if (n != 255 || k < 1 || k >= n || errors < 0 || erasureCount < 0 || errors + erasureCount > n) return usage();

    if (zansGFInit_8u(8, poly, (GFContext_8u*)field) != StatusOk) return 3;
    const GFContext_8u* f = (const GFContext_8u*)field;
    if (zansRSEncodeInit_8u(n, k, f, 1, (RSEncodeContext_8u*)encoder) != StatusOk) return 3;
    for (int32_t i = 0; i < k; ++i) message[i] = (uint8_t)next();
    if (zansRSEncode_8u(message, codeword, (RSEncodeContext_8u*)encoder, work) != StatusOk) return 3;
    if (encode) {
        for (long r = 0; r < repeats; ++r) zansRSEncode_8u(message, word, (RSEncodeContext_8u*)encoder, work);
        return 0;
    }

    /* Errors and erasures at distinct positions, chosen by a fixed
     * generator: the first `errors` of a shuffle take nonzero error
     * values, the next `erasureCount` are listed (and changed too). */
    int32_t order[255];
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    for (int32_t i = n - 1; i > 0; --i) {
        const int32_t j = (int32_t)(next() % (uint32_t)(i + 1));
        const int32_t t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    memcpy(received, codeword, sizeof received);
    for (int32_t i = 0; i < errors + erasureCount; ++i) {
        received[order[i]] ^= (uint8_t)(1 + next() % 255);
        if (i >= errors) erasures[i - errors] = order[i];
    }
    if (zansRSDecodeInit_8u(n, k, f, 1, (RSDecodeContext_8u*)decoder) != StatusOk) return 3;
    const RSDecodeContext_8u* d = (const RSDecodeContext_8u*)decoder;
    const int32_t* list = erasureCount > 0 ? erasures : NULL;
    for (long r = 0; r < repeats; ++r) {
        memcpy(word, received, sizeof word);
        const Status s = bm ? zansRSDecodeBM_8u(list, erasureCount, word, d, work)
                            : zansRSDecodeEE_8u(list, erasureCount, word, d, work);
        if (r == 0 && (s != StatusOk || memcmp(word, codeword, (size_t)n) != 0)) {
            fprintf(stderr, "kernel_workload: the decode did not give the codeword back (status %d)\n", (int)s);
            return 1;
        }
    }
    return 0;
}
