// SPDX-License-Identifier: Apache-2.0 OR MIT
// The C++ layer's statuses, Field and Poly, checked against direct calls of
// the C interface on random inputs and against algebraic identities.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "zandi.hpp"

namespace {

using zandi::Field;
using zandi::Poly;
using zandi::Status;

TEST(CppStatus, EveryStatusHasItsNameMeaningAndErrorCode) {
    const Status all[] = {Status::ok,          Status::noMemory,     Status::badArgument,
                          Status::decodeFailure, Status::outOfRange, Status::nullPointer,
                          Status::divideByZero, Status::capacityExceeded, Status::contextMismatch,
                          Status::negativeShift};
    const char* cNames[] = {"StatusOk",          "StatusNoMemory",    "StatusBadArgument",
                            "StatusDecodeFailure", "StatusOutOfRange", "StatusNullPointer",
                            "StatusDivideByZero", "StatusCapacityExceeded", "StatusContextMismatch",
                            "StatusNegativeShift"};
    const int cValues[] = {StatusOk,           StatusNoMemory,        StatusBadArgument, StatusDecodeFailure,
                           StatusOutOfRange,   StatusNullPointer,     StatusDivideByZero,
                           StatusCapacityExceeded, StatusContextMismatch, StatusNegativeShift};
    std::set<std::string> meanings;
    for (int i = 0; i < 10; ++i) {
        const zandi::StatusText text = zandi::describe(all[i]);
        EXPECT_STREQ(text.name, cNames[i]);
        EXPECT_EQ(static_cast<int>(all[i]), cValues[i]);
        meanings.insert(text.meaning);
        const std::error_code ec = all[i];  // implicit, through is_error_code_enum
        EXPECT_EQ(ec.value(), cValues[i]);
        EXPECT_EQ(&ec.category(), &zandi::category());
        EXPECT_EQ(static_cast<bool>(ec), all[i] != Status::ok);
        EXPECT_EQ(ec.message(), std::string(text.name) + ": " + text.meaning);
    }
    EXPECT_EQ(meanings.size(), 10u);
    EXPECT_STREQ(zandi::category().name(), "zandi");
    EXPECT_STREQ(zandi::describe(static_cast<Status>(-99)).name, "StatusUnknown");
}

TEST(CppField, BuiltFromMaskOrCoefficients) {
    const Field byMask(0x11D);
    const std::uint8_t coefficients[] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    const Field byCoefficients(8, coefficients);
    EXPECT_EQ(byMask.degree(), 8);
    EXPECT_EQ(byMask.order(), 256u);
    EXPECT_EQ(byMask.polynomial(), 0x11Du);
    EXPECT_EQ(byCoefficients.polynomial(), 0x11Du);
    EXPECT_EQ(byMask.primitiveElement(), 2);
    EXPECT_EQ(Field(0x11B).primitiveElement(), 3);  // x is not primitive there
    EXPECT_EQ(Field(0x3).order(), 2u);
    for (std::uint32_t a = 0; a < 256; ++a) EXPECT_EQ(byMask.mul(a, 0x53), byCoefficients.mul(a, 0x53));
}

TEST(CppField, RefusedPolynomialsInBothForms) {
    struct Case {
        unsigned mask;
        Status status;
    } cases[] = {
        {0x100, Status::badArgument},  // x^8, reducible
        {0x111, Status::badArgument},  // x^8 + x^4 + 1, reducible
        {0x1, Status::outOfRange},     // degree 0
        {0x0, Status::outOfRange},
        {0x211, Status::outOfRange},  // degree 9
    };
    for (const Case& c : cases) {
        std::error_code ec;
        const Field f = Field::create(c.mask, ec);
        EXPECT_EQ(ec, c.status) << std::hex << c.mask;
        EXPECT_FALSE(f.valid());
        try {
            Field thrown(c.mask);
            ADD_FAILURE() << "no exception for " << std::hex << c.mask;
        } catch (const zandi::Error& e) {
            EXPECT_EQ(e.status(), c.status);
            EXPECT_EQ(e.code(), c.status);
        }
    }
    std::error_code ec;
    const std::uint8_t three[] = {1, 1, 1};
    Field::create(3, three, ec);  // one coefficient short
    EXPECT_EQ(ec, Status::badArgument);
}

// Every element operation equals the C call, results and statuses alike.
TEST(CppField, ElementOperationsMatchTheCInterface) {
    std::mt19937 random(7);
    for (const unsigned mask : {0x7u, 0x13u, 0x1Fu, 0x11Du, 0x11Bu}) {
        const Field field(mask);
        const GFContext_8u* c = field.context();
        for (int trial = 0; trial < 2000; ++trial) {
            const std::uint32_t a = random() % (field.order() + 2);  // a few out of range
            const std::uint32_t b = random() % field.order();
            const std::int32_t e = static_cast<std::int32_t>(random() % 1000) - 500;
            std::uint8_t expected = 0;
            std::error_code ec;
            ::Status s = zansGFMul_8u(a, b, &expected, c);
            EXPECT_EQ(field.mul(a, b, ec), s == StatusOk ? expected : 0);
            EXPECT_EQ(ec.value(), s);
            s = zansGFAdd_8u(a, b, &expected, c);
            EXPECT_EQ(field.add(a, b, ec), s == StatusOk ? expected : 0);
            EXPECT_EQ(ec.value(), s);
            s = zansGFDiv_8u(a, b, &expected, c);
            EXPECT_EQ(field.div(a, b, ec), s == StatusOk ? expected : 0);
            EXPECT_EQ(ec.value(), s);
            s = zansGFInv_8u(a, &expected, c);
            EXPECT_EQ(field.inv(a, ec), s == StatusOk ? expected : 0);
            EXPECT_EQ(ec.value(), s);
            s = zansGFPow_8u(a, e, &expected, c);
            EXPECT_EQ(field.pow(a, e, ec), s == StatusOk ? expected : 0);
            EXPECT_EQ(ec.value(), s);
            s = zansGFExpAlpha_8u(a, &expected, c);
            EXPECT_EQ(field.exp(a, ec), s == StatusOk ? expected : 0);
            EXPECT_EQ(ec.value(), s);
            s = zansGFLogAlpha_8u(a, &expected, c);
            EXPECT_EQ(field.log(a, ec), s == StatusOk ? expected : 0);
            EXPECT_EQ(ec.value(), s);
        }
    }
    const Field field(0x13);
    EXPECT_THROW(field.div(5, 0), zandi::Error);
    EXPECT_THROW(field.inv(0), zandi::Error);
    EXPECT_THROW(field.mul(16, 1), zandi::Error);
}

TEST(CppField, MovingKeepsTheRecordAndEmptiesTheSource) {
    Field a(0x11D);
    const GFContext_8u* record = a.context();
    Field b = std::move(a);
    EXPECT_EQ(b.context(), record);
    EXPECT_EQ(b.mul(0x80, 2), 0x1D);
    EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move): defined empty state
    std::error_code ec;
    a.mul(1, 1, ec);
    EXPECT_EQ(ec, Status::nullPointer);
}

