// SPDX-License-Identifier: Apache-2.0 OR MIT
// Derivation of the known-field table. Every value follows from one rule,
// evaluated here at compile time:
//  1. alpha = 2 if x is primitive modulo P, else the smallest byte of
//     multiplicative order 255;
//  2. M = the minimal polynomial of alpha over GF(2);
//  3. beta = the smallest byte that is a root of M in the tower field;
//  4. toTower row j = beta^(log_alpha(2^j)), fromTower row j =
//     alpha^(log_beta(2^j)), toTowerSixteenth row j = beta^(16 log_alpha(2^j)),
//     towerExp[i] = beta^i, towerLog its inverse.
#include "tower/known_fields.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "field/binary_field.hpp"
#include "kernels/generic/tower_arith.hpp"

namespace zandi {
namespace {

// Not constexpr: reaching it during constant evaluation stops the build,
// which is how an impossible derivation step reports itself.
void derivationFailed() {}

// ---- Binary polynomials as bit masks.

constexpr int32_t binaryDegree(uint32_t p) {
    int32_t d = -1;
    while (p != 0) {
        ++d;
        p >>= 1;
    }
    return d;
}

constexpr uint32_t binaryRemainder(uint32_t a, uint32_t b) {
    const int32_t db = binaryDegree(b);
    for (int32_t d = binaryDegree(a); d >= db; --d)
        if ((a >> d) & 1u) a ^= b << (d - db);
    return a;
}

// Degree 8: irreducible when no polynomial of degree 1..4 divides it.
constexpr bool irreducibleOfDegree8(uint32_t p) {
    for (uint32_t divisor = 2; divisor < 32; ++divisor)
        if (binaryRemainder(p, divisor) == 0) return false;
    return true;
}

// ---- GF(2^8) modulo P, without tables.

constexpr uint8_t fieldMul(uint8_t a, uint8_t b, uint32_t poly) {
    return static_cast<uint8_t>(binaryFieldProduct(a, b, poly, 8));
}

// The divisors of the order test for 2^8 - 1 = 3 * 5 * 17.
constexpr uint32_t kOrderDivisors[] = {3, 5, 17, 255};

constexpr bool hasOrder255(uint8_t a, uint32_t poly) {
    return a != 0 && passesOrderTest(a, poly, 8, kOrderDivisors, 4);
}

// The element field initialisation picks for P.
constexpr uint8_t chooseAlpha(uint32_t poly) {
    return static_cast<uint8_t>(choosePrimitiveElement(hasOrder255(2, poly), poly, 8, kOrderDivisors, 4));
}

// ---- Table order: irreducible, x not primitive first, then x primitive.

constexpr std::array<uint32_t, kKnownFieldCount> orderedPolynomials() {
    std::array<uint32_t, kKnownFieldCount> out{};
    int32_t count = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        const bool wantPrimitive = pass == 1;
        for (uint32_t p = 0x100; p < 0x200; ++p) {
            if (!irreducibleOfDegree8(p) || hasOrder255(2, p) != wantPrimitive) continue;
            if (count == kKnownFieldCount) derivationFailed();
            out[count++] = p;
        }
    }
    if (count != kKnownFieldCount) derivationFailed();
    return out;
}

constexpr std::array<uint32_t, kKnownFieldCount> kPolynomials = orderedPolynomials();

// ---- One entry.

// Minimal polynomial of alpha over GF(2): the product of (X + alpha^(2^i)),
// i = 0..7, whose coefficients must come out as 0 or 1.
constexpr uint32_t minimalPolynomial(uint8_t alpha, uint32_t poly) {
    uint8_t c[9] = {1};
    uint8_t conjugate = alpha;
    for (int32_t i = 0; i < 8; ++i) {
        for (int32_t j = i + 1; j > 0; --j) c[j] = c[j - 1] ^ fieldMul(conjugate, c[j], poly);
        c[0] = fieldMul(conjugate, c[0], poly);
        conjugate = fieldMul(conjugate, conjugate, poly);
    }
    uint32_t mask = 0;
    for (int32_t j = 0; j <= 8; ++j) {
        if (c[j] > 1) derivationFailed();
        mask |= static_cast<uint32_t>(c[j]) << j;
    }
    return mask;
}

constexpr bool towerRoot(uint32_t binaryPoly, uint8_t b) {
    uint8_t acc = 0;
    for (int32_t j = binaryDegree(binaryPoly); j >= 0; --j)
        acc = static_cast<uint8_t>(towerMul(acc, b) ^ ((binaryPoly >> j) & 1u));
    return acc == 0;
}

constexpr KnownField deriveEntry(uint32_t poly) {
    KnownField e{};
    e.polynomial = poly;
    const uint8_t alpha = chooseAlpha(poly);

    uint8_t fieldExp[256] = {};
    uint8_t fieldLog[256] = {};
    uint8_t power = 1;
    for (int32_t i = 0; i < 255; ++i) {
        fieldExp[i] = power;
        fieldLog[power] = static_cast<uint8_t>(i);
        power = fieldMul(power, alpha, poly);
    }

    const uint32_t minimal = minimalPolynomial(alpha, poly);
    uint32_t beta = 1;
    while (beta < 256 && !towerRoot(minimal, static_cast<uint8_t>(beta))) ++beta;
    if (beta == 256) derivationFailed();

    e.towerLog[0] = 0xFF;
    uint8_t t = 1;
    for (int32_t i = 0; i < 256; ++i) {
        e.towerExp[i] = t;
        if (i < 255) {
            // beta is primitive (a conjugate of alpha's image), so no repeats.
            if (i > 0 && t == 1) derivationFailed();
            e.towerLog[t] = static_cast<uint8_t>(i);
        }
        t = towerMul(t, static_cast<uint8_t>(beta));
    }

    for (int32_t j = 0; j < 8; ++j) {
        const uint8_t bit = static_cast<uint8_t>(1u << j);
        const uint8_t to = e.towerExp[fieldLog[bit]];
        const uint8_t from = fieldExp[e.towerLog[bit]];
        const uint8_t toSixteenth = e.towerExp[(16 * fieldLog[bit]) % 255];
        for (int32_t lane = 0; lane < 16; ++lane) {
            e.toTowerMatrix[16 * j + lane] = to;
            e.toTowerSixteenthMatrix[16 * j + lane] = toSixteenth;
            e.fromTowerMatrix[16 * j + lane] = from;
        }
    }
    e.elements = alpha | (beta << 8);
    return e;
}

// Each entry is its own constant evaluation, which keeps every one well
// inside the compilers' evaluation limits.
template <size_t I>
constexpr KnownField kDerived = deriveEntry(kPolynomials[I]);

template <size_t... I>
constexpr std::array<KnownField, kKnownFieldCount> assemble(std::index_sequence<I...>) {
    return {kDerived<I>...};
}

constexpr std::array<KnownField, kKnownFieldCount> kKnownFields =
    assemble(std::make_index_sequence<kKnownFieldCount>{});

}  // namespace

const KnownField* knownFieldAt(int32_t index) {
    if (index < 0 || index >= kKnownFieldCount) return nullptr;
    return &kKnownFields[static_cast<size_t>(index)];
}

int32_t findKnownField(uint32_t polynomial) {
    for (int32_t i = 0; i < kKnownFieldCount; ++i)
        if (kKnownFields[static_cast<size_t>(i)].polynomial == polynomial) return i;
    return -1;
}

}  // namespace zandi
