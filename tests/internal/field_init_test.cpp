// SPDX-License-Identifier: Apache-2.0 OR MIT
// Field initialisation: every polynomial of degree 1 .. 8 against brute
// force, the worked cases, the primitive elements of the degree-8 fields,
// the checks in order and every allocation failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "field/gf.hpp"
#include "fields.hpp"
#include "frame/records.hpp"
#include "test_core.h"
#include "zandi.h"

using namespace testing_support;

namespace {

constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kTail = 16;  // bytes past the context that must stay untouched

std::vector<uint8_t> bitsOf(uint32_t mask, int32_t degree) {
    std::vector<uint8_t> c(static_cast<size_t>(degree + 1));
    for (int32_t i = 0; i <= degree; ++i) c[i] = (mask >> i) & 1u;
    return c;
}

// A context buffer of degree m (2q + 28 bytes) plus a tail, all sentinel.
struct ContextBuffer {
    explicit ContextBuffer(int32_t m) : bytes(static_cast<size_t>(2 * (1 << m) + 28) + kTail, kSentinel) {}
    GFContext_8u* get() { return reinterpret_cast<GFContext_8u*>(bytes.data()); }
    const zandi::GFRecord* record() const { return reinterpret_cast<const zandi::GFRecord*>(bytes.data()); }
    bool untouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kSentinel; });
    }
    bool tailUntouched() const {
        return std::all_of(bytes.end() - kTail, bytes.end(), [](uint8_t b) { return b == kSentinel; });
    }
    std::vector<uint8_t> bytes;
};

}  // namespace

// Every binary polynomial of degree 1 .. 8: irreducible ones give a field
// whose alpha is the smallest element of full order (brute force) and whose
// tables are alpha's powers and their logarithms; reducible ones are
// refused with the context untouched. The input is read, never written, and
// only its m + 1 bytes (the array has exactly that size).
TEST(FieldInit, EveryPolynomialOfDegree1To8) {
    const int32_t irreducibleCounts[9] = {0, 2, 1, 2, 3, 6, 9, 18, 30};
    for (int32_t m = 1; m <= 8; ++m) {
        const uint32_t q = 1u << m;
        int32_t fields = 0;
        for (uint32_t poly = q; poly < 2 * q; ++poly) {
            const std::vector<uint8_t> coefficients = bitsOf(poly, m);
            const std::vector<uint8_t> before = coefficients;
            ContextBuffer ctx(m);
            const Status s = zansGFInit_8u(m, coefficients.data(), ctx.get());
            ASSERT_EQ(coefficients, before);
            ASSERT_TRUE(ctx.tailUntouched()) << std::hex << poly;
            if (!slowIrreducible(poly)) {
                ASSERT_EQ(s, StatusBadArgument) << std::hex << poly;
                ASSERT_TRUE(ctx.untouched()) << std::hex << poly;
                continue;
            }
            ASSERT_EQ(s, StatusOk) << std::hex << poly;
            ++fields;
            const zandi::GFRecord* f = ctx.record();
            EXPECT_EQ(f->identifier, static_cast<uint32_t>(CtxIdGF));
            EXPECT_EQ(f->degree, m);
            EXPECT_EQ(f->order, static_cast<int32_t>(q));
            EXPECT_EQ(f->polynomial, poly);
            const uint8_t* exp = zandi::gfExpTable(f);
            const uint8_t* log = zandi::gfLogTable(f);
            EXPECT_EQ(exp[q - 1], 1);
            EXPECT_EQ(log[0], 255);
            if (m == 1) {  // the unreduced x; the tables of GF(2)
                EXPECT_EQ(f->primitiveElement, 2);
                EXPECT_EQ(exp[0], 1);
                EXPECT_EQ(log[1], 0);
                continue;
            }
            uint32_t alpha = 1;
            while (slowOrder(alpha, poly, m) != q - 1) ++alpha;
            ASSERT_EQ(f->primitiveElement, alpha) << std::hex << poly;
            uint32_t power = 1;
            for (uint32_t i = 0; i + 1 < q; ++i) {
                ASSERT_EQ(exp[i], power) << std::hex << poly << " " << i;
                ASSERT_EQ(log[power], i) << std::hex << poly << " " << i;
                power = slowMul(power, alpha, poly, m);
            }
        }
        EXPECT_EQ(fields, irreducibleCounts[m]) << "degree " << m;
    }
}

