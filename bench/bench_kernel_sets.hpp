// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernel sets a benchmark measures, each chosen at Init through the
// user's cap (the ZANDI_KERNELS variable) exactly as a user would choose
// it; a context that did not get the set asked for stops the run, so a row
// never measures another set than its name says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernels/kernel_set.hpp"
#include "zancore.h"

namespace bench_support {

// Every set up to `highest` in its family that this processor runs,
// highest first.
inline std::vector<zandi::KernelSet> runnableSets(zandi::KernelSet highest) {
    std::vector<zandi::KernelSet> sets;
    const uint32_t features = zanGetEnabledCpuFeatures();
    for (uint32_t v = zandi::kKernelSetCount; v-- > 0;) {
        const auto set = static_cast<zandi::KernelSet>(v);
        if (zandi::capKernelSet(highest, set) == set && zandi::bestKernelSet(features, set) == set)
            sets.push_back(set);
    }
    return sets;
}

inline void setCap(const char* value) {
#if defined(_WIN32)
    _putenv_s(zandi::kKernelCapVariable, value == nullptr ? "" : value);
#else
    if (value == nullptr)
        unsetenv(zandi::kKernelCapVariable);
    else
        setenv(zandi::kKernelCapVariable, value, 1);
#endif
}

// Runs init() with the cap set to `set` (the variable's earlier value
// restored afterwards), then stops the program unless chosen() reports
// that set.
template <typename Init, typename Chosen>
void initWithSet(zandi::KernelSet set, Init init, Chosen chosen) {
    const char* before = std::getenv(zandi::kKernelCapVariable);
    const std::string saved = before == nullptr ? "" : before;
    setCap(zandi::kernelSetName(set));
    init();
    setCap(before == nullptr ? nullptr : saved.c_str());
    if (chosen() != set) {
        std::fprintf(stderr, "bench setup failed: asked for the %s set, Init chose %s\n", zandi::kernelSetName(set),
                     zandi::kernelSetName(chosen()));
        std::abort();
    }
}

}  // namespace bench_support
