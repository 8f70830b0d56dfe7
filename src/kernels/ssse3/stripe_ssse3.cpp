// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe product on 128-bit vectors with byte shuffles (SSSE3): the
// nibble-table kernel of stripe_shuffle.hpp, 16 bytes per vector.
#include <tmmintrin.h>

#include "kernels/generic/stripe_driver.hpp"
#include "kernels/generic/stripe_sets.hpp"
#include "kernels/generic/stripe_shuffle.hpp"

namespace zandi::stripe {
namespace {

struct Ssse3Ops {
    using T = __m128i;
    static constexpr int kRows = 4, kChunks = 2;
    static constexpr size_t kBytes = 16;
    static T load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static T zero() { return _mm_setzero_si128(); }
    static T lowNibbles(T v) { return _mm_and_si128(v, _mm_set1_epi8(0x0f)); }
    static T highNibbles(T v) { return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0f)); }
    static T table(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static T shuffle(T t, T i) { return _mm_shuffle_epi8(t, i); }
    static T xor_(T a, T b) { return _mm_xor_si128(a, b); }
    static T pin(T v) { return v; }
};

using Kernel = ShuffleKernel<Ssse3Ops>;

}  // namespace

ZANDI_STRIPE_SET_ENTRIES(Ssse3, Kernel)

}  // namespace zandi::stripe
