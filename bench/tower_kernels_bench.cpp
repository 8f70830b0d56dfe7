// SPDX-License-Identifier: Apache-2.0 OR MIT
// The decoder's stage kernels one at a time, for every vector set this
// processor runs: syndromes (16 and 32 points), the Chien search's values
// (locators of degree 8, 16 and 64), Forney's paired evaluation and the plain
// evaluations. Rows report ns per kernel call on fixed random inputs over
// 0x11D's tower images (first root 1), the inputs a decoder would pass.
//
//   zandi_tower_kernels_bench    (Google Benchmark flags apply)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels/tower_kernels.hpp"
#include "tower/known_fields.hpp"
#include "zancore.h"

namespace {

using zandi::KernelSet;
using zandi::TowerKernels;

// Inputs shared by all rows, aligned as the kernels require.
struct alignas(32) Inputs {
    // Each array's size is a multiple of 32 bytes, so with the struct aligned to 32 every array
    // also starts on a 32-byte boundary. A member of another size would shift the ones after it.
    uint8_t received[256];
    uint8_t roots[256];        // theta_j = beta^(j + 1)
    uint8_t blockPowers[256];  // theta_j^16
    uint8_t expandedRoots[1024];
    uint8_t expandedPowers[1024];  // beta^i, i = 0 .. 255
    uint8_t points[32];            // Forney's points
    uint8_t expandedPoints[128];
    uint8_t coeffs[2][256];
    const uint8_t* towerExp;

    Inputs() {
        const zandi::KnownField& field = *zandi::knownFieldAt(zandi::findKnownField(0x11D));
        // A borrowed pointer into the known field's table, not a copy; chienRow hands it to the
        // kernel directly.
        towerExp = field.towerExp;
        // The fixed seed yields the same bytes on each run, so timings stay comparable between
        // runs and kernel sets.
        std::mt19937 rng(7001);
        for (auto& b : received) b = static_cast<uint8_t>(rng());
        for (int32_t j = 0; j < 256; ++j) {
            // Exponents wrap at 255, the number of nonzero field elements: j = 254 gives exponent
            // 0, and j = 255 gives 1, the same root as j = 0.
            roots[j] = towerExp[(j + 1) % 255];
            // For j = 15 the exponent is 16 * 16 = 256, which wraps to 1.
            blockPowers[j] = towerExp[(16 * (j + 1)) % 255];
        }
        for (auto& b : points) b = towerExp[rng() % 255];
        for (auto& c : coeffs)
            for (auto& b : c) b = static_cast<uint8_t>(rng());
        // The table is reached through a plain byte pointer that promises no alignment, so it is
        // copied to an aligned buffer before expand reads it. The output takes four bytes per
        // input byte: 256 become 1024, 32 become 128.
        alignas(16) uint8_t staged[256];
        std::memcpy(staged, towerExp, 256);
        zandi::kScalarKernels.expand(expandedPowers, staged, 256);
        zandi::kScalarKernels.expand(expandedRoots, roots, 256);
        std::memcpy(staged, points, 32);
        zandi::kScalarKernels.expand(expandedPoints, staged, 32);
    }
};

// Built once, on the first call. The rows call this before their timed loop, so the set-up is not
// measured.
Inputs& inputs() {
    static Inputs in;
    return in;
}

void syndromesRow(benchmark::State& state, const TowerKernels& k, int32_t count) {
    Inputs& in = inputs();
    alignas(16) uint8_t out[256];
    for (auto _ : state) {
        k.syndromes(out, in.received, in.blockPowers, in.expandedRoots, count);
        // Together these two calls make the compiler treat the output as read, so the kernel's
        // stores cannot be dropped as dead.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void chienRow(benchmark::State& state, const TowerKernels& k, int32_t degree) {
    Inputs& in = inputs();
    alignas(16) uint8_t out[256];
    for (auto _ : state) {
        k.chien(out, in.coeffs[0], degree, in.towerExp, in.expandedPowers);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void evalPairRow(benchmark::State& state, const TowerKernels& k, int32_t count) {
    Inputs& in = inputs();
    alignas(16) uint8_t outP[16], outQ[16];
    for (auto _ : state) {
        // Both polynomials get the same length but different coefficients, and one call fills 16
        // values for each.
        k.evalPair(outP, in.coeffs[0], count, outQ, in.coeffs[1], count, in.expandedPoints);
        benchmark::DoNotOptimize(outP);
        benchmark::DoNotOptimize(outQ);
        benchmark::ClobberMemory();
    }
}

void evalRow(benchmark::State& state, const TowerKernels& k, int32_t points, int32_t count) {
    Inputs& in = inputs();
    // Sized for the wider kernel, since any points value other than 16 goes to eval32.
    alignas(16) uint8_t out[32];
    for (auto _ : state) {
        if (points == 16)
            k.eval16(out, in.coeffs[0], count, in.expandedPoints);
        else
            k.eval32(out, in.coeffs[0], count, in.expandedPoints);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

// The vector sets the processor runs.
std::vector<KernelSet> runnableVectorSets() {
    // Stays empty in a build without ZANDI_HAVE_SSSE3, and main then registers no rows.
    std::vector<KernelSet> sets;
#if defined(ZANDI_HAVE_SSSE3)
    const uint32_t features = zanGetEnabledCpuFeatures();
    // The set is passed as the cap: getting the same set back means the processor supports it,
    // while a different answer drops it from the list.
    for (KernelSet set : {KernelSet::Avx2, KernelSet::Gfni})
        if (zandi::bestKernelSet(features, set) == set) sets.push_back(set);
#endif
    return sets;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever is left is a
    // mistyped or unknown option.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (KernelSet set : runnableVectorSets()) {
        const TowerKernels* k = &zandi::towerKernels(set);
        const std::string name = zandi::kernelSetName(set);
        // The lambdas run later, inside RunSpecifiedBenchmarks, when these loop variables are
        // gone; hence the captures by value.
        for (int32_t count : {16, 32})
            benchmark::RegisterBenchmark(("kernels/syndromes/" + std::to_string(count) + "/" + name).c_str(),
                                         [k, count](benchmark::State& s) { syndromesRow(s, *k, count); });
        for (int32_t degree : {8, 16, 64})
            benchmark::RegisterBenchmark(("kernels/chien/" + std::to_string(degree) + "/" + name).c_str(),
                                         [k, degree](benchmark::State& s) { chienRow(s, *k, degree); });
        for (int32_t count : {8, 16})
            benchmark::RegisterBenchmark(("kernels/evalPair/" + std::to_string(count) + "/" + name).c_str(),
                                         [k, count](benchmark::State& s) { evalPairRow(s, *k, count); });
        for (int32_t points : {16, 32})
            benchmark::RegisterBenchmark(("kernels/eval" + std::to_string(points) + "/16/" + name).c_str(),
                                         [k, points](benchmark::State& s) { evalRow(s, *k, points, 16); });
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
