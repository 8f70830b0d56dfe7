// SPDX-License-Identifier: Apache-2.0 OR MIT
// The encoder's kernel sets, each one this machine runs: every parity length
// of several fields against an independent check (the codeword vanishes at
// every root, with bitwise products), every set against the scalar one byte
// for byte, and the rules every set keeps (work-buffer contents, aliasing,
// symbols above the field's order, the recorded set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "rs_encoder_testing.hpp"
#include "zancore.h"

using encoder_testing::Bytes;
using encoder_testing::runnableEncodeSets;
using encoder_testing::SetEncoder;
using testing_support::slowMul;
using testing_support::TestField;
using zandi::KernelSet;

namespace {

Bytes randomSymbols(std::mt19937& rng, size_t count, int32_t order) {
    Bytes b(count);
    for (auto& v : b) v = static_cast<uint8_t>(rng() % static_cast<uint32_t>(order));
    return b;
}

// word(firstRoot * alpha^i) = 0 for i < n - k, byte 0 the highest power.
bool vanishesAtRoots(const TestField& f, const Bytes& word, int32_t parity, uint8_t firstRoot) {
    uint32_t root = firstRoot;
    for (int32_t i = 0; i < parity; ++i) {
        uint32_t acc = 0;
        for (uint8_t b : word) acc = slowMul(acc, root, f.polynomial(), f.degree()) ^ b;
        if (acc != 0) return false;
        root = slowMul(root, f.alpha(), f.polynomial(), f.degree());
    }
    return true;
}

class EncodeKernels : public testing::TestWithParam<KernelSet> {};

// Every message length of each field (so every register width the vector
// kernels dispatch on, and every remainder of the eight-symbol blocks), a
// random first root each: systematic, a codeword, and the scalar set's
// bytes.
TEST_P(EncodeKernels, EveryParityLengthIsACodeword) {
    std::mt19937 rng(1200);
    for (uint32_t poly : {0x11Du, 0x11Bu, 0x187u, 0x25u, 0x83u}) {
        const int32_t m = poly > 0xFF ? 8 : (poly > 0x7F ? 7 : 5);
        const TestField field(m, poly);
        const int32_t n = field.order() - 1;
        for (int32_t k = 1; k < n; ++k) {
            const uint8_t root = static_cast<uint8_t>(1 + rng() % static_cast<uint32_t>(n));
            SetEncoder encoder(field, n, k, root, GetParam());
            SetEncoder reference(field, n, k, root, KernelSet::Scalar);
            const Bytes message = randomSymbols(rng, static_cast<size_t>(k), field.order());
            const Bytes codeword = encoder.encode(message);
            ASSERT_TRUE(std::equal(message.begin(), message.end(), codeword.begin()));
            ASSERT_TRUE(vanishesAtRoots(field, codeword, n - k, root)) << poly << " k " << k;
            ASSERT_EQ(codeword, reference.encode(message)) << poly << " k " << k;
        }
    }
}

// Messages shaped to stress the look-ahead: all zero, a single nonzero
// symbol anywhere in a block, all symbols the top element, and leading
// zeros (the codeword keeps them).
TEST_P(EncodeKernels, StructuredMessages) {
    const TestField field(8, 0x11D);
    std::mt19937 rng(7);
    for (int32_t k : {223, 239, 191, 17, 24}) {
        SetEncoder encoder(field, 255, k, 1, GetParam());
        SetEncoder reference(field, 255, k, 1, KernelSet::Scalar);
        std::vector<Bytes> messages{Bytes(static_cast<size_t>(k), 0), Bytes(static_cast<size_t>(k), 0xFF)};
        for (int32_t at : {0, 1, 7, 8, k - 1}) {
            Bytes single(static_cast<size_t>(k), 0);
            single[static_cast<size_t>(at)] = static_cast<uint8_t>(1 + rng() % 255);
            messages.push_back(single);
        }
        // Leading zeros, the rest long and short enough to take either
        // kind of kernel (the division starts at the first nonzero symbol).
        for (int32_t zeros : {k / 2, k - 1, k - 63, k - 64, k - 65}) {
            if (zeros < 0) continue;
            Bytes leading = randomSymbols(rng, static_cast<size_t>(k), 256);
            std::fill(leading.begin(), leading.begin() + zeros, 0);
            leading[static_cast<size_t>(zeros)] |= 1;
            messages.push_back(leading);
        }
        for (const Bytes& message : messages) {
            const Bytes codeword = encoder.encode(message);
            EXPECT_EQ(codeword, reference.encode(message)) << "k " << k;
            EXPECT_TRUE(vanishesAtRoots(field, codeword, 255 - k, 1)) << "k " << k;
        }
        EXPECT_EQ(encoder.encode(messages[0]), Bytes(255, 0));
    }
}

// The codeword never depends on the work buffer's contents, and the allowed
// overlaps (message = codeword; either or both at the work buffer's start)
// give the same codeword.
TEST_P(EncodeKernels, WorkBufferContentsAndAliasing) {
    const TestField field(8, 0x12D);
    std::mt19937 rng(3);
    for (int32_t k : {223, 100}) {
        SetEncoder encoder(field, 255, k, 9, GetParam());
        const Bytes message = randomSymbols(rng, static_cast<size_t>(k), 256);
        const Bytes expected = SetEncoder(field, 255, k, 9, KernelSet::Scalar).encode(message);
        const size_t workSize = static_cast<size_t>(2 * 255 - k);
        for (int fill : {0x00, 0xFF, -1}) {
            Bytes work = fill < 0 ? randomSymbols(rng, workSize, 256) : Bytes(workSize, static_cast<uint8_t>(fill));
            Bytes codeword(255, 0x11);
            ASSERT_EQ(zansRSEncode_8u(message.data(), codeword.data(), encoder.context(), work.data()), StatusOk);
            EXPECT_EQ(codeword, expected) << "fill " << fill;

            Bytes same = message;
            same.resize(255, static_cast<uint8_t>(fill));
            ASSERT_EQ(zansRSEncode_8u(same.data(), same.data(), encoder.context(), work.data()), StatusOk);
            EXPECT_EQ(same, expected) << "message = codeword";

            std::copy(message.begin(), message.end(), work.begin());
            ASSERT_EQ(zansRSEncode_8u(work.data(), codeword.data(), encoder.context(), work.data()), StatusOk);
            EXPECT_EQ(codeword, expected) << "message in work";

            ASSERT_EQ(zansRSEncode_8u(message.data(), work.data(), encoder.context(), work.data()), StatusOk);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work.begin())) << "codeword in work";

            std::copy(message.begin(), message.end(), work.begin());
            ASSERT_EQ(zansRSEncode_8u(work.data(), work.data(), encoder.context(), work.data()), StatusOk);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work.begin())) << "all at one address";
        }
    }
}

