/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/* The C interface at work: a field, an RS(255,223) code, an encoded message,
 * damage (errors and one erasure), and both decoders repairing it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zandi.h"

static int check(Status s, const char* what) {
    if (s != StatusOk) {
        fprintf(stderr, "%s: status %d\n", what, (int)s);
        exit(1);
    }
    return 0;
}

int main(void) {
    const uint8_t p[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1}; /* x^8 + x^4 + x^3 + x^2 + 1 */
    int32_t fieldSize, encSize, decSize, encBuf, bmBuf, eeBuf;
    check(zansGFGetSize_8u(8, &fieldSize), "field size");
    GFContext_8u* gf = malloc((size_t)fieldSize);
    check(zansGFInit_8u(8, p, gf), "field init");

    check(zansRSEncodeGetSize_8u(255, 223, &encSize), "encoder size");
    check(zansRSDecodeGetSize_8u(255, 223, &decSize), "decoder size");
    RSEncodeContext_8u* enc = malloc((size_t)encSize);
    RSDecodeContext_8u* dec = malloc((size_t)decSize);
    /* The first root is an element: 1 is alpha^0 (libfec's fcr = 0). */
    check(zansRSEncodeInit_8u(255, 223, gf, 1, enc), "encoder init");
    check(zansRSDecodeInit_8u(255, 223, gf, 1, dec), "decoder init");
    check(zansRSEncodeGetBufferSize_8u(enc, &encBuf), "encoder buffer");
    check(zansRSDecodeBMGetBufferSize_8u(dec, &bmBuf), "BM buffer");
    check(zansRSDecodeEEGetBufferSize_8u(dec, &eeBuf), "EE buffer");
    printf("field %d bytes, encoder %d, decoder %d; work buffers %d, %d, %d\n", (int)fieldSize,
           (int)encSize, (int)decSize, (int)encBuf, (int)bmBuf, (int)eeBuf);

    int32_t largest = encBuf;
    if (bmBuf > largest) largest = bmBuf;
    if (eeBuf > largest) largest = eeBuf;
    uint8_t* work = malloc((size_t)largest);
    uint8_t message[223], codeword[255], received[255];
    for (int i = 0; i < 223; ++i) message[i] = (uint8_t)(i * 7 + 3);
    check(zansRSEncode_8u(message, codeword, enc, work), "encode");

    for (int solver = 0; solver < 2; ++solver) {
        memcpy(received, codeword, sizeof received);
        for (int i = 0; i < 15; ++i) received[i * 16] ^= 0x5A; /* 15 errors */
        const int32_t erased[1] = {100};                      /* and one known-bad position */
        received[100] = 0;
        Status s = solver == 0 ? zansRSDecodeBM_8u(erased, 1, received, dec, work)
                               : zansRSDecodeEE_8u(erased, 1, received, dec, work);
        printf("%s: 15 errors + 1 erasure -> status %d, %s\n", solver == 0 ? "Berlekamp-Massey" : "Euclid",
               (int)s, memcmp(received, codeword, sizeof received) == 0 ? "restored" : "NOT restored");
        if (s != StatusOk || memcmp(received, codeword, sizeof received) != 0) return 1;
    }

    /* Far beyond the capacity: a failure leaves the word exactly as it was. */
    memcpy(received, codeword, sizeof received);
    for (int i = 0; i < 40; ++i) received[i * 6] ^= (uint8_t)(i + 1);
    uint8_t before[255];
    memcpy(before, received, sizeof before);
    Status s = zansRSDecodeBM_8u(NULL, 0, received, dec, work);
    printf("40 errors -> status %d (%s), word %s\n", (int)s,
           s == StatusDecodeFailure ? "decode failure" : "another codeword",
           memcmp(received, before, sizeof received) == 0 ? "untouched" : "changed");
    free(work);
    free(dec);
    free(enc);
    free(gf);
    return 0;
}
