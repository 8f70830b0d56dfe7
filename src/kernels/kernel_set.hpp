// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernel sets: one per instruction-set level, the scalar set the
// reference twin of all. A context records the set it was initialised with.
#pragma once

#include <cstdint>

namespace zandi {

// Avx512 is the 512-bit set with GFNI (the stripe codec's widest); Neon is
// 64-bit ARM's Advanced SIMD. Sets a kernel family does not have fall back
// to the next lower set of the same processor family.
enum class KernelSet : uint32_t { Scalar = 0, Ssse3 = 1, Avx2 = 2, Gfni = 3, Avx512 = 4, Neon = 5 };

}  // namespace zandi
