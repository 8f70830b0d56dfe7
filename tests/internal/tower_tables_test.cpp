// SPDX-License-Identifier: Apache-2.0 OR MIT
// The GF(16) tables, the scalar tower arithmetic and the known-field table,
// against brute force: every entry's conversion is a field isomorphism, its
// power and logarithm tables are consistent with it, and its alpha is the
// one field initialisation picks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fields.hpp"
#include "tower/known_fields.hpp"
#include "kernels/generic/tower_arith.hpp"
#include "tower/tower_poly.hpp"
#include "tower_testing.hpp"

using namespace testing_support;
using tower_testing::gf16;
using tower_testing::towerProduct;
using zandi::KnownField;

namespace {

// Image of a byte under a matrix: exclusive or of the rows of its set bits.
uint8_t applyMatrix(const uint8_t* matrix, uint8_t v) {
    uint8_t r = 0;
    for (int32_t j = 0; j < 8; ++j)
        if ((v >> j) & 1u) r ^= matrix[16 * j];
    return r;
}

// Image of a byte under an affine-transform matrix, read as gf2p8affineqb
// reads it: bit i of the image is the parity of byte 7 - i and the input.
uint8_t applyAffine(uint64_t matrix, uint8_t v) {
    uint32_t image = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t selected = static_cast<uint32_t>(matrix >> (8 * (7 - i))) & v & 0xFFu, parity = 0;
        for (; selected != 0; selected &= selected - 1) parity ^= 1u;
        image |= parity << i;
    }
    return static_cast<uint8_t>(image);
}

bool aligned16(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

std::vector<uint8_t> rowBytes(const uint8_t* matrix) {
    std::vector<uint8_t> out;
    for (int32_t j = 0; j < 8; ++j) out.push_back(matrix[16 * j]);
    return out;
}

}  // namespace

TEST(Gf16Tables, ValuesAndAlignment) {
    const uint8_t log[16] = {0xC0, 0x00, 0x01, 0x04, 0x02, 0x08, 0x05, 0x0A,
                             0x03, 0x0E, 0x09, 0x07, 0x06, 0x0D, 0x0B, 0x0C};
    const uint8_t exp[16] = {0x01, 0x02, 0x04, 0x08, 0x03, 0x06, 0x0C, 0x0B,
                             0x05, 0x0A, 0x07, 0x0E, 0x0F, 0x0D, 0x09, 0x01};
    const uint8_t row9[16] = {0x00, 0x09, 0x01, 0x08, 0x02, 0x0B, 0x03, 0x0A,
                              0x04, 0x0D, 0x05, 0x0C, 0x06, 0x0F, 0x07, 0x0E};
    const auto& t = zandi::kGf16;
    EXPECT_EQ(std::memcmp(t.log, log, 16), 0);
    EXPECT_EQ(std::memcmp(t.exp, exp, 16), 0);
    EXPECT_EQ(std::memcmp(t.mul[9], row9, 16), 0);
    for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t j = 0; j < 16; ++j) ASSERT_EQ(t.mul[r][j], gf16(r, j)) << r << "*" << j;
    for (uint8_t b : t.nibbleMask) EXPECT_EQ(b, 0x0F);
    for (const void* p : {static_cast<const void*>(t.log), static_cast<const void*>(t.exp),
                          static_cast<const void*>(t.mul), static_cast<const void*>(t.nibbleMask)})
        EXPECT_TRUE(aligned16(p));
}

// The tower product of the table derivation, and the branch-free scalar
// arithmetic of the solvers (logarithms to a fixed generator, zero factors
// sent to the zero tail of the power table), against the reference product
// for every pair.
TEST(TowerScalarArithmetic, ProductsQuotientsAndInversesOfEveryPair) {
    for (uint32_t a = 0; a < 256; ++a) {
        const auto x = static_cast<uint8_t>(a);
        if (a != 0) ASSERT_EQ(towerProduct(x, zandi::towerInverse(x)), 1) << a;
        for (uint32_t b = 0; b < 256; ++b) {
            const auto y = static_cast<uint8_t>(b);
            const uint8_t expected = towerProduct(x, y);
            ASSERT_EQ(zandi::towerMul(x, y), expected) << a << "*" << b;
            ASSERT_EQ(zandi::towerProduct(x, y), expected) << a << "*" << b;
            if (b != 0) ASSERT_EQ(towerProduct(zandi::towerQuotient(x, y), y), x) << a << "/" << b;
        }
    }
}

// The affine matrices of the constant products, read as the byte affine
// transform reads them (bit i of the image is the parity of byte 7 - i
// and the input), against the reference product for every pair.
TEST(TowerAffineMatrices, EveryMatrixIsItsConstantsProduct) {
    for (uint32_t w = 0; w < 256; ++w) {
        const uint64_t matrix = zandi::kTowerAffine.matrix[w];
        for (uint32_t v = 0; v < 256; ++v)
            ASSERT_EQ(applyAffine(matrix, static_cast<uint8_t>(v)),
                      towerProduct(static_cast<uint8_t>(w), static_cast<uint8_t>(v)))
                << w << "*" << v;
    }
    EXPECT_TRUE(aligned16(zandi::kTowerAffine.matrix));
}

