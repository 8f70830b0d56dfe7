// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe product on 256-bit vectors with byte shuffles (AVX2): the
// nibble-table kernel of stripe_shuffle.hpp, 32 bytes per vector.
#include <immintrin.h>

#include "kernels/generic/stripe_driver.hpp"
#include "kernels/generic/stripe_sets.hpp"
#include "kernels/generic/stripe_shuffle.hpp"

namespace zandi::stripe {
namespace {

// Supplies the 32-byte load, store, nibble-split, lookup and xor steps that ShuffleKernel is
// instantiated with.
struct Avx2Ops {
    using T = __m256i;
    static constexpr int kRows = 4, kChunks = 2;
    static constexpr size_t kBytes = 32;
    static T load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static T zero() { return _mm256_setzero_si256(); }
    static T lowNibbles(T v) { return _mm256_and_si256(v, _mm256_set1_epi8(0x0f)); }
    // AVX2 has no byte shift, so 16-bit lanes are shifted and the mask drops bits that cross
    // bytes: 0xAB12 becomes 0x0AB1, then 0x0A01.
    static T highNibbles(T v) { return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0f)); }
    // Both halves get the same 16 bytes because shuffle looks up only within its own 128-bit half.
    static T table(const uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static T shuffle(T t, T i) { return _mm256_shuffle_epi8(t, i); }
    static T xor_(T a, T b) { return _mm256_xor_si256(a, b); }
    // The empty asm emits no instruction but counts as changing v, so the compiler cannot regroup
    // xors across it.
    static T pin(T v) {
        __asm__("" : "+x"(v));
        return v;
    }
};

using Kernel = ShuffleKernel<Avx2Ops>;

}  // namespace

ZANDI_STRIPE_SET_ENTRIES(Avx2, Kernel)

}  // namespace zandi::stripe
