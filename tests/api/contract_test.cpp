// SPDX-License-Identifier: Apache-2.0 OR MIT
// Claims of zandi.h's per-function contracts that the other tests do not
// already pin down, checked through the shipped library: the one departure
// from the check order, aliasing allowed and refused, the zero divisor,
// GCD's degree limit, roots written over the polynomial's own slots, the
// encoder's in-place forms, repeated erasure positions, and the low-bits
// rules for arguments and coefficients.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "zandi.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A field context in its own memory.
struct TestField {
    Bytes bytes;
    explicit TestField(const Bytes& coefficients) {
        const int32_t m = static_cast<int32_t>(coefficients.size()) - 1;
        int32_t size = 0;
        EXPECT_EQ(zansGFGetSize_8u(m, &size), StatusOk);
        bytes.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansGFInit_8u(m, coefficients.data(), get()), StatusOk);
    }
    GFContext_8u* get() { return reinterpret_cast<GFContext_8u*>(bytes.data()); }
};

const Bytes kGF16 = {1, 1, 0, 0, 1};               // x^4 + x + 1
const Bytes kGF256 = {1, 0, 1, 1, 1, 0, 0, 0, 1};  // 0x11D

// A polynomial context with the given capacity and coefficients.
struct TestPoly {
    Bytes bytes;
    TestPoly(GFContext_8u* field, int32_t maxDegree, const Bytes& coefficients = {}) {
        int32_t size = 0;
        EXPECT_EQ(zansPolyGFGetSize_8u(maxDegree, &size), StatusOk);
        bytes.assign(static_cast<size_t>(size), 0xEE);
        EXPECT_EQ(zansPolyGFInit_8u(field, maxDegree, get()), StatusOk);
        if (!coefficients.empty())
            EXPECT_EQ(zansPolyGFSetCoeffs_8u(coefficients.data(), static_cast<int32_t>(coefficients.size()) - 1, get()),
                      StatusOk);
    }
    PolyGFContext_8u* get() { return reinterpret_cast<PolyGFContext_8u*>(bytes.data()); }
    Bytes coefficients() {
        uint8_t* c = nullptr;
        int32_t d = -1;
        EXPECT_EQ(zansPolyGFGetRef_8u(&c, &d, nullptr, get()), StatusOk);
        return Bytes(c, c + d + 1);
    }
};

TEST(Contract, PolyInitTestsMaxDegreeBeforeTheFieldIdentifier) {
    Bytes notAField(64, 0);
    auto* wrong = reinterpret_cast<const GFContext_8u*>(notAField.data());
    Bytes block(64, 0x5A);
    auto* poly = reinterpret_cast<PolyGFContext_8u*>(block.data());
    EXPECT_EQ(zansPolyGFInit_8u(wrong, -1, poly), StatusBadArgument);
    EXPECT_EQ(zansPolyGFInit_8u(wrong, INT32_MAX - 20, poly), StatusBadArgument);
    EXPECT_EQ(zansPolyGFInit_8u(wrong, 5, poly), StatusContextMismatch);
    EXPECT_EQ(zansPolyGFInit_8u(nullptr, -1, poly), StatusNullPointer);
    EXPECT_EQ(block, Bytes(64, 0x5A));
    // The largest maximum degree whose size fits 32 bits.
    int32_t size = 0;
    EXPECT_EQ(zansPolyGFGetSize_8u(INT32_MAX - 21, &size), StatusOk);
    EXPECT_EQ(size, INT32_MAX);
    EXPECT_EQ(zansPolyGFGetSize_8u(INT32_MAX - 20, &size), StatusBadArgument);
}

// Element arguments count by their low 8 bits; ExpAlpha takes 0 .. 2^m - 1.
TEST(Contract, ElementArgumentsUseTheirLowByte) {
    TestField field(kGF256);
    uint8_t a = 0, b = 0;
    EXPECT_EQ(zansGFMul_8u(0x100 + 3, 0x7700 + 5, &a, field.get()), StatusOk);
    EXPECT_EQ(zansGFMul_8u(3, 5, &b, field.get()), StatusOk);
    EXPECT_EQ(a, b);
    EXPECT_EQ(zansGFInv_8u(0x100, &a, field.get()), StatusDivideByZero);
    TestField small(kGF16);
    EXPECT_EQ(zansGFExpAlpha_8u(15, &a, small.get()), StatusOk);
    EXPECT_EQ(a, 1);
    a = 0x77;
    EXPECT_EQ(zansGFExpAlpha_8u(16, &a, small.get()), StatusOutOfRange);
    EXPECT_EQ(a, 0x77);
    TestPoly p(small.get(), 2, {1, 1, 1});
    EXPECT_EQ(zansPolyGFValue_8u(p.get(), 16, &a), StatusOutOfRange);
    EXPECT_EQ(a, 0x77);
}