// The basis change to the field of gf2p8mulb: the two matrices are inverse,
// the map is multiplicative on every pair (the tower product against the
// product modulo x^8 + x^4 + x^3 + x + 1), and the nibble tables give the
// images of the GF(16) powers in either nibble.
TEST(GfniBasis, InverseMatricesOfAFieldIsomorphism) {
    const auto& b = zandi::kGfniBasis;
    EXPECT_EQ(zandi::kGfniPolynomial, 0x11Bu);
    uint8_t to[256];
    for (uint32_t v = 0; v < 256; ++v) {
        const auto x = static_cast<uint8_t>(v);
        to[v] = applyAffine(b.toGfni, x);
        ASSERT_EQ(applyAffine(b.fromGfni, to[v]), x) << v;
        ASSERT_EQ(applyAffine(b.toGfni, applyAffine(b.fromGfni, x)), x) << v;
    }
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y)
            ASSERT_EQ(to[towerProduct(static_cast<uint8_t>(x), static_cast<uint8_t>(y))],
                      slowMul(to[x], to[y], zandi::kGfniPolynomial, 8))
                << x << "*" << y;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t power = zandi::kGf16.exp[i];
        EXPECT_EQ(b.lowOfLog[i], to[power]) << i;
        EXPECT_EQ(b.highOfLog[i], to[power << 4]) << i;
    }
    EXPECT_TRUE(aligned16(b.lowOfLog));
    EXPECT_TRUE(aligned16(b.highOfLog));
}

// Table order, polynomial, alpha and beta of all 30 entries.
TEST(KnownFieldTable, PolynomialsAlphasAndBetasInTableOrder) {
    const struct {
        uint32_t poly;
        uint8_t alpha, beta;
    } expected[30] = {{0x11B, 0x03, 0x2D}, {0x139, 0x03, 0x20}, {0x13F, 0x03, 0x61}, {0x177, 0x03, 0x24},
                      {0x17B, 0x09, 0x93}, {0x18B, 0x06, 0x20}, {0x19F, 0x03, 0x94}, {0x1A3, 0x03, 0x84},
                      {0x1B1, 0x06, 0x29}, {0x1BD, 0x07, 0x24}, {0x1D7, 0x07, 0x24}, {0x1DD, 0x06, 0x29},
                      {0x1F3, 0x06, 0x20}, {0x1F9, 0x03, 0x93}, {0x11D, 0x02, 0x2D}, {0x12B, 0x02, 0x61},
                      {0x12D, 0x02, 0x20}, {0x14D, 0x02, 0x29}, {0x15F, 0x02, 0x28}, {0x163, 0x02, 0x63},
                      {0x165, 0x02, 0x62}, {0x169, 0x02, 0x10}, {0x171, 0x02, 0x24}, {0x187, 0x02, 0x93},
                      {0x18D, 0x02, 0x87}, {0x1A9, 0x02, 0x97}, {0x1C3, 0x02, 0x96}, {0x1CF, 0x02, 0x84},
                      {0x1E7, 0x02, 0x94}, {0x1F5, 0x02, 0x86}};
    for (int32_t i = 0; i < zandi::kKnownFieldCount; ++i) {
        const KnownField* e = zandi::knownFieldAt(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->polynomial, expected[i].poly) << i;
        EXPECT_EQ(e->elements, expected[i].alpha | (expected[i].beta << 8u)) << i;
        EXPECT_EQ(zandi::findKnownField(e->polynomial), i);
    }
    EXPECT_EQ(zandi::knownFieldAt(-1), nullptr);
    EXPECT_EQ(zandi::knownFieldAt(30), nullptr);

    // The table covers exactly the irreducible polynomials of degree 8.
    std::vector<uint32_t> polys;
    for (const auto& e : expected) polys.push_back(e.poly);
    std::sort(polys.begin(), polys.end());
    EXPECT_EQ(polys, irreduciblePolynomials(8));
}

TEST(KnownFieldTable, LookupMissesEverythingElse) {
    for (uint32_t p = 0; p < 0x100; ++p) ASSERT_EQ(zandi::findKnownField(p), -1) << p;
    for (uint32_t p : {0x100u, 0x11Cu, 0x1FFu, 0x200u, 0x1011Du, 0xFFFFFFFFu})
        EXPECT_EQ(zandi::findKnownField(p), -1) << p;
}

