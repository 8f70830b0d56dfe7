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
#include "kernel_sets.hpp"
#include "kernels/encode_kernels.hpp"
#include "rs/encoder.hpp"
#include "zandi.h"

namespace encoder_testing {

using Bytes = std::vector<uint8_t>;
using zandi::KernelSet;

// Every set the encoder has in this build and this processor runs.
inline std::vector<KernelSet> runnableEncodeSets() {
    return testing_support::runnableSets(zandi::kEncodeHighestSet);
}

inline std::string encodeSetName(const testing::TestParamInfo<KernelSet>& info) {
    return zandi::kernelSetName(info.param);
}

// An encoder context over `field` initialised under the user's cap of
// `set`; the constructor checks that the context encodes with that set.
class SetEncoder {
public:
    SetEncoder(const GFContext_8u* field, int32_t n, int32_t k, uint8_t firstRoot, KernelSet set)
        : n_(n), k_(k) {
        int32_t size = 0;
        EXPECT_EQ(zansRSEncodeGetSize_8u(n, k, &size), StatusOk);
        context_.resize(static_cast<size_t>(size));
        {
            const testing_support::KernelCap cap(zandi::kernelSetName(set));
            EXPECT_EQ(zansRSEncodeInit_8u(n, k, field, firstRoot, context()), StatusOk);
        }
        EXPECT_EQ(zandi::encoderKernelSet(context()), set);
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