TEST(FieldInit, WorkedCases) {
    struct Case {
        int32_t degree;
        std::vector<uint8_t> coefficients;
        uint32_t polynomial;
        uint8_t alpha;
        std::vector<uint8_t> expBegin;
    };
    const Case cases[] = {
        {8, {1, 0, 1, 1, 1, 0, 0, 0, 1}, 0x11D, 2, {1, 2, 4, 8, 16, 32, 64, 128, 29, 58}},
        {8, {1, 1, 0, 1, 1, 0, 0, 0, 1}, 0x11B, 3, {1, 3}},
        {4, {1, 1, 0, 0, 1}, 0x13, 2, {1, 2, 4, 8, 3, 6, 12, 11, 5, 10, 7, 14, 15, 13, 9}},
        {4, {1, 1, 1, 1, 1}, 0x1F, 3, {1, 3}},
        {1, {1, 1}, 3, 2, {1, 1}},
        {1, {0, 1}, 2, 2, {1, 1}},
    };
    for (const Case& c : cases) {
        ContextBuffer ctx(c.degree);
        ASSERT_EQ(zansGFInit_8u(c.degree, c.coefficients.data(), ctx.get()), StatusOk) << c.polynomial;
        const zandi::GFRecord* f = ctx.record();
        EXPECT_EQ(f->polynomial, c.polynomial);
        EXPECT_EQ(f->order, 1 << c.degree);
        EXPECT_EQ(f->primitiveElement, c.alpha) << c.polynomial;
        const uint8_t* exp = zandi::gfExpTable(f);
        EXPECT_TRUE(std::equal(c.expBegin.begin(), c.expBegin.end(), exp)) << c.polynomial;
        EXPECT_EQ(exp[(1 << c.degree) - 1], 1);
        if (c.degree == 1) {
            EXPECT_EQ(zandi::gfLogTable(f)[0], 255);
            EXPECT_EQ(zandi::gfLogTable(f)[1], 0);
        }
    }
}

// The primitive element chosen for each of the 30 degree-8 field
// polynomials, which are exactly the irreducible ones.
TEST(FieldInit, PrimitiveElementsOfTheDegree8Fields) {
    const struct { uint32_t polynomial; uint8_t alpha; } table[30] = {
        {0x11B, 3}, {0x139, 3}, {0x13F, 3}, {0x177, 3}, {0x17B, 9}, {0x18B, 6},
        {0x19F, 3}, {0x1A3, 3}, {0x1B1, 6}, {0x1BD, 7}, {0x1D7, 7}, {0x1DD, 6},
        {0x1F3, 6}, {0x1F9, 3}, {0x11D, 2}, {0x12B, 2}, {0x12D, 2}, {0x14D, 2},
        {0x15F, 2}, {0x163, 2}, {0x165, 2}, {0x169, 2}, {0x171, 2}, {0x187, 2},
        {0x18D, 2}, {0x1A9, 2}, {0x1C3, 2}, {0x1CF, 2}, {0x1E7, 2}, {0x1F5, 2}};
    std::vector<uint32_t> polynomials;
    for (const auto& e : table) {
        ContextBuffer ctx(8);
        ASSERT_EQ(zansGFInit_8u(8, bitsOf(e.polynomial, 8).data(), ctx.get()), StatusOk);
        EXPECT_EQ(ctx.record()->primitiveElement, e.alpha) << std::hex << e.polynomial;
        polynomials.push_back(e.polynomial);
    }
    std::sort(polynomials.begin(), polynomials.end());
    EXPECT_EQ(polynomials, irreduciblePolynomials(8));
}