TEST(KnownFieldTable, TellingRows) {
    const KnownField* f11d = zandi::knownFieldAt(zandi::findKnownField(0x11D));
    const KnownField* f11b = zandi::knownFieldAt(zandi::findKnownField(0x11B));
    ASSERT_NE(f11d, nullptr);
    ASSERT_NE(f11b, nullptr);
    using Bytes = std::vector<uint8_t>;
    EXPECT_EQ(rowBytes(f11d->toTowerMatrix), (Bytes{0x01, 0x2D, 0x4C, 0x27, 0x37, 0xC6, 0x44, 0x15}));
    EXPECT_EQ(rowBytes(f11d->fromTowerMatrix), (Bytes{0x01, 0x4E, 0x99, 0x44, 0x18, 0xDE, 0xD9, 0x2E}));
    EXPECT_EQ(Bytes(f11d->towerExp, f11d->towerExp + 12),
              (Bytes{0x01, 0x2D, 0x4C, 0x27, 0x37, 0xC6, 0x44, 0x15, 0x5D, 0xFB, 0xF9, 0xB0}));
    EXPECT_EQ(Bytes(f11d->towerLog, f11d->towerLog + 12),
              (Bytes{0xFF, 0x00, 0x22, 0x88, 0x44, 0x11, 0xAA, 0x55, 0x66, 0xDD, 0x33, 0xEE}));
    EXPECT_EQ(rowBytes(f11b->toTowerMatrix), (Bytes{0x01, 0x2C, 0x4D, 0x47, 0x36, 0xDD, 0x3E, 0xE7}));
    EXPECT_EQ(rowBytes(f11b->fromTowerMatrix), (Bytes{0x01, 0x5C, 0xE0, 0x50, 0x1E, 0xB2, 0xB5, 0x3A}));
    // Same beta, same power and logarithm tables.
    EXPECT_EQ(std::memcmp(f11b->towerExp, f11d->towerExp, 256), 0);
    EXPECT_EQ(std::memcmp(f11b->towerLog, f11d->towerLog, 256), 0);
}

// For every entry: phi(a*b) = phi(a)*phi(b) for all a, b; the two matrices
// are inverse; towerExp[i] = phi(alpha^i); towerLog inverts towerExp; alpha
// is the field's primitive element.
TEST(KnownFieldTable, EveryEntryIsAnIsomorphismWithConsistentTables) {
    for (int32_t index = 0; index < zandi::kKnownFieldCount; ++index) {
        const KnownField& e = *zandi::knownFieldAt(index);
        const uint32_t poly = e.polynomial;
        SCOPED_TRACE(poly);
        for (const void* p :
             {static_cast<const void*>(e.toTowerMatrix), static_cast<const void*>(e.fromTowerMatrix),
              static_cast<const void*>(e.toTowerSixteenthMatrix), static_cast<const void*>(e.towerExp), static_cast<const void*>(e.towerLog)})
            EXPECT_TRUE(aligned16(p));
        for (int32_t j = 0; j < 8; ++j)
            for (int32_t lane = 1; lane < 16; ++lane) {
                ASSERT_EQ(e.toTowerMatrix[16 * j + lane], e.toTowerMatrix[16 * j]);
                ASSERT_EQ(e.fromTowerMatrix[16 * j + lane], e.fromTowerMatrix[16 * j]);
            }
        EXPECT_EQ(e.toTowerMatrix[0], 1);
        EXPECT_EQ(e.fromTowerMatrix[0], 1);

        uint8_t phi[256];
        for (uint32_t a = 0; a < 256; ++a) {
            phi[a] = applyMatrix(e.toTowerMatrix, static_cast<uint8_t>(a));
            ASSERT_EQ(applyMatrix(e.fromTowerMatrix, phi[a]), a);
            uint8_t sixteenth = phi[a];
            for (int32_t i = 0; i < 4; ++i) sixteenth = towerProduct(sixteenth, sixteenth);
            ASSERT_EQ(applyMatrix(e.toTowerSixteenthMatrix, static_cast<uint8_t>(a)), sixteenth) << a;
        }
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t b = a; b < 256; ++b)
                ASSERT_EQ(phi[slowMul(a, b, poly, 8)], towerProduct(phi[a], phi[b])) << a << "*" << b;

        TestField field(8, poly);
        const uint8_t alpha = static_cast<uint8_t>(e.elements & 0xFF);
        EXPECT_EQ(alpha, field.alpha());
        EXPECT_EQ(slowOrder(alpha, poly, 8), 255u);
        EXPECT_EQ(phi[alpha], (e.elements >> 8) & 0xFF);
        uint32_t power = 1;
        for (int32_t i = 0; i < 256; ++i) {
            ASSERT_EQ(e.towerExp[i], phi[power]) << i;
            if (i < 255) ASSERT_EQ(e.towerLog[e.towerExp[i]], i);
            power = slowMul(power, alpha, poly, 8);
        }
        EXPECT_EQ(e.towerExp[255], 1);
        EXPECT_EQ(e.towerLog[0], 0xFF);
    }
}
