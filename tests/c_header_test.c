/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/* The public header compiles as C99 and the library links from C. */
#include <stdio.h>
#include <string.h>

#include "zandi.h"

int main(void) {
    const LibVersion* v = zandiGetLibVersion();
    int32_t size = 0;
    if (v == NULL || v->majorVersion != ZANDI_VERSION_MAJOR || strcmp(v->versionText, ZANDI_VERSION_TEXT) != 0)
        return 1;
    if (zansGFGetSize_8u(8, &size) != StatusOk || size != 540) return 2;
    printf("c header test: ok\n");
    return 0;
}