// Bytes above the field's order are read as their low m bits, by the
// vector kernels too (fields of degree 5 and 7, messages long enough for
// them).
TEST_P(EncodeKernels, SymbolsReadAsLowBits) {
    std::mt19937 rng(5);
    for (uint32_t poly : {0x25u, 0x89u}) {
        const TestField field(poly > 0x7F ? 7 : 5, poly);
        const int32_t n = field.order() - 1;
        SetEncoder encoder(field, n, n - 6, 3, GetParam());
        const Bytes message = randomSymbols(rng, static_cast<size_t>(n - 6), field.order());
        Bytes dirty = message;
        for (auto& b : dirty) b = static_cast<uint8_t>(b | (rng() & ~static_cast<uint32_t>(field.order() - 1)));
        EXPECT_EQ(encoder.encode(dirty), encoder.encode(message));
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, EncodeKernels, testing::ValuesIn(runnableEncodeSets()), encoder_testing::encodeSetName);

// Init records the best set the features allow (the encoder's x86 sets
// stop at AVX2), lowered by the user's cap and never raised by it.
TEST(EncodeKernelChoice, FollowsTheFeaturesAndTheCap) {
    const TestField field(8, 0x11D);
    int32_t size = 0;
    ASSERT_EQ(zansRSEncodeGetSize_8u(255, 223, &size), StatusOk);
    Bytes context(static_cast<size_t>(size));
    auto* c = reinterpret_cast<RSEncodeContext_8u*>(context.data());
    const auto initUnder = [&](uint32_t features, const char* cap) {
        const testing_support::KernelCap capped(cap);
        zanTestSetCpuFeatures(true, features);
        EXPECT_EQ(zansRSEncodeInit_8u(255, 223, field, 1, c), StatusOk);
        zanTestSetCpuFeatures(false, 0);
        return zandi::encoderKernelSet(c);
    };
    const uint32_t real = zanTestRealCpuFeatures();
    const KernelSet best = zandi::bestKernelSet(real, zandi::kEncodeHighestSet);
    EXPECT_EQ(initUnder(~0u, nullptr), best);
    EXPECT_EQ(initUnder(0, nullptr), KernelSet::Scalar);
    EXPECT_EQ(initUnder(~0u, "scalar"), KernelSet::Scalar);
    EXPECT_EQ(initUnder(0, "avx2"), KernelSet::Scalar);
    EXPECT_EQ(initUnder(~0u, "no-such-set"), best);
    EXPECT_EQ(initUnder(~0u, "neon"), best);
#if defined(ZANDI_HAVE_SSSE3)
    EXPECT_EQ(initUnder(ZanCpuSSE2, nullptr), KernelSet::Scalar);
    if (best >= KernelSet::Ssse3) {
        EXPECT_EQ(initUnder(ZanCpuSSE2 | ZanCpuSSSE3 | ZanCpuAVX, nullptr), KernelSet::Ssse3);
        EXPECT_EQ(initUnder(~0u, "ssse3"), KernelSet::Ssse3);
    }
    if (best == KernelSet::Avx2) EXPECT_EQ(initUnder(~0u, "gfni"), KernelSet::Avx2);
#else
    EXPECT_EQ(best, KernelSet::Scalar);
#endif
}

// Where Init puts things: the field pointer in the header, the generator as
// a polynomial record (identifier, capacity n - k + 1, degree n - k, monic)
// whose second field slot carries the kernel set, and nothing past the
// reported size.
TEST(EncodeKernelChoice, ContextLayout) {
    const TestField field(4, 0x13);
    int32_t size = 0;
    ASSERT_EQ(zansRSEncodeGetSize_8u(15, 11, &size), StatusOk);
    Bytes context(static_cast<size_t>(size) + 8, 0xEE);
    {
        const testing_support::KernelCap cap("scalar");
        ASSERT_EQ(zansRSEncodeInit_8u(15, 11, field, 1, reinterpret_cast<RSEncodeContext_8u*>(context.data())),
                  StatusOk);
    }
    const auto* e = reinterpret_cast<const zandi::EncodeRecord*>(context.data());
    EXPECT_EQ(zandi::loadFieldSlot(e->fieldSlot), reinterpret_cast<const zandi::GFRecord*>(field.get()));
    const zandi::PolyRecord* g = zandi::encodeGenerator(e);
    EXPECT_EQ(zandi::readIdentifier(g), static_cast<uint32_t>(CtxIdPolyGF));
    EXPECT_EQ(g->capacity, 5);
    EXPECT_EQ(g->degree, 4);
    EXPECT_EQ(Bytes(zandi::polyCoefficients(g), zandi::polyCoefficients(g) + 5), (Bytes{0x0C, 0x01, 0x03, 0x0F, 0x01}));
    EXPECT_EQ(zandi::loadEncodeKernelSet(e), KernelSet::Scalar);
    EXPECT_EQ(Bytes(g->fieldSlot, g->fieldSlot + 8), Bytes(8, 0));
    EXPECT_EQ(Bytes(context.end() - 8, context.end()), Bytes(8, 0xEE));
}

// A set word that no Init writes (a context changed after Init) encodes
// with the scalar kernel, never outside the kernels it has.
TEST(EncodeKernelChoice, UnknownSetWordEncodesWithTheScalarKernel) {
    const TestField field(8, 0x11D);
    SetEncoder encoder(field, 255, 223, 1, KernelSet::Scalar);
    std::mt19937 rng(2);
    const Bytes message = randomSymbols(rng, 223, 256);
    const Bytes expected = encoder.encode(message);
    const uint32_t word = 0xFFFFFFFFu;
    std::memcpy(zandi::encodeGenerator(encoder.record())->fieldSlot, &word, sizeof word);
    EXPECT_EQ(zandi::loadEncodeKernelSet(encoder.record()), KernelSet::Scalar);
    EXPECT_EQ(encoder.encode(message), expected);
}

}  // namespace
