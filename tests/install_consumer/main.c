#include <stdio.h>

#include "zandi.h"

int main(void) {
    int32_t size = 0;
    if (zansGFGetSize_8u(8, &size) != StatusOk || size != 540) return 1;
    printf("%s %s\n", zandiGetLibVersion()->libraryName, zandiGetLibVersion()->versionText);
    return 0;
}
