// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe product in portable code, the reference twin of every set:
// eight bytes at a time in a 64-bit word. For each input word the eight
// multiples x * 2^b (b = 0..7) are made once by shifts, and each output
// takes the XOR of those that the bits of its coefficient select, so one
// coefficient costs eight ANDs and eight XORs per word for any field.
#include <cstring>

#include "kernels/generic/stripe_driver.hpp"
#include "kernels/generic/stripe_sets.hpp"

namespace zandi::stripe {
namespace {

constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Each byte of v times x, reduced by `reduce` (x^8 in the field).
inline uint64_t timesX(uint64_t v, uint64_t reduce) {
    return ((v & kLow7) << 1) ^ (((v & kHigh) >> 7) * reduce);
}

struct ScalarKernel {
    static constexpr size_t kStride = kWordStride;
    static constexpr size_t kVec = 8;
    static constexpr bool kCanStream = false;
    static constexpr size_t kSpanWords = 32;

    static void run(const uint8_t* t, size_t pitch, int32_t rows, int32_t cols, const uint8_t* const* in,
                    uint8_t* const* out, size_t pos, size_t n, bool accumulate, Writes /*writes*/, size_t /*ahead*/) {
        const uint64_t reduce = t[1];
        uint64_t multiples[8][kSpanWords];
        for (size_t p = pos; p < pos + n; p += kSpanWords * 8) {
            const size_t words = lesser(kSpanWords, (pos + n - p) / 8);
            if (!accumulate)
                for (int32_t r = 0; r < rows; ++r) std::memset(out[r] + p, 0, words * 8);
            for (int32_t c = 0; c < cols; ++c) {
                for (size_t w = 0; w < words; ++w) {
                    uint64_t v = load64(in[c] + p + 8 * w);
                    for (int b = 0; b < 8; ++b) {
                        multiples[b][w] = v;
                        v = timesX(v, reduce);
                    }
                }
                for (int32_t r = 0; r < rows; ++r) {
                    const unsigned coeff = t[size_t(r) * pitch + size_t(c) * kStride];
                    if (coeff == 0) continue;
                    uint64_t mask[8];
                    for (int b = 0; b < 8; ++b) mask[b] = 0 - uint64_t((coeff >> b) & 1u);
                    uint8_t* o = out[r] + p;
                    for (size_t w = 0; w < words; ++w) {
                        uint64_t s = load64(o + 8 * w);
                        for (int b = 0; b < 8; ++b) s ^= multiples[b][w] & mask[b];
                        store64(o + 8 * w, s);
                    }
                }
            }
        }
    }
    static void fence() {}
};

}  // namespace

ZANDI_STRIPE_SET_ENTRIES(Scalar, ScalarKernel)

}  // namespace zandi::stripe
