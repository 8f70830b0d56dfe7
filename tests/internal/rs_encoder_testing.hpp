// SPDX-License-Identifier: Apache-2.0 OR MIT
// Encoder contexts made with a chosen kernel set, for the tests that run
// every set this machine executes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fields.hpp"
#include "frame/records.hpp"
#include "rs/encode_kernels.hpp"
#include "test_core.h"
#include "zancore.h"
#include "zandi.h"

namespace encoder_testing {

using Bytes = std::vector<uint8_t>;
using zandi::EncodeKernelSet;

// Processor features under which Init picks `set` (the real features
// limited to what the set needs).
inline uint32_t featuresFor(EncodeKernelSet set) {
    switch (set) {
    case EncodeKernelSet::Scalar: return 0;
    case EncodeKernelSet::Ssse3: return ZanCpuSSE2 | ZanCpuSSSE3;
    default: return ~0u;
    }
}

// Every set this build has and this processor runs.
inline std::vector<EncodeKernelSet> runnableEncodeSets() {
    std::vector<EncodeKernelSet> sets;
    for (EncodeKernelSet s : {EncodeKernelSet::Scalar, EncodeKernelSet::Ssse3, EncodeKernelSet::Avx2})
        if (zandi::encodeKernelSetRuns(s, zanTestRealCpuFeatures())) sets.push_back(s);
    return sets;
}

inline std::string encodeSetName(const testing::TestParamInfo<EncodeKernelSet>& info) {
    switch (info.param) {
    case EncodeKernelSet::Scalar: return "Scalar";
    case EncodeKernelSet::Ssse3: return "Ssse3";
    default: return "Avx2";
    }
}

// An encoder context over `field` whose Init saw only the features that
// select `set`; the constructor checks that the context records that set.
class SetEncoder {
public:
    SetEncoder(const GFContext_8u* field, int32_t n, int32_t k, uint8_t firstRoot, EncodeKernelSet set)
        : n_(n), k_(k) {
        int32_t size = 0;
        EXPECT_EQ(zansRSEncodeGetSize_8u(n, k, &size), StatusOk);
        context_.resize(static_cast<size_t>(size));
        zanTestSetCpuFeatures(true, featuresFor(set));
        EXPECT_EQ(zansRSEncodeInit_8u(n, k, field, firstRoot, context()), StatusOk);
        zanTestSetCpuFeatures(false, 0);
        EXPECT_EQ(zandi::loadEncodeKernelSet(record()), set);
        work_.assign(static_cast<size_t>(2 * n - k), 0xA5);
    }
    RSEncodeContext_8u* context() { return reinterpret_cast<RSEncodeContext_8u*>(context_.data()); }
    zandi::EncodeRecord* record() { return reinterpret_cast<zandi::EncodeRecord*>(context_.data()); }
    int32_t n() const { return n_; }
    int32_t k() const { return k_; }

    Bytes encode(const Bytes& message) {
        Bytes codeword(static_cast<size_t>(n_), 0x5A);
        EXPECT_EQ(zansRSEncode_8u(message.data(), codeword.data(), context(), work_.data()), StatusOk);
        return codeword;
    }

private:
    int32_t n_, k_;
    Bytes context_, work_;
};

}  // namespace encoder_testing
