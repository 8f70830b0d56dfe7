// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "test_core.h"

#include <atomic>
#include <cstdlib>

#include "core/cpu_features.hpp"
#include "zancore.h"

namespace {
std::atomic<int32_t> gLive{0};
std::atomic<int32_t> gCount{0};
std::atomic<int32_t> gFailAt{0};
std::atomic<bool> gRestrict{false};
std::atomic<uint32_t> gMask{0};
}  // namespace

void zanTestFailAllocation(int32_t nth) {
    gFailAt = nth <= 0 ? 0 : gCount.load() + nth;
}
int32_t zanTestLiveBlocks() { return gLive.load(); }
int32_t zanTestAllocations() { return gCount.load(); }
void zanTestReset() {
    gCount = 0;
    gFailAt = 0;
}
void zanTestSetCpuFeatures(bool limit, uint32_t mask) {
    gMask = mask;
    gRestrict = limit;
}
uint32_t zanTestRealCpuFeatures() { return zandi::detectCpuFeatures(); }

extern "C" ZANCORE_API void* ZANCORE_CALL zanMalloc(int32_t size) {
    const int32_t number = ++gCount;
    if (size < 0) return nullptr;
    if (gFailAt.load() != 0 && number == gFailAt.load()) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
    if (block != nullptr) ++gLive;
    return block;
}

extern "C" ZANCORE_API void ZANCORE_CALL zanFree(void* block) {
    if (block == nullptr) return;
    --gLive;
    std::free(block);
}

extern "C" ZANCORE_API uint32_t ZANCORE_CALL zanGetEnabledCpuFeatures(void) {
    return gRestrict.load() ? (gMask.load() & zandi::detectCpuFeatures()) : zandi::detectCpuFeatures();
}
