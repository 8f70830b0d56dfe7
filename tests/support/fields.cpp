// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "fields.hpp"

#include <cstdio>
#include <cstdlib>

#include "field/gf.hpp"

namespace testing_support {

uint32_t slowMul(uint32_t a, uint32_t b, uint32_t poly, int32_t m) {
    uint32_t r = 0;
    for (int32_t i = 0; i < m; ++i)
        if ((b >> i) & 1u) r ^= a << i;
    for (int32_t i = 2 * m - 2; i >= m; --i)
        if ((r >> i) & 1u) r ^= poly << (i - m);
    return r;
}

uint32_t slowOrder(uint32_t a, uint32_t poly, int32_t m) {
    const uint32_t q = 1u << m;
    uint32_t x = a % q;
    if (x == 0) return 0;
    for (uint32_t k = 1; k <= q; ++k) {
        if (x == 1) return k;
        x = slowMul(x, a, poly, m);
    }
    return 0;
}

static int32_t bitDegree(uint32_t p) {
    int32_t d = -1;
    while (p >> (d + 1)) ++d;
    return d;
}

static uint32_t binaryMod(uint32_t a, uint32_t b) {
    const int32_t db = bitDegree(b);
    for (int32_t i = bitDegree(a); i >= db; --i)
        if ((a >> i) & 1u) a ^= b << (i - db);
    return a;
}

bool slowIrreducible(uint32_t poly) {
    const int32_t m = bitDegree(poly);
    if (m < 1) return false;
    for (uint32_t d = 2; bitDegree(d) <= m / 2; ++d)
        if (binaryMod(poly, d) == 0) return false;
    return true;
}

std::vector<uint32_t> irreduciblePolynomials(int32_t m) {
    std::vector<uint32_t> out;
    for (uint32_t p = 1u << m; p < (2u << m); ++p)
        if (slowIrreducible(p)) out.push_back(p);
    return out;
}

std::vector<uint32_t> sampleFieldPolynomials() {
    return {0x3, 0x7, 0xB, 0xD, 0x13, 0x19, 0x1F, 0x25, 0x3D, 0x43, 0x67, 0x83, 0x89, 0xF1,
            0x11D, 0x11B, 0x12D, 0x171, 0x187, 0x1F9};
}

TestField::TestField(int32_t degree, uint32_t polynomialMask)
    : bytes_(static_cast<size_t>(2 * (1 << degree) + 28)), degree_(degree), polynomial_(polynomialMask) {
    std::vector<uint8_t> coefficients(static_cast<size_t>(degree + 1));
    for (int32_t i = 0; i <= degree; ++i) coefficients[i] = (polynomialMask >> i) & 1u;
    const Status s = zansGFInit_8u(degree, coefficients.data(), reinterpret_cast<GFContext_8u*>(bytes_.data()));
    if (s != StatusOk) {
        std::fprintf(stderr, "TestField: zansGFInit_8u(%d, 0x%X) returned %d\n", degree, polynomialMask, s);
        std::abort();
    }
}

uint8_t TestField::alpha() const {
    return reinterpret_cast<const zandi::GFRecord*>(bytes_.data())->primitiveElement;
}

}  // namespace testing_support
