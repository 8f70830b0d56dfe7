// Definition helpers for the exported entry points.
#pragma once

#include "zandi.h"

#define ZANDI_EXPORT extern "C" ZANDI_API

// Second name for an implementation. On ELF targets the alias is a symbol of
// its own; on Windows the module-definition file maps both names to one
// entry, so nothing is emitted here.
#if defined(_WIN32)
#define ZANDI_EXPORT_ALIAS(decl, target)
#else
#define ZANDI_EXPORT_ALIAS(decl, target) ZANDI_EXPORT decl __attribute__((alias(#target)));
#endif

namespace zandi {
// Element arguments use only their low 8 bits.
inline uint8_t low8(uint32_t v) { return static_cast<uint8_t>(v & 0xFFu); }
}  // namespace zandi
