// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernel sets: one per instruction-set level, the scalar set the
// reference twin of all. A context records the set it was initialised with,
// chosen once at Init from one reading of the processor's features and the
// user's cap; nothing here keeps state.
#pragma once

#include <cstdint>

namespace zandi {

// Avx512 is the 512-bit set with GFNI (the stripe codec's widest); Neon is
// 64-bit ARM's Advanced SIMD. Within a processor family the sets are
// ordered by the instructions they need, each needing all that the ones
// below it need: Scalar < Ssse3 < Avx2 < Gfni < Avx512 on x86, Scalar <
// Neon on ARM. A kernel family that lacks a set uses the next lower one of
// the same family.
enum class KernelSet : uint32_t { Scalar = 0, Ssse3 = 1, Avx2 = 2, Gfni = 3, Avx512 = 4, Neon = 5 };

constexpr uint32_t kKernelSetCount = 6;

// "Scalar", "Ssse3", "Avx2", "Gfni", "Avx512", "Neon" (for reports and
// test names); "Scalar" for a value outside the enum.
constexpr const char* kernelSetName(KernelSet set) {
    switch (set) {
    case KernelSet::Ssse3: return "Ssse3";
    case KernelSet::Avx2: return "Avx2";
    case KernelSet::Gfni: return "Gfni";
    case KernelSet::Avx512: return "Avx512";
    case KernelSet::Neon: return "Neon";
    default: return "Scalar";
    }
}

// True when `features` (the Zan* bits of zancore.h, as
// zanGetEnabledCpuFeatures reports them) include everything `set` needs:
// always for Scalar, never for a value outside the enum.
bool kernelSetRuns(KernelSet set, uint32_t features);

// The highest set that `features` allow among those of
// highestImplemented's family from highestImplemented down; Scalar when
// none does. A kernel family passes the highest set this build of it has
// (Scalar where it has no vector sets).
KernelSet bestKernelSet(uint32_t features, KernelSet highestImplemented);

// `set` lowered to `cap`: Scalar for a Scalar cap, the lower of the two for
// a cap of set's own processor family, and `set` unchanged for a cap of
// another family. A cap never raises a set.
KernelSet capKernelSet(KernelSet set, KernelSet cap);

// The set that `name` names, in any letter case ("scalar", "ssse3",
// "avx2", "gfni", "avx512", "neon"): true and *set written; false for null
// or any other text, *set untouched.
bool kernelSetFromName(const char* name, KernelSet* set);

// The environment variable whose value, when it names a set, caps the set
// that a context chooses at Init.
inline constexpr char kKernelCapVariable[] = "ZANDI_KERNELS";

// What Init calls: bestKernelSet(features, highestImplemented), lowered to
// the cap that ZANDI_KERNELS names, read on this call; an unset variable
// or an unknown value leaves the choice as it is.
KernelSet chooseKernelSet(uint32_t features, KernelSet highestImplemented);

}  // namespace zandi
