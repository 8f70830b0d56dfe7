/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/* Every public C header from the source tree; the version macros agree
 * with the version record of the library built from the same tree. */
#include <stdio.h>
#include <string.h>

#include "zancore.h"
#include "zandi.h"
#include "zandi_version.h"

#if ZANDI_VERSION_NUMBER != ZANDI_VERSION_MAJOR * 10000 + ZANDI_VERSION_MINOR * 100 + ZANDI_VERSION_UPDATE
#error "ZANDI_VERSION_NUMBER does not match its parts"
#endif

int main(void) {
    const LibVersion* v = zandiGetLibVersion();
    char numbers[32];
    snprintf(numbers, sizeof numbers, "%d.%d.%d", ZANDI_VERSION_MAJOR, ZANDI_VERSION_MINOR, ZANDI_VERSION_UPDATE);
    if (v->majorVersion != ZANDI_VERSION_MAJOR || v->minorVersion != ZANDI_VERSION_MINOR ||
        v->updateVersion != ZANDI_VERSION_UPDATE || v->buildNumber != ZANDI_VERSION_BUILD ||
        strcmp(v->versionText, ZANDI_VERSION_TEXT) != 0 || strcmp(numbers, ZANDI_VERSION_STRING) != 0) {
        printf("header %s, library %s\n", ZANDI_VERSION_TEXT, v->versionText);
        return 1;
    }
    printf(": %s\n", ZANDI_VERSION_TEXT);
    return 0;
}