// Destinations that may be operands give the same result as separate ones.
TEST(Contract, InPlaceOperations) {
    TestField field(kGF16);
    std::mt19937 random(41);
    for (int trial = 0; trial < 50; ++trial) {
        Bytes ca(1 + random() % 5), cb(1 + random() % 5);
        for (uint8_t& v : ca) v = static_cast<uint8_t>(random() % 16);
        for (uint8_t& v : cb) v = static_cast<uint8_t>(random() % 16);
        TestPoly a(field.get(), 12, ca), b(field.get(), 12, cb), out(field.get(), 12);
        ASSERT_EQ(zansPolyGFMul_8u(a.get(), b.get(), out.get()), StatusOk);
        const Bytes product = out.coefficients();
        ASSERT_EQ(zansPolyGFMul_8u(a.get(), a.get(), out.get()), StatusOk);
        const Bytes square = out.coefficients();
        TestPoly a2(field.get(), 12, ca), b2(field.get(), 12, cb), a3(field.get(), 12, ca);
        ASSERT_EQ(zansPolyGFMul_8u(a2.get(), b2.get(), a2.get()), StatusOk);
        EXPECT_EQ(a2.coefficients(), product);
        ASSERT_EQ(zansPolyGFMul_8u(a.get(), b2.get(), b2.get()), StatusOk);
        EXPECT_EQ(b2.coefficients(), product);
        ASSERT_EQ(zansPolyGFMul_8u(a3.get(), a3.get(), a3.get()), StatusOk);
        EXPECT_EQ(a3.coefficients(), square);

        ASSERT_EQ(zansPolyGFGCD_8u(a.get(), b.get(), out.get()), StatusOk);
        const Bytes gcd = out.coefficients();
        TestPoly a4(field.get(), 12, ca), b4(field.get(), 12, cb);
        ASSERT_EQ(zansPolyGFGCD_8u(a4.get(), b4.get(), a4.get()), StatusOk);
        EXPECT_EQ(a4.coefficients(), gcd);
        ASSERT_EQ(zansPolyGFGCD_8u(a.get(), b4.get(), b4.get()), StatusOk);
        EXPECT_EQ(b4.coefficients(), gcd);

        // src and dst the same context, against separate ones.
        const struct {
            const char* what;
            Status (*op)(const PolyGFContext_8u*, PolyGFContext_8u*);
        } unary[] = {
            {"ShlC 3", [](const PolyGFContext_8u* x, PolyGFContext_8u* y) { return zansPolyGFShlC_8u(x, 3, y); }},
            {"ShrC 2", [](const PolyGFContext_8u* x, PolyGFContext_8u* y) { return zansPolyGFShrC_8u(x, 2, y); }},
            {"Derive", [](const PolyGFContext_8u* x, PolyGFContext_8u* y) { return zansPolyGFDerive_8u(x, y); }},
            {"Copy", [](const PolyGFContext_8u* x, PolyGFContext_8u* y) { return zansPolyGFCopy_8u(x, y); }},
        };
        for (const auto& u : unary) {
            TestPoly s(field.get(), 12, ca);
            ASSERT_EQ(u.op(a.get(), out.get()), StatusOk) << u.what;
            ASSERT_EQ(u.op(s.get(), s.get()), StatusOk) << u.what;
            EXPECT_EQ(s.coefficients(), out.coefficients()) << u.what;
        }
    }
}

// Div and Mod refuse an output that is an input (or Q = R), and the zero
// divisor gives zero results with StatusOk.
TEST(Contract, DivisionAliasingAndTheZeroDivisor) {
    TestField field(kGF16);
    TestPoly a(field.get(), 6, {1, 2, 3, 4}), b(field.get(), 6, {5, 1}), q(field.get(), 6, {7}), r(field.get(), 6, {9});
    const Bytes before[4] = {a.bytes, b.bytes, q.bytes, r.bytes};
    const struct {
        PolyGFContext_8u *q, *r;
    } divCases[] = {{a.get(), r.get()}, {b.get(), r.get()}, {q.get(), a.get()}, {q.get(), b.get()}, {q.get(), q.get()}};
    for (const auto& c : divCases) EXPECT_EQ(zansPolyGFDiv_8u(a.get(), b.get(), c.q, c.r), StatusBadArgument);
    EXPECT_EQ(zansPolyGFMod_8u(a.get(), b.get(), a.get()), StatusBadArgument);
    EXPECT_EQ(zansPolyGFMod_8u(a.get(), b.get(), b.get()), StatusBadArgument);
    EXPECT_EQ(a.bytes, before[0]);
    EXPECT_EQ(b.bytes, before[1]);
    EXPECT_EQ(q.bytes, before[2]);
    EXPECT_EQ(r.bytes, before[3]);

    TestPoly zero(field.get(), 3, {0, 0, 0});  // recorded degree 2, all zero
    ASSERT_EQ(zansPolyGFDiv_8u(a.get(), zero.get(), q.get(), r.get()), StatusOk);
    EXPECT_EQ(q.coefficients(), Bytes{0});
    EXPECT_EQ(r.coefficients(), Bytes{0});
    ASSERT_EQ(zansPolyGFMod_8u(a.get(), zero.get(), r.get()), StatusOk);
    EXPECT_EQ(r.coefficients(), Bytes{0});
    TestPoly seven(field.get(), 0, {7});
    ASSERT_EQ(zansPolyGFMod_8u(a.get(), seven.get(), r.get()), StatusOk);
    EXPECT_EQ(r.coefficients(), Bytes{0});
}