// ---- Poly -------------------------------------------------------------------

std::vector<std::uint8_t> randomCoefficients(std::mt19937& random, int degree, unsigned order) {
    std::vector<std::uint8_t> c(static_cast<std::size_t>(degree) + 1);
    for (std::uint8_t& v : c) v = static_cast<std::uint8_t>(random() % order);
    c.back() = static_cast<std::uint8_t>(1 + random() % (order - 1));
    return c;
}

// A C polynomial context in its own block, for the reference results.
struct CPoly {
    std::vector<std::uint8_t> bytes;
    PolyGFContext_8u* get() { return reinterpret_cast<PolyGFContext_8u*>(bytes.data()); }
    CPoly(const Field& field, int maxDegree) : bytes(static_cast<std::size_t>(maxDegree) + 21) {
        zansPolyGFInit_8u(field.context(), maxDegree, get());
    }
    CPoly(const Field& field, const std::vector<std::uint8_t>& c) : CPoly(field, static_cast<int>(c.size()) - 1) {
        zansPolyGFSetCoeffs_8u(c.data(), static_cast<std::int32_t>(c.size()) - 1, get());
    }
    std::vector<std::uint8_t> coefficients() {
        std::uint8_t* c = nullptr;
        std::int32_t d = 0;
        zansPolyGFGetRef_8u(&c, &d, nullptr, get());
        return std::vector<std::uint8_t>(c, c + d + 1);
    }
};