// Each check in order; a failing check writes nothing and obtains no memory.
TEST(FieldInit, ChecksInOrderWriteNothing) {
    const std::vector<uint8_t> x4x1 = {1, 1, 0, 0, 1};
    const std::vector<uint8_t> degree9 = bitsOf(0x211, 9);  // x^9 + x^4 + 1
    struct Case {
        const char* what;
        int32_t degree;
        const std::vector<uint8_t>* coefficients;  // null: a null pointer
        std::vector<uint8_t> literal;              // used when coefficients is not given
        bool nullField;
        Status status;
    };
    const Case cases[] = {
        {"null field, degree 9", 9, nullptr, {}, true, StatusNullPointer},
        {"null field", 4, &x4x1, {}, true, StatusNullPointer},
        {"null polynomial", 4, nullptr, {}, false, StatusNullPointer},
        {"degree 0", 0, nullptr, {1}, false, StatusOutOfRange},
        {"degree 9", 9, &degree9, {}, false, StatusOutOfRange},
        {"degree -1", -1, &x4x1, {}, false, StatusOutOfRange},
        {"leading 0", 4, nullptr, {1, 1, 0, 0, 0}, false, StatusBadArgument},
        {"leading 2", 4, nullptr, {1, 1, 0, 0, 2}, false, StatusBadArgument},
        {"leading 3 (not read by its low bit)", 4, nullptr, {1, 1, 0, 0, 3}, false, StatusBadArgument},
        {"lower 2", 4, nullptr, {1, 2, 0, 0, 1}, false, StatusBadArgument},
        {"constant 0xFF", 4, nullptr, {0xFF, 1, 0, 0, 1}, false, StatusBadArgument},
    };
    for (const Case& c : cases) {
        ContextBuffer ctx(8);
        const std::vector<uint8_t>* coefficients = c.coefficients;
        if (coefficients == nullptr && !c.literal.empty()) coefficients = &c.literal;
        zanTestReset();
        EXPECT_EQ(zansGFInit_8u(c.degree, coefficients ? coefficients->data() : nullptr,
                                c.nullField ? nullptr : ctx.get()),
                  c.status)
            << c.what;
        EXPECT_TRUE(ctx.untouched()) << c.what;
        EXPECT_EQ(zanTestAllocations(), 0) << c.what;
    }
    // x^4 + 1 = (x + 1)^4 passes the checks and fails the irreducibility test.
    ContextBuffer ctx(4);
    const uint8_t reducible[] = {1, 0, 0, 0, 1};
    EXPECT_EQ(zansGFInit_8u(4, reducible, ctx.get()), StatusBadArgument);
    EXPECT_TRUE(ctx.untouched());
}

// The two tests' scratch blocks: four for the irreducibility test (none for
// degree 1, where no stage runs), three for the primitivity test. Making
// each fail in turn gives StatusNoMemory, an untouched context and no live
// block.
TEST(FieldInit, EveryAllocationFailureLeavesTheContextUntouched) {
    struct Case { int32_t degree; uint32_t polynomial; Status status; int32_t allocations; };
    for (const Case& c : {Case{8, 0x11D, StatusOk, 7}, Case{8, 0x11B, StatusOk, 7},
                          Case{1, 0x3, StatusOk, 3}, Case{4, 0x11, StatusBadArgument, 4}}) {
        const std::vector<uint8_t> coefficients = bitsOf(c.polynomial, c.degree);
        {
            zanTestReset();
            ContextBuffer ctx(c.degree);
            EXPECT_EQ(zansGFInit_8u(c.degree, coefficients.data(), ctx.get()), c.status);
            EXPECT_EQ(zanTestAllocations(), c.allocations) << std::hex << c.polynomial;
        }
        for (int32_t nth = 1; nth <= c.allocations; ++nth) {
            zanTestReset();
            zanTestFailAllocation(nth);
            ContextBuffer ctx(c.degree);
            EXPECT_EQ(zansGFInit_8u(c.degree, coefficients.data(), ctx.get()), StatusNoMemory)
                << std::hex << c.polynomial << " " << nth;
            EXPECT_TRUE(ctx.untouched()) << std::hex << c.polynomial << " " << nth;
            EXPECT_EQ(zanTestLiveBlocks(), 0) << std::hex << c.polynomial << " " << nth;
        }
    }
    zanTestReset();
}
