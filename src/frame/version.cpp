// SPDX-License-Identifier: Apache-2.0 OR MIT
// Version record: the numbers and the version text come from the generated
// version header, so the record, zandi.h and the library file names agree.
#include "frame/export.hpp"
#include "zandi_build.h"

namespace {

constexpr char kProcessorCode[] = ZANDI_PROCESSOR_CODE;
static_assert(sizeof kProcessorCode <= 4, "the processor code takes at most 3 letters");
// Letter i of the processor code, zero past its end.
constexpr char codeLetter(unsigned i) { return i < sizeof kProcessorCode ? kProcessorCode[i] : '\0'; }

constexpr LibVersion kLibVersion = {
    ZANDI_VERSION_MAJOR,
    ZANDI_VERSION_MINOR,
    ZANDI_VERSION_UPDATE,
    ZANDI_VERSION_BUILD,
    {codeLetter(0), codeLetter(1), codeLetter(2), codeLetter(3)},
    "zanDI AVX (" ZANDI_PROCESSOR_CODE ")",
    ZANDI_VERSION_TEXT,
    "Jan 15 2014",
};
}  // namespace

ZANDI_EXPORT const LibVersion* ZANDI_CALL zandiGetLibVersion(void) { return &kLibVersion; }