TEST(CppPoly, OperationsMatchTheCInterface) {
    std::mt19937 random(11);
    for (const unsigned mask : {0x13u, 0x11Du}) {
        const Field field(mask);
        for (int trial = 0; trial < 200; ++trial) {
            const auto ca = randomCoefficients(random, static_cast<int>(random() % 12), field.order());
            const auto cb = randomCoefficients(random, static_cast<int>(random() % 6), field.order());
            const Poly a(field, ca), b(field, cb);
            CPoly ra(field, ca), rb(field, cb);

            CPoly sum(field, 20), product(field, 20), quotient(field, 20), remainder(field, 20), g(field, 20);
            CPoly derivative(field, 20), shifted(field, 40);
            ASSERT_EQ(zansPolyGFAdd_8u(ra.get(), rb.get(), sum.get()), StatusOk);
            ASSERT_EQ(zansPolyGFMul_8u(ra.get(), rb.get(), product.get()), StatusOk);
            ASSERT_EQ(zansPolyGFDiv_8u(ra.get(), rb.get(), quotient.get(), remainder.get()), StatusOk);
            ASSERT_EQ(zansPolyGFGCD_8u(ra.get(), rb.get(), g.get()), StatusOk);
            ASSERT_EQ(zansPolyGFDerive_8u(ra.get(), derivative.get()), StatusOk);
            ASSERT_EQ(zansPolyGFShlC_8u(ra.get(), 3, shifted.get()), StatusOk);

            EXPECT_EQ((a + b).coefficients(), sum.coefficients());
            EXPECT_EQ((a - b).coefficients(), sum.coefficients());
            EXPECT_EQ((a * b).coefficients(), product.coefficients());
            const zandi::DivMod qr = Poly::divmod(a, b);
            EXPECT_EQ(qr.quotient.coefficients(), quotient.coefficients());
            EXPECT_EQ(qr.remainder.coefficients(), remainder.coefficients());
            EXPECT_EQ((a / b).coefficients(), quotient.coefficients());
            EXPECT_EQ((a % b).coefficients(), remainder.coefficients());
            EXPECT_EQ(Poly::gcd(a, b).coefficients(), g.coefficients());
            EXPECT_EQ(a.derivative().coefficients(), derivative.coefficients());
            EXPECT_EQ((a << 3).coefficients(), shifted.coefficients());
            EXPECT_EQ(((a << 3) >> 3), a);

            const std::uint32_t point = random() % field.order();
            std::uint8_t value = 0;
            ASSERT_EQ(zansPolyGFValue_8u(ra.get(), point, &value), StatusOk);
            EXPECT_EQ(a(point), value);

            std::vector<std::uint8_t> roots(ca.size());
            std::int32_t count = 0;
            ASSERT_EQ(zansPolyGFRoots_8u(ra.get(), roots.data(), &count), StatusOk);
            roots.resize(static_cast<std::size_t>(count));
            EXPECT_EQ(a.roots(), roots);
        }
    }
}

