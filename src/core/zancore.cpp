// SPDX-License-Identifier: Apache-2.0 OR MIT
// The core library: scratch memory and the processor query.
#include "zancore.h"

#include <cstdlib>

#include "core/cpu_features.hpp"

extern "C" ZANCORE_API void* ZANCORE_CALL zanMalloc(int32_t size) {
    if (size < 0) return nullptr;
    return std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
}

extern "C" ZANCORE_API void ZANCORE_CALL zanFree(void* block) { std::free(block); }

extern "C" ZANCORE_API uint32_t ZANCORE_CALL zanGetEnabledCpuFeatures(void) {
    return zandi::detectCpuFeatures();
}
