// SPDX-License-Identifier: Apache-2.0 OR MIT
// Polynomial contexts for the tests, a reference polynomial arithmetic that
// multiplies bit by bit (no tables), and a check that a failed call wrote
// nothing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "fields.hpp"
#include "frame/records.hpp"
#include "zandi.h"

namespace poly_testing {

using testing_support::TestField;
using Coeffs = std::vector<uint8_t>;

// Fields the identity tests loop over: m = 1, 2, 3, 4, 5, 8, and one whose
// primitive element is not x (0x11B).
inline const std::vector<uint32_t>& identityFieldPolynomials() {
    static const std::vector<uint32_t> polys = {0x3, 0x7, 0xB, 0x13, 0x25, 0x11D, 0x11B};
    return polys;
}
inline int32_t degreeOfMask(uint32_t poly) {
    int32_t m = 0;
    while ((poly >> (m + 1)) != 0) ++m;
    return m;
}

// A polynomial context in its own heap block, so it never moves. Its bytes
// are filled with 0xA5 before Init, so slots nobody wrote are recognisable.
class TestPoly {
public:
    TestPoly(const GFContext_8u* field, int32_t maxDegree, const Coeffs& coeffs = {})
        : bytes_(static_cast<size_t>(maxDegree) + 21, 0xA5) {
        EXPECT_EQ(zansPolyGFInit_8u(field, maxDegree, get()), StatusOk);
        if (!coeffs.empty()) set(coeffs);
    }
    TestPoly(const TestPoly&) = delete;
    TestPoly& operator=(const TestPoly&) = delete;

    PolyGFContext_8u* get() { return reinterpret_cast<PolyGFContext_8u*>(bytes_.data()); }
    const PolyGFContext_8u* get() const {
        return reinterpret_cast<const PolyGFContext_8u*>(bytes_.data());
    }
    operator PolyGFContext_8u*() { return get(); }
    operator const PolyGFContext_8u*() const { return get(); }

    // Records coefficients 0..size-1 with degree size - 1, as given.
    void set(const Coeffs& coeffs) {
        ASSERT_EQ(zansPolyGFSetCoeffs_8u(coeffs.data(), static_cast<int32_t>(coeffs.size()) - 1, get()),
                  StatusOk);
    }
    int32_t degree() const { return record()->degree; }
    int32_t capacity() const { return record()->capacity; }
    const GFContext_8u* field() const {
        return reinterpret_cast<const GFContext_8u*>(zandi::polyField(record()));
    }
    uint8_t* slots() { return bytes_.data() + zandi::kPolyHeaderSize; }
    // Slots 0..degree.
    Coeffs coeffs() const {
        const uint8_t* c = bytes_.data() + zandi::kPolyHeaderSize;
        return Coeffs(c, c + degree() + 1);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    const zandi::PolyRecord* record() const {
        return reinterpret_cast<const zandi::PolyRecord*>(bytes_.data());
    }
    std::vector<uint8_t> bytes_;
};

// Runs `call`, expects `expected`, and (for a failure) that not one byte of
// the given contexts changed.
template <class Call>
void expectStatusUntouched(Status expected, std::initializer_list<const TestPoly*> polys,
                           Call call) {
    std::vector<std::vector<uint8_t>> before;
    for (const TestPoly* p : polys) before.push_back(p->bytes());
    EXPECT_EQ(call(), expected);
    if (expected == StatusOk) return;
    size_t i = 0;
    for (const TestPoly* p : polys) EXPECT_EQ(p->bytes(), before[i++]) << "context " << i - 1;
}

// Reference arithmetic over GF(2^m) with the bitwise product.
struct RefField {
    int32_t m;
    uint32_t poly;
    explicit RefField(const TestField& f) : m(f.degree()), poly(f.polynomial()) {}
    uint32_t q() const { return 1u << m; }
    uint8_t mul(uint32_t a, uint32_t b) const {
        return static_cast<uint8_t>(m == 1 ? (a & b) : testing_support::slowMul(a, b, poly, m));
    }
    uint8_t inv(uint8_t a) const {
        for (uint32_t x = 1; x < q(); ++x)
            if (mul(a, x) == 1) return static_cast<uint8_t>(x);
        return 0;
    }
};

// Drops zero leading coefficients (keeps at least one).
inline Coeffs trim(Coeffs c) {
    while (c.size() > 1 && c.back() == 0) c.pop_back();
    if (c.empty()) c.push_back(0);
    return c;
}
inline bool isZero(const Coeffs& c) { return trim(c) == Coeffs{0}; }
inline int32_t deg(const Coeffs& c) { return static_cast<int32_t>(trim(c).size()) - 1; }

inline Coeffs refAdd(Coeffs a, const Coeffs& b) {
    if (a.size() < b.size()) a.resize(b.size(), 0);
    for (size_t i = 0; i < b.size(); ++i) a[i] ^= b[i];
    return trim(a);
}
inline Coeffs refMul(const RefField& f, const Coeffs& a, const Coeffs& b) {
    Coeffs p(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) p[i + j] ^= f.mul(a[i], b[j]);
    return trim(p);
}
// a = q*b + r with deg r < deg b, for a nonzero b.
inline void refDivMod(const RefField& f, Coeffs a, Coeffs b, Coeffs& q, Coeffs& r) {
    a = trim(a);
    b = trim(b);
    const int32_t d = deg(b);
    const uint8_t leadInv = f.inv(b.back());
    q.assign(a.size() > b.size() ? a.size() - b.size() + 1 : 1, 0);
    for (int32_t s = deg(a) - d; s >= 0; --s) {
        const uint8_t c = f.mul(a[s + d], leadInv);
        q[s] = c;
        for (int32_t t = 0; t <= d; ++t) a[s + t] ^= f.mul(c, b[t]);
    }
    q = trim(q);
    r = trim(d == 0 ? Coeffs{0} : Coeffs(a.begin(), a.begin() + std::min<size_t>(a.size(), d)));
}
inline bool refDivides(const RefField& f, const Coeffs& divisor, const Coeffs& a) {
    Coeffs q, r;
    refDivMod(f, a, divisor, q, r);
    return isZero(r);
}
inline uint8_t refEval(const RefField& f, const Coeffs& c, uint8_t x) {
    uint8_t y = 0;
    for (size_t i = c.size(); i-- > 0;) y = static_cast<uint8_t>(c[i] ^ f.mul(y, x));
    return y;
}

// degree + 1 random coefficients below q, the top one nonzero.
inline Coeffs randomPoly(std::mt19937& rng, uint32_t q, int32_t degree) {
    std::uniform_int_distribution<uint32_t> any(0, q - 1), nonzero(1, q - 1);
    Coeffs c(static_cast<size_t>(degree) + 1);
    for (auto& v : c) v = static_cast<uint8_t>(any(rng));
    c.back() = static_cast<uint8_t>(nonzero(rng));
    return c;
}

}  // namespace poly_testing
