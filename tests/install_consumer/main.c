/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/* A C program built against an installed zandi: the header's version is
 * the library's, and a codeword with one error is repaired. Prints the
 * version text on success; any other outcome exits nonzero. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zandi.h"

int main(void) {
    const LibVersion* v = zandiGetLibVersion();
    if (v->majorVersion != ZANDI_VERSION_MAJOR || v->minorVersion != ZANDI_VERSION_MINOR ||
        v->updateVersion != ZANDI_VERSION_UPDATE || v->buildNumber != ZANDI_VERSION_BUILD ||
        strcmp(v->versionText, ZANDI_VERSION_TEXT) != 0)
        return 1;

    const uint8_t x4x1[] = {1, 1, 0, 0, 1}; /* GF(16), x^4 + x + 1 */
    int32_t size = 0, work = 0;
    if (zansGFGetSize_8u(4, &size) != StatusOk) return 2;
    GFContext_8u* field = malloc((size_t)size);
    zansRSEncodeGetSize_8u(15, 11, &size);
    RSEncodeContext_8u* enc = malloc((size_t)size);
    zansRSDecodeGetSize_8u(15, 11, &size);
    RSDecodeContext_8u* dec = malloc((size_t)size);
    if (zansGFInit_8u(4, x4x1, field) != StatusOk || zansRSEncodeInit_8u(15, 11, field, 1, enc) != StatusOk ||
        zansRSDecodeInit_8u(15, 11, field, 1, dec) != StatusOk)
        return 3;
    zansRSDecodeBMGetBufferSize_8u(dec, &work);
    uint8_t* buffer = malloc((size_t)work);
    const uint8_t message[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    uint8_t codeword[15], sent[15];
    if (zansRSEncode_8u(message, codeword, enc, buffer) != StatusOk) return 4;
    memcpy(sent, codeword, sizeof sent);
    codeword[6] ^= 9;
    if (zansRSDecodeBM_8u(NULL, 0, codeword, dec, buffer) != StatusOk || memcmp(codeword, sent, 15) != 0) return 5;
    free(buffer);
    free(dec);
    free(enc);
    free(field);
    printf("zandi %s from C: ok\n", v->versionText);
    return 0;
}
