// SPDX-License-Identifier: Apache-2.0 OR MIT
// Definition helpers for the exported entry points.
#pragma once

#include "zandi.h"

#define ZANDI_EXPORT extern "C" ZANDI_API

// Second name for an implementation: a symbol at the same address. 32-bit
// Windows names stdcall symbols name@bytes, so the alias names the target
// that way there (argBytes: 4 per parameter); nothrow repeats what the
// compiler infers for the target there, so the two declarations agree.
#if defined(_WIN32) && !defined(_WIN64)
#define ZANDI_EXPORT_ALIAS(decl, target, argBytes) \
    ZANDI_EXPORT decl __attribute__((nothrow, alias(#target "@" #argBytes)));
#else
#define ZANDI_EXPORT_ALIAS(decl, target, argBytes) ZANDI_EXPORT decl __attribute__((alias(#target)));
#endif

namespace zandi {
// Element arguments use only their low 8 bits.
inline uint8_t low8(uint32_t v) { return static_cast<uint8_t>(v & 0xFFu); }
}  // namespace zandi
