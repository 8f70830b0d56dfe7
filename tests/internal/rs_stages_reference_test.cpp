// SPDX-License-Identifier: Apache-2.0 OR MIT
// The decoding stages against their direct definitions: syndromes as one
// Horner evaluation per root, the Chien search as a Horner evaluation at
// every point in turn, Forney's values from Horner evaluations and table
// products. The stages compute the same values another way (several roots
// per pass, exponents stepped in the log domain, points in blocks), so they
// must agree byte for byte over every sampled field, including bytes above
// the field's order, zero coefficients and roots at the first and last points.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "field/gf.hpp"
#include "poly/poly_ops.hpp"
#include "rs/decode_stages.hpp"
#include "rs/decoder_context.hpp"
#include "rs_test_support.hpp"
#include "table_solvers.hpp"

using namespace zandi;
using rs_testing::Code;
using Bytes = std::vector<uint8_t>;

namespace {

FieldView fieldOf(const Code& code) { return FieldView(reinterpret_cast<const GFRecord*>(code.field().get())); }

// Codes over every sampled field of degree 2 and up, with parity counts that
// cover every remainder of the roots taken four per pass, and first roots 1
// and two others.
std::vector<std::pair<uint32_t, int32_t>> sampleCodes() {
    std::vector<std::pair<uint32_t, int32_t>> codes;
    for (uint32_t poly : testing_support::sampleFieldPolynomials()) {
        const int32_t n = (1 << rs_testing::degreeOfPolynomial(poly)) - 1;
        if (n < 3) continue;
        for (int32_t twoT : {1, 2, 3, 4, 5, 6, 7, 9, 16, n - 1})
            if (twoT <= n - 1) codes.emplace_back(poly, n - twoT);
    }
    return codes;
}

// Random bytes over 0 .. 255, so bytes above the order occur; every so
// often a byte whose low m bits are zero.
Bytes randomBytes(std::mt19937& rng, int32_t count, int32_t order) {
    Bytes b(static_cast<size_t>(count));
    for (auto& x : b) x = rng() % 5 == 0 ? static_cast<uint8_t>(order * (rng() % 2)) : static_cast<uint8_t>(rng());
    return b;
}

int32_t referenceChien(const FieldView& f, const Bytes& locator, int32_t degree, Bytes& powers) {
    int32_t found = 0;
    for (int32_t j = 1; j <= f.n && found < degree; ++j)
        if (hornerEval(f, locator.data(), degree, f.expAt(j)) == 0) powers[static_cast<size_t>(found++)] = static_cast<uint8_t>(f.n - j);
    return found;
}

}  // namespace

TEST(RSStagesReference, SyndromesAreHornerAtEveryRoot) {
    std::mt19937 rng(2024);
    for (const auto& [poly, k] : sampleCodes()) {
        const int32_t order = 1 << rs_testing::degreeOfPolynomial(poly);
        const uint8_t firstRoots[] = {1, static_cast<uint8_t>(order - 1), static_cast<uint8_t>(2 + rng() % static_cast<uint32_t>(order - 2))};
        for (uint8_t firstRoot : firstRoots) {
            Code code(poly, k, firstRoot);
            const FieldView f = fieldOf(code);
            const int32_t n = code.n(), twoT = code.twoT();
            const uint8_t* roots = decodeRoots(code.decodeRecord());
            for (int32_t trial = 0; trial < 3; ++trial) {
                Bytes received = randomBytes(rng, n, order);
                if (trial == 2) {  // a single nonzero symbol
                    received.assign(static_cast<size_t>(n), 0);
                    received[rng() % received.size()] = 1;
                }
                Bytes slots(static_cast<size_t>(twoT + 1), 0xEE);
                PolyView s{f.record, 0, twoT + 1, slots.data()};
                computeSyndromes(f, received.data(), n - 1, roots, twoT, s);

                Bytes expected(static_cast<size_t>(twoT + 1));
                expected[0] = 1;
                for (int32_t i = 1; i <= twoT; ++i)
                    expected[static_cast<size_t>(i)] = hornerEval(f, received.data(), n - 1, roots[i - 1]);
                ASSERT_EQ(slots, expected) << std::hex << poly << std::dec << " k " << k << " root " << int(firstRoot);
                ASSERT_EQ(s.degree, trueDegree(f, expected.data(), twoT));
            }
        }
    }
}