// GCD takes operands up to degree 255 (after their zero leading
// coefficients are dropped); above that it refuses before writing.
TEST(Contract, GcdDegreeLimit) {
    TestField field(kGF256);
    Bytes big(257, 0), top(256, 0);
    big[256] = 1;  // x^256
    top[255] = 1;  // x^255
    TestPoly a(field.get(), 256, big), b(field.get(), 256, {1, 1}), g(field.get(), 256, {3});
    const Bytes before = g.bytes;
    EXPECT_EQ(zansPolyGFGCD_8u(a.get(), b.get(), g.get()), StatusOutOfRange);
    EXPECT_EQ(zansPolyGFGCD_8u(b.get(), a.get(), g.get()), StatusOutOfRange);
    EXPECT_EQ(g.bytes, before);
    TestPoly c(field.get(), 256, top);  // x^255 and x + 1: coprime
    ASSERT_EQ(zansPolyGFGCD_8u(c.get(), b.get(), g.get()), StatusOk);
    EXPECT_EQ(g.coefficients().size(), 1u);
    big[256] = 0;  // recorded degree 256, true degree 0: accepted
    TestPoly d(field.get(), 256, big);
    EXPECT_EQ(zansPolyGFGCD_8u(d.get(), b.get(), g.get()), StatusOk);
}

TEST(Contract, RootsOverThePolynomialsOwnSlots) {
    TestField field(kGF16);
    TestPoly p(field.get(), 2, {6, 1, 1});  // (x + 2)(x + 3)
    uint8_t* slots = nullptr;
    ASSERT_EQ(zansPolyGFGetRef_8u(&slots, nullptr, nullptr, p.get()), StatusOk);
    int32_t count = 0;
    ASSERT_EQ(zansPolyGFRoots_8u(p.get(), slots, &count), StatusOk);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(slots[0], 2);
    EXPECT_EQ(slots[1], 3);
}

// The binary tests read coefficients by their lowest bit; degree 1 is
// irreducible but never primitive.
TEST(Contract, BinaryTestsReadTheLowestBit) {
    TestField field(kGF16);
    const struct {
        Bytes clean, noisy;
    } cases[] = {{{1, 1, 0, 0, 1}, {3, 5, 2, 6, 7}}, {{1, 1, 1, 1, 1}, {9, 3, 5, 7, 1}}, {{1, 0, 1}, {3, 2, 5}}};
    for (const auto& c : cases) {
        TestPoly clean(field.get(), 4, c.clean), noisy(field.get(), 4, c.noisy);
        int32_t f1 = -1, f2 = -1;
        ASSERT_EQ(zansPolyGFIrreducible_8u(clean.get(), &f1), StatusOk);
        ASSERT_EQ(zansPolyGFIrreducible_8u(noisy.get(), &f2), StatusOk);
        EXPECT_EQ(f1, f2);
        ASSERT_EQ(zansPolyGFPrimitive_8u(clean.get(), 0, &f1), StatusOk);
        ASSERT_EQ(zansPolyGFPrimitive_8u(noisy.get(), 0, &f2), StatusOk);
        EXPECT_EQ(f1, f2);
    }
    for (const Bytes& linear : {Bytes{0, 1}, Bytes{1, 1}}) {
        TestPoly p(field.get(), 1, linear);
        int32_t flag = -1;
        ASSERT_EQ(zansPolyGFIrreducible_8u(p.get(), &flag), StatusOk);
        EXPECT_EQ(flag, 1);
        ASSERT_EQ(zansPolyGFPrimitive_8u(p.get(), 0, &flag), StatusOk);
        EXPECT_EQ(flag, 0);
    }
}

