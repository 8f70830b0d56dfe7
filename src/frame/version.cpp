// Version record.
#include "frame/export.hpp"

namespace {
constexpr LibVersion kLibVersion = {
    8, 1, 0, 41664, {'r', '7', '\0', '\0'}, "zanDI AVX (r7)", "8.1.0 (r41664)", "Jan 15 2014",
};
}  // namespace

ZANDI_EXPORT const LibVersion* ZANDI_CALL zandiGetLibVersion(void) { return &kLibVersion; }