// Locators with all their roots in the field (the first point, the last
// point and random ones), with repeated or missing roots, with zero and
// above-order coefficients, and all-zero ones whose every point is a root,
// where the search must stop at exactly deg-many.
TEST(RSStagesReference, ChienSearchFindsWhatHornerFinds) {
    std::mt19937 rng(99);
    for (uint32_t poly : testing_support::sampleFieldPolynomials()) {
        const int32_t m = rs_testing::degreeOfPolynomial(poly);
        if (m < 2) continue;
        testing_support::TestField field(m, poly);
        const FieldView f(reinterpret_cast<const GFRecord*>(field.get()));
        const int32_t n = f.n;
        for (int32_t trial = 0; trial < 40; ++trial) {
            const int32_t degree = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n - 1));
            Bytes locator(static_cast<size_t>(degree + 1));
            const int32_t kind = trial % 4;
            if (kind == 0 || kind == 1) {
                // A product of (1 + X x) over distinct powers; kind 1 repeats
                // one factor, so a root is missing.
                auto powers = rs_testing::distinctPositions(rng, n, degree);
                if (trial % 8 == 0) {  // roots at the last and first points
                    powers.front() = 0;
                    powers.back() = n - 1;
                }
                if (kind == 1 && degree > 1) powers[1] = powers[0];
                PolyView p{f.record, 0, degree + 1, locator.data()};
                locator[0] = 1;
                for (int32_t e : powers) {
                    const int32_t position = n - 1 - e;
                    mulErasureFactors(f, p, &position, 1, n);
                }
                const uint8_t scale = static_cast<uint8_t>(1 + rng() % static_cast<uint32_t>(n));
                for (auto& c : locator) c = f.mul(c, scale);
            } else if (kind == 2) {
                locator = randomBytes(rng, degree + 1, f.q);
            } else {
                for (auto& c : locator) c = static_cast<uint8_t>(f.q * (rng() % 2));  // zero in the field
            }
            const PolyView view{f.record, degree, degree + 1, locator.data()};
            Bytes powers(static_cast<size_t>(degree), 0xEE), expected(static_cast<size_t>(degree), 0xEE);
            const int32_t count = chienSearch(f, view, powers.data());
            ASSERT_EQ(count, referenceChien(f, locator, degree, expected)) << std::hex << poly << std::dec << " trial " << trial;
            ASSERT_EQ(powers, expected) << std::hex << poly << std::dec << " trial " << trial;
        }
    }
}

// Random derivatives and evaluators (above-order bytes included) at random
// powers, among them 0 and n - 1; in every other trial the derivative
// vanishes at one listed power, where the correction must stop having
// changed exactly the powers before it.
TEST(RSStagesReference, ForneyValuesMatchHornerAndTableProducts) {
    std::mt19937 rng(7);
    for (uint32_t poly : testing_support::sampleFieldPolynomials()) {
        const int32_t m = rs_testing::degreeOfPolynomial(poly);
        if (m < 2) continue;
        testing_support::TestField field(m, poly);
        const FieldView f(reinterpret_cast<const GFRecord*>(field.get()));
        const int32_t n = f.n;
        for (int32_t trial = 0; trial < 30; ++trial) {
            const int32_t count = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
            auto positions = rs_testing::distinctPositions(rng, n, count);
            Bytes powers;
            for (int32_t p : positions) powers.push_back(static_cast<uint8_t>(n - 1 - p));
            if (trial % 3 == 0) {
                powers.front() = 0;
                powers.back() = static_cast<uint8_t>(n - 1);
            }
            const int32_t derivativeDegree = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
            const int32_t evaluatorDegree = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
            Bytes derivative = randomBytes(rng, derivativeDegree + 2, f.q);
            Bytes evaluator = randomBytes(rng, evaluatorDegree + 1, f.q);
            PolyView d{f.record, derivativeDegree, derivativeDegree + 2, derivative.data()};
            if (trial % 2 == 1) {
                // d <- d * (x + X^-1) for one listed power X.
                const uint8_t e = powers[rng() % powers.size()];
                Bytes factor = {f.expAt(e == 0 ? 0 : n - e), 1};
                const PolyView fv{f.record, 1, 2, factor.data()};
                polyMul(f, d, fv, d);
            }
            const PolyView w{f.record, evaluatorDegree, evaluatorDegree + 1, evaluator.data()};
            const uint8_t firstRoot = static_cast<uint8_t>(1 + rng() % static_cast<uint32_t>(n));

            Bytes received = randomBytes(rng, n, f.q), expected = received;
            const int32_t g = ((2 - f.logOf(firstRoot)) % n + n) % n;
            bool expectedResult = true;
            for (uint8_t e : powers) {
                const uint8_t xInverse = f.expAt(n - e);
                const uint8_t dv = hornerEval(f, d.c, d.degree, xInverse);
                if (dv == 0) {
                    expectedResult = false;
                    break;
                }
                const uint8_t wv = hornerEval(f, w.c, w.degree, xInverse);
                expected[e] = static_cast<uint8_t>(expected[e] ^ f.div(f.mul(f.expAt((e * g) % n), wv), dv));
            }
            const bool result = correctErrata(f, received.data(), d, w, powers.data(), count, firstRoot);
            ASSERT_EQ(result, expectedResult) << std::hex << poly << std::dec << " trial " << trial;
            ASSERT_EQ(received, expected) << std::hex << poly << std::dec << " trial " << trial;
        }
    }
}
