// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "core/cpu_features.hpp"

#include "zancore.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zandi {

uint32_t detectCpuFeatures() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d) == 0) return 0;
    const unsigned maxLeaf = a;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return 0;
    uint32_t features = 0;
    if (d & (1u << 26)) features |= ZanCpuSSE2;
    if (c & (1u << 9)) features |= ZanCpuSSSE3;
    if (c & (1u << 19)) features |= ZanCpuSSE41;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    if (osxsave && avx) {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        if ((lo & 6u) == 6u) {
            features |= ZanCpuAVX;
            if (maxLeaf >= 7) {
                __cpuid_count(7, 0, a, b, c, d);
                if (b & (1u << 5)) features |= ZanCpuAVX2;
                // The byte affine transform; its VEX forms use the AVX state
                // checked above.
                if (c & (1u << 8)) features |= ZanCpuGFNI;
                // AVX-512 F (b16), BW (b30) and VL (b31), usable only when the
                // OS saves the opmask and upper register state too.
                const unsigned avx512 = (1u << 16) | (1u << 30) | (1u << 31);
                if ((b & avx512) == avx512 && (lo & 0xE0u) == 0xE0u) features |= ZanCpuAVX512;
            }
        }
    }
    return features;
#elif defined(__aarch64__)
    return ZanCpuNEON;
#else
    return 0;
#endif
}

}  // namespace zandi
