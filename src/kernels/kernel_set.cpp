// SPDX-License-Identifier: Apache-2.0 OR MIT
// The one choice of a kernel set, shared by every kernel family (decoder,
// encoder, stripe codec).
#include "kernels/kernel_set.hpp"

#include <cstdlib>

#include "zancore.h"

namespace zandi {

namespace {

// Processor families: a set is ranked only against sets of its own family
// and Scalar, which belongs to all.
enum class Family { Any, X86, Arm };

constexpr Family familyOf(KernelSet set) {
    switch (set) {
    case KernelSet::Ssse3:
    case KernelSet::Avx2:
    case KernelSet::Gfni:
    case KernelSet::Avx512: return Family::X86;
    case KernelSet::Neon: return Family::Arm;
    default: return Family::Any;
    }
}

// Position within the family (Scalar 0); the x86 sets' values are their
// positions.
constexpr uint32_t rankOf(KernelSet set) {
    return set == KernelSet::Neon ? 1u : static_cast<uint32_t>(set);
}

constexpr bool isKernelSet(KernelSet set) {
    return static_cast<uint32_t>(set) < kKernelSetCount;
}

// Each x86 set needs its own instructions and those of every set below it.
constexpr uint32_t kSsse3Needs = ZanCpuSSSE3;
constexpr uint32_t kAvx2Needs = kSsse3Needs | ZanCpuAVX2;
constexpr uint32_t kGfniNeeds = kAvx2Needs | ZanCpuGFNI;
constexpr uint32_t kAvx512Needs = kGfniNeeds | ZanCpuAVX512;

constexpr uint32_t needsOf(KernelSet set) {
    switch (set) {
    case KernelSet::Ssse3: return kSsse3Needs;
    case KernelSet::Avx2: return kAvx2Needs;
    case KernelSet::Gfni: return kGfniNeeds;
    case KernelSet::Avx512: return kAvx512Needs;
    case KernelSet::Neon: return ZanCpuNEON;
    default: return 0;
    }
}

constexpr char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNameIgnoringCase(const char* text, const char* name) {
    for (; *text != '\0' && *name != '\0'; ++text, ++name)
        if (lowerCase(*text) != lowerCase(*name)) return false;
    return *text == '\0' && *name == '\0';
}

}  // namespace

bool kernelSetRuns(KernelSet set, uint32_t features) {
    if (!isKernelSet(set)) return false;
    const uint32_t needs = needsOf(set);
    return (features & needs) == needs;
}

KernelSet bestKernelSet(uint32_t features, KernelSet highestImplemented) {
    if (!isKernelSet(highestImplemented)) return KernelSet::Scalar;
    if (familyOf(highestImplemented) == Family::Arm)
        return kernelSetRuns(KernelSet::Neon, features) ? KernelSet::Neon : KernelSet::Scalar;
    for (uint32_t v = static_cast<uint32_t>(highestImplemented); v > 0; --v)
        if (kernelSetRuns(static_cast<KernelSet>(v), features)) return static_cast<KernelSet>(v);
    return KernelSet::Scalar;
}

KernelSet capKernelSet(KernelSet set, KernelSet cap) {
    if (!isKernelSet(cap)) return set;
    if (cap == KernelSet::Scalar) return KernelSet::Scalar;
    if (familyOf(cap) != familyOf(set)) return set;
    return rankOf(cap) < rankOf(set) ? cap : set;
}

bool kernelSetFromName(const char* name, KernelSet* set) {
    if (name == nullptr) return false;
    for (uint32_t v = 0; v < kKernelSetCount; ++v) {
        const KernelSet candidate = static_cast<KernelSet>(v);
        if (sameNameIgnoringCase(name, kernelSetName(candidate))) {
            *set = candidate;
            return true;
        }
    }
    return false;
}

KernelSet chooseKernelSet(uint32_t features, KernelSet highestImplemented) {
    const KernelSet best = bestKernelSet(features, highestImplemented);
    KernelSet cap;
    if (!kernelSetFromName(std::getenv(kKernelCapVariable), &cap)) return best;
    return capKernelSet(best, cap);
}

}  // namespace zandi
