// SPDX-License-Identifier: Apache-2.0 OR MIT
// The kernel sets a test runs: every set of a kernel family that this
// machine executes, each selected through the user's cap (the ZANDI_KERNELS
// variable) as a user would, for a scope: contexts initialised while a
// KernelCap lives see its value, and the variable's earlier value comes
// back when it ends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernels/kernel_set.hpp"
#include "test_core.h"

namespace testing_support {

inline constexpr char kKernelCapName[] = "ZANDI_KERNELS";

// Sets the variable to `value`, or removes it for null.
inline void setKernelCapVariable(const char* value) {
#if defined(_WIN32)
    _putenv_s(kKernelCapName, value == nullptr ? "" : value);
#else
    if (value == nullptr)
        unsetenv(kKernelCapName);
    else
        setenv(kKernelCapName, value, 1);
#endif
}

class KernelCap {
public:
    explicit KernelCap(const char* value) {
        const char* before = std::getenv(kKernelCapName);
        had_ = before != nullptr;
        if (had_) before_ = before;
        setKernelCapVariable(value);
    }
    ~KernelCap() { setKernelCapVariable(had_ ? before_.c_str() : nullptr); }
    KernelCap(const KernelCap&) = delete;
    KernelCap& operator=(const KernelCap&) = delete;

private:
    bool had_ = false;
    std::string before_;
};

// Every set up to `highest` in its family that this processor (not the
// test core's limit) and this build run, Scalar first.
inline std::vector<zandi::KernelSet> runnableSets(zandi::KernelSet highest) {
    std::vector<zandi::KernelSet> sets;
    const uint32_t features = zanTestRealCpuFeatures();
    for (uint32_t v = 0; v < zandi::kKernelSetCount; ++v) {
        const auto set = static_cast<zandi::KernelSet>(v);
        if (zandi::capKernelSet(highest, set) == set && zandi::bestKernelSet(features, set) == set)
            sets.push_back(set);
    }
    return sets;
}

}  // namespace testing_support
