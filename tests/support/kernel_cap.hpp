// SPDX-License-Identifier: Apache-2.0 OR MIT
// The user's cap on the kernel set (the ZANDI_KERNELS variable) set for a
// scope: contexts initialised while a KernelCap lives see its value, and the
// variable's earlier value comes back when it ends.
#pragma once

#include <cstdlib>
#include <string>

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

}  // namespace testing_support
