// SPDX-License-Identifier: Apache-2.0 OR MIT
// libfec's encoder as the outside oracle for every kernel set this machine
// runs: every degree-8 field in which x is primitive (libfec's alpha), first
// roots alpha^fcr across the range, the rates of common use and the
// extremes, and a field of each smaller degree.
#ifdef ZANDI_HAVE_LIBFEC

#include <gtest/gtest.h>

#include <random>

extern "C" {
#include <fec.h>
}

#include "rs_encoder_testing.hpp"

using encoder_testing::Bytes;
using encoder_testing::SetEncoder;
using testing_support::slowMul;
using testing_support::slowOrder;
using testing_support::TestField;
using zandi::KernelSet;

namespace {

uint8_t powerOfX(uint32_t poly, int32_t m, int32_t e) {
    uint32_t r = 1;
    for (int32_t i = 0; i < e; ++i) r = slowMul(r, 2, poly, m);
    return static_cast<uint8_t>(r);
}

// Our codeword and libfec's for random messages of one code.
void compareWithLibfec(const TestField& field, int32_t k, int32_t fcr, KernelSet set, std::mt19937& rng) {
    const int32_t m = field.degree(), n = field.order() - 1;
    void* fec = init_rs_char(m, static_cast<int>(field.polynomial()), fcr, 1, n - k, 0);
    ASSERT_NE(fec, nullptr);
    SetEncoder encoder(field, n, k, powerOfX(field.polynomial(), m, fcr), set);
    for (int trial = 0; trial < 4; ++trial) {
        Bytes theirs(static_cast<size_t>(n));
        for (int32_t i = 0; i < k; ++i) theirs[static_cast<size_t>(i)] = static_cast<uint8_t>(rng() & static_cast<uint32_t>(n));
        const Bytes message(theirs.begin(), theirs.begin() + k);
        encode_rs_char(fec, theirs.data(), theirs.data() + k);
        ASSERT_EQ(encoder.encode(message), theirs) << "poly " << field.polynomial() << " k " << k << " fcr " << fcr;
    }
    free_rs_char(fec);
}

class EncodeLibfec : public testing::TestWithParam<KernelSet> {};

TEST_P(EncodeLibfec, EveryDegree8FieldWithAlphaX) {
    std::mt19937 rng(255);
    int32_t fields = 0;
    for (uint32_t poly : testing_support::irreduciblePolynomials(8)) {
        if (slowOrder(2, poly, 8) != 255) continue;
        ++fields;
        const TestField field(8, poly);
        for (int32_t k : {223, 239, 191, 1, 128, 247, 254})
            for (int32_t fcr : {0, 1, 112, 254}) compareWithLibfec(field, k, fcr, GetParam(), rng);
    }
    EXPECT_EQ(fields, 16);
}

TEST_P(EncodeLibfec, SmallerFields) {
    std::mt19937 rng(63);
    for (uint32_t poly : {0x7u, 0xBu, 0x13u, 0x25u, 0x43u, 0x89u}) {
        const int32_t m = poly > 0x7F ? 7 : poly > 0x3F ? 6 : poly > 0x1F ? 5 : poly > 0xF ? 4 : poly > 0x7 ? 3 : 2;
        const TestField field(m, poly);
        const int32_t n = field.order() - 1;
        for (int32_t k : {1, n / 2, n - 1, n - 4 > 0 ? n - 4 : 1})
            for (int32_t fcr : {0, 1, n - 1}) compareWithLibfec(field, k, fcr, GetParam(), rng);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, EncodeLibfec, testing::ValuesIn(encoder_testing::runnableEncodeSets()),
                         encoder_testing::encodeSetName);

}  // namespace

#endif
