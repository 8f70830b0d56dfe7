// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe product on 64-bit ARM's Advanced SIMD registers: the
// nibble-table kernel of stripe_shuffle.hpp with 16-byte table lookups
// (tbl), 16 bytes per vector.
#include <arm_neon.h>

#include "kernels/generic/stripe_driver.hpp"
#include "kernels/generic/stripe_sets.hpp"
#include "kernels/generic/stripe_shuffle.hpp"

namespace zandi::stripe {
namespace {

struct NeonOps {
    using T = uint8x16_t;
    static constexpr int kRows = 8, kChunks = 2;
    static constexpr size_t kBytes = 16;
    static T load(const uint8_t* p) { return vld1q_u8(p); }
    static void store(uint8_t* p, T v) { vst1q_u8(p, v); }
    static T zero() { return vdupq_n_u8(0); }
    static T lowNibbles(T v) { return vandq_u8(v, vdupq_n_u8(0x0f)); }
    static T highNibbles(T v) { return vshrq_n_u8(v, 4); }
    static T table(const uint8_t* p) { return vld1q_u8(p); }
    static T shuffle(T t, T i) { return vqtbl1q_u8(t, i); }
    static T xor_(T a, T b) { return veorq_u8(a, b); }
    static T pin(T v) { return v; }
};

using Kernel = ShuffleKernel<NeonOps>;

}  // namespace

ZANDI_STRIPE_SET_ENTRIES(Neon, Kernel)

}  // namespace zandi::stripe
