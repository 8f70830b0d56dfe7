// SPDX-License-Identifier: Apache-2.0 OR MIT
// The ceiling of the AVX2 stripe kernel on this core: one step of its inner
// loop (4 output rows x 2 vectors of 32 bytes, one input column: 4 loads of
// split nibbles, 8 table broadcasts, 16 vpshufb, 16 vpxor) repeated from the
// first-level cache, with nothing else. The step's time gives the speed no
// shuffle kernel of that shape can pass, in MB/s of data for a code with
// `rows` parity rows (data bytes per step: 64 * 4 / rows), and the same
// step without its loads shows whether the loads or the shuffles bound it.
//
//   stripe_shuffle_floor [rows]     (default 32: the 223 + 32 code)
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

alignas(64) unsigned char scratch[4096];

#define ZANDI_ROW(t0, t1, a0, a1)                                                                      \
    "vbroadcasti128 " t0 "(%0), %%ymm8\n"                                                             \
    "vpshufb %%ymm12, %%ymm8, %%ymm10\n vpxor %%ymm10, " a0 ", " a0 "\n"                              \
    "vpshufb %%ymm13, %%ymm8, %%ymm11\n vpxor %%ymm11, " a1 ", " a1 "\n"                              \
    "vbroadcasti128 " t1 "(%0), %%ymm9\n"                                                             \
    "vpshufb %%ymm14, %%ymm9, %%ymm10\n vpxor %%ymm10, " a0 ", " a0 "\n"                              \
    "vpshufb %%ymm15, %%ymm9, %%ymm11\n vpxor %%ymm11, " a1 ", " a1 "\n"

#define ZANDI_ROW_NOLOAD(a0, a1)                                                                        \
    "vpshufb %%ymm12, %%ymm8, %%ymm10\n vpxor %%ymm10, " a0 ", " a0 "\n"                              \
    "vpshufb %%ymm13, %%ymm8, %%ymm11\n vpxor %%ymm11, " a1 ", " a1 "\n"                              \
    "vpshufb %%ymm14, %%ymm9, %%ymm10\n vpxor %%ymm10, " a0 ", " a0 "\n"                              \
    "vpshufb %%ymm15, %%ymm9, %%ymm11\n vpxor %%ymm11, " a1 ", " a1 "\n"

#if defined(__x86_64__)
__attribute__((target("avx2"))) void step(const unsigned char* p) {
    __asm__ volatile(
        "vmovdqu (%0), %%ymm12\n vmovdqu 32(%0), %%ymm13\n vmovdqu 512(%0), %%ymm14\n vmovdqu 544(%0), %%ymm15\n"
        ZANDI_ROW("1024", "1040", "%%ymm0", "%%ymm1") ZANDI_ROW("1536", "1552", "%%ymm2", "%%ymm3")
        ZANDI_ROW("2048", "2064", "%%ymm4", "%%ymm5") ZANDI_ROW("2560", "2576", "%%ymm6", "%%ymm7")
        :
        : "r"(p)
        : "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
          "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

__attribute__((target("avx2"))) void stepNoLoads(const unsigned char*) {
    __asm__ volatile(ZANDI_ROW_NOLOAD("%%ymm0", "%%ymm1") ZANDI_ROW_NOLOAD("%%ymm2", "%%ymm3")
                         ZANDI_ROW_NOLOAD("%%ymm4", "%%ymm5") ZANDI_ROW_NOLOAD("%%ymm6", "%%ymm7")
                     :
                     :
                     : "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                       "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

double nsPerStep(void (*f)(const unsigned char*)) {
    constexpr long kSteps = 50'000'000;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < kSteps; ++i) f(scratch);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        if (ns / kSteps < best) best = ns / kSteps;
    }
    return best;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(__x86_64__)
    const int rows = argc > 1 ? std::atoi(argv[1]) : 32;
    if (rows <= 0) return 1;
    const double full = nsPerStep(step), bare = nsPerStep(stepNoLoads);
    const double bytes = 64.0 * 4 / rows;
    std::printf("shuffle-floor step %.3f ns (without loads %.3f ns): at most %.0f MB/s with %d rows\n", full, bare,
                bytes / full * 1e3, rows);
    return 0;
#else
    (void)argc;
    (void)argv;
    std::printf("shuffle-floor: x86-64 only\n");
    return 0;
#endif
}
