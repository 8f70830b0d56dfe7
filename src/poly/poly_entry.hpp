// SPDX-License-Identifier: Apache-2.0 OR MIT
// Entry helpers shared by the exported polynomial functions: the record
// behind an opaque context and the identifier test.
#pragma once

#include <cstdint>

#include "frame/records.hpp"
#include "zandi.h"

namespace zandi {

inline PolyRecord* recordOf(PolyGFContext_8u* p) { return reinterpret_cast<PolyRecord*>(p); }
inline const PolyRecord* recordOf(const PolyGFContext_8u* p) {
    return reinterpret_cast<const PolyRecord*>(p);
}

inline bool isPolyContext(const void* p) {
    return readIdentifier(p) == static_cast<uint32_t>(CtxIdPolyGF);
}

// Largest maximum degree whose record size, maxDegree + 21, fits in 32 bits.
constexpr int32_t kMaxPolyDegree = INT32_MAX - kPolyHeaderSize - 1;

}  // namespace zandi