struct TestCode {
    TestField field;
    Bytes encoder, decoder, work;
    int32_t n, k;
    TestCode(const Bytes& polynomial, int32_t messageLength) : field(polynomial) {
        n = (1 << (polynomial.size() - 1)) - 1;
        k = messageLength;
        int32_t size = 0;
        zansRSEncodeGetSize_8u(n, k, &size);
        encoder.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansRSEncodeInit_8u(n, k, field.get(), 1, enc()), StatusOk);
        zansRSDecodeGetSize_8u(n, k, &size);
        decoder.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansRSDecodeInit_8u(n, k, field.get(), 1, dec()), StatusOk);
        zansRSDecodeEEGetBufferSize_8u(dec(), &size);  // the larger of the two decoders
        work.resize(static_cast<size_t>(size));
    }
    RSEncodeContext_8u* enc() { return reinterpret_cast<RSEncodeContext_8u*>(encoder.data()); }
    RSDecodeContext_8u* dec() { return reinterpret_cast<RSDecodeContext_8u*>(decoder.data()); }
};

// message and codeword may be one array, and either may start the work
// buffer; message symbols count by their low m bits.
TEST(Contract, EncoderInPlaceForms) {
    TestCode code(kGF16, 11);
    const Bytes message = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    Bytes expected(15), work(code.work.size());
    ASSERT_EQ(zansRSEncode_8u(message.data(), expected.data(), code.enc(), work.data()), StatusOk);

    Bytes same = message;
    same.resize(15, 0xCC);
    ASSERT_EQ(zansRSEncode_8u(same.data(), same.data(), code.enc(), work.data()), StatusOk);
    EXPECT_EQ(same, expected);
    for (const bool messageInWork : {false, true}) {
        Bytes w(work.size(), 0xAB);
        Bytes out(15);
        if (messageInWork) std::copy(message.begin(), message.end(), w.begin());
        const uint8_t* m = messageInWork ? w.data() : message.data();
        uint8_t* c = messageInWork ? out.data() : w.data();
        ASSERT_EQ(zansRSEncode_8u(m, c, code.enc(), w.data()), StatusOk);
        EXPECT_EQ(Bytes(c, c + 15), expected);
    }
    Bytes noisy = message;
    for (uint8_t& v : noisy) v = static_cast<uint8_t>(v | 0xF0);
    Bytes out(15);
    ASSERT_EQ(zansRSEncode_8u(noisy.data(), out.data(), code.enc(), work.data()), StatusOk);
    EXPECT_EQ(out, expected);
}

// Erasure positions index the codeword's bytes; an erased byte may hold
// anything. A position listed twice ends in failure with the word
// untouched, for both decoders, on the general (GF(16)) and vectorised
// (GF(256)) paths, unless the word is a codeword.
TEST(Contract, ErasurePositionsAndRepeats) {
    for (const Bytes& polynomial : {kGF16, kGF256}) {
        TestCode code(polynomial, polynomial.size() == 5 ? 9 : 239);
        std::mt19937 random(42);
        Bytes message(static_cast<size_t>(code.k)), codeword(static_cast<size_t>(code.n));
        for (uint8_t& v : message) v = static_cast<uint8_t>(random() % (code.n + 1));
        ASSERT_EQ(zansRSEncode_8u(message.data(), codeword.data(), code.enc(), code.work.data()), StatusOk);
        for (const bool euclid : {false, true}) {
            auto decode = [&](const std::vector<int32_t>& list, Bytes& w) {
                const auto count = static_cast<int32_t>(list.size());
                return euclid ? zansRSDecodeEE_8u(list.data(), count, w.data(), code.dec(), code.work.data())
                              : zansRSDecodeBM_8u(list.data(), count, w.data(), code.dec(), code.work.data());
            };
            Bytes word = codeword;
            word[0] = static_cast<uint8_t>(word[0] ^ 1);
            word[static_cast<size_t>(code.n - 1)] = static_cast<uint8_t>(word[static_cast<size_t>(code.n - 1)] ^ 2);
            EXPECT_EQ(decode({0, code.n - 1}, word), StatusOk);
            EXPECT_EQ(word, codeword);

            word[3] = static_cast<uint8_t>(word[3] ^ 4);
            const Bytes damaged = word;
            EXPECT_EQ(decode({3, 3}, word), StatusDecodeFailure);
            EXPECT_EQ(word, damaged);
            word = codeword;
            EXPECT_EQ(decode({3, 3}, word), StatusOk);  // already a codeword
            EXPECT_EQ(word, codeword);
        }
    }
}

}  // namespace
