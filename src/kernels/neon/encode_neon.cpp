// SPDX-License-Identifier: Apache-2.0 OR MIT
// The encoder's parity kernel on NEON registers: the vector kernel written
// once for every 16-byte set, over the register operations below. NEON is
// part of the aarch64 baseline, so no function needs a target attribute.
#include "kernels/encode_kernels.hpp"
#include "kernels/kernel_inline.hpp"

#if defined(ZANDI_HAVE_NEON)
#include <arm_neon.h>

#include <cstring>
#include <utility>

#define ZANDI_VECTOR_TARGET

namespace zandi {
namespace encode_neon {
namespace {

using V = uint8x16_t;
constexpr int kLanes = 16;

ZANDI_KERNEL_INLINE V vzero() { return vdupq_n_u8(0); }
ZANDI_KERNEL_INLINE V vload(const uint8_t* p) { return vld1q_u8(p); }
ZANDI_KERNEL_INLINE void vstore(uint8_t* p, V v) { vst1q_u8(p, v); }
ZANDI_KERNEL_INLINE V vxor(V a, V b) { return veorq_u8(a, b); }
ZANDI_KERNEL_INLINE V vand(V a, V b) { return vandq_u8(a, b); }
ZANDI_KERNEL_INLINE V vadd8(V a, V b) { return vaddq_u8(a, b); }
ZANDI_KERNEL_INLINE V vcmpeq8(V a, V b) { return vceqq_u8(a, b); }
ZANDI_KERNEL_INLINE V vset1(uint8_t b) { return vdupq_n_u8(b); }

// The lanes of cur moved up by S, the S lanes below from the top of prev.
template <int S>
ZANDI_KERNEL_INLINE V shiftChunk(V cur, V prev) {
    return vextq_u8(prev, cur, 16 - S);
}
// The lanes of cur moved up by S, zeros below.
template <int S>
ZANDI_KERNEL_INLINE V shiftFirst(V cur) {
    return vextq_u8(vdupq_n_u8(0), cur, 16 - S);
}
// Lanes 8 .. 15, lane 15 in the highest byte.
ZANDI_KERNEL_INLINE uint64_t topEight(V last) {
    return vgetq_lane_u64(vreinterpretq_u64_u8(last), 1);
}

#include "kernels/generic/encode_vector.inl"

}  // namespace
}  // namespace encode_neon

void encodeRemainderNeon(const EncodeJob& job, uint8_t* remainder) {
    encode_neon::dispatchChunks(job, remainder, std::make_integer_sequence<int, 16>());
}

}  // namespace zandi
#endif