TEST(CppPoly, IdentitiesOnRandomPolynomials) {
    std::mt19937 random(5);
    const Field field(0x11D);
    for (int trial = 0; trial < 100; ++trial) {
        const Poly a(field, randomCoefficients(random, static_cast<int>(random() % 15), 256));
        const Poly b(field, randomCoefficients(random, static_cast<int>(random() % 8), 256));
        const Poly c(field, randomCoefficients(random, static_cast<int>(random() % 8), 256));
        // Division: a = q b + r with deg r < deg b (or r = 0).
        const zandi::DivMod qr = Poly::divmod(a, b);
        EXPECT_EQ(qr.quotient * b + qr.remainder, a);
        EXPECT_TRUE(qr.remainder.isZero() || qr.remainder.degree() < b.degree());
        // The gcd of a*c and b*c divides both.
        const Poly ac = a * c, bc = b * c;
        const Poly g = Poly::gcd(ac, bc);
        EXPECT_TRUE((ac % g).isZero());
        EXPECT_TRUE((bc % g).isZero());
        EXPECT_TRUE((g % c).isZero());
        // Product rule of the derivative.
        EXPECT_EQ((a * b).derivative(), a.derivative() * b + a * b.derivative());
        // Compound operators agree with the plain ones.
        Poly d = a.clone();
        d *= b;
        d += c;
        EXPECT_EQ(d, a * b + c);
    }
}

TEST(CppPoly, RootsOfAProductOfLinearFactors) {
    const Field field(0x13);
    Poly p(field, {1});
    for (const std::uint8_t r : {2, 3, 9, 14}) p *= Poly(field, {r, 1});
    EXPECT_EQ(p.degree(), 4);
    EXPECT_EQ(p.roots(), (std::vector<std::uint8_t>{2, 3, 9, 14}));
    for (const std::uint8_t r : p.roots()) EXPECT_EQ(p(r), 0);
}

TEST(CppPoly, IrreducibleAndPrimitiveBinaryPolynomials) {
    const Field binary(0x3);
    struct Case {
        unsigned mask;
        bool irreducible;
        bool primitive;
    } cases[] = {{0x11D, true, true}, {0x11B, true, false}, {0x13, true, true}, {0x1F, true, false},
                 {0x111, false, false}, {0x5, false, false}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> coefficients;
        for (unsigned m = c.mask; m != 0; m >>= 1) coefficients.push_back(static_cast<std::uint8_t>(m & 1));
        const Poly p(binary, coefficients);
        EXPECT_EQ(p.isIrreducible(), c.irreducible) << std::hex << c.mask;
        EXPECT_EQ(p.isPrimitive(), c.primitive) << std::hex << c.mask;
    }
    // x^2 + x + 1 splits over GF(4).
    EXPECT_TRUE(Poly(binary, {1, 1, 1}).isIrreducible());
    const Field gf4(0x7);
    EXPECT_FALSE(Poly(gf4, {1, 1, 1}).isIrreducible());
}

TEST(CppPoly, ConstructionDivisionByZeroAndMoves) {
    const Field field(0x13);
    const Poly zero(field);
    EXPECT_TRUE(zero.isZero());
    EXPECT_EQ(zero.degree(), 0);
    const Poly trimmed(field, {3, 1, 0, 0});  // zero leading coefficients dropped
    EXPECT_EQ(trimmed.degree(), 1);
    EXPECT_EQ(trimmed[1], 1);
    EXPECT_EQ(trimmed[7], 0);
    EXPECT_EQ(trimmed[-1], 0);

    std::error_code ec;
    Poly::divmod(trimmed, zero, ec);
    EXPECT_EQ(ec, Status::divideByZero);
    EXPECT_THROW(trimmed / zero, zandi::Error);
    EXPECT_THROW(trimmed << -1, zandi::Error);
    trimmed.shiftRight(-1, ec);
    EXPECT_EQ(ec, Status::negativeShift);
    EXPECT_THROW(trimmed(16), zandi::Error);  // not an element of GF(16)

    Poly a(field, {1, 2, 3});
    const PolyGFContext_8u* record = a.context();
    Poly b = std::move(a);
    EXPECT_EQ(b.context(), record);
    EXPECT_EQ(b.coefficients(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.clone(), b);
}

}  // namespace
