// SPDX-License-Identifier: Apache-2.0 OR MIT
// Irreducibility and primitivity tests against brute force: trial division
// over GF(2), factorisation by exhaustive products over small fields, and
// the order of x by repeated multiplication.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "field/gf.hpp"
#include "fields.hpp"
#include "frame/records.hpp"
#include "poly/poly_tests.hpp"
#include "test_core.h"
#include "zandi.h"

using namespace testing_support;

namespace {

int32_t bitDegree(uint64_t p) {
    int32_t d = -1;
    while (d < 63 && (p >> (d + 1)) != 0) ++d;
    return d;
}

// Coefficient bytes of a binary polynomial (bit i = coefficient of x^i),
// padded with zeros up to `recordedDegree`.
std::vector<uint8_t> bitsOf(uint64_t mask, int32_t recordedDegree) {
    std::vector<uint8_t> c(static_cast<size_t>(recordedDegree + 1), 0);
    for (int32_t i = 0; i <= recordedDegree && i < 64; ++i) c[i] = (mask >> i) & 1u;
    return c;
}

const GFContext_8u* binary() { return reinterpret_cast<const GFContext_8u*>(zandi::binaryField()); }

// A polynomial record laid out by hand, recorded at degree size - 1.
class Record {
public:
    Record(const GFContext_8u* field, const std::vector<uint8_t>& coefficients)
        : bytes_(zandi::kPolyHeaderSize + coefficients.size()) {
        auto* r = reinterpret_cast<zandi::PolyRecord*>(bytes_.data());
        r->identifier = CtxIdPolyGF;
        r->capacity = static_cast<int32_t>(coefficients.size());
        r->degree = r->capacity - 1;
        zandi::setPolyField(r, reinterpret_cast<const zandi::GFRecord*>(field));
        std::memcpy(bytes_.data() + zandi::kPolyHeaderSize, coefficients.data(), coefficients.size());
    }
    const PolyGFContext_8u* get() const { return reinterpret_cast<const PolyGFContext_8u*>(bytes_.data()); }
    zandi::PolyRecord* record() { return reinterpret_cast<zandi::PolyRecord*>(bytes_.data()); }
    const uint8_t* coefficients() const { return bytes_.data() + zandi::kPolyHeaderSize; }

private:
    std::vector<uint8_t> bytes_;
};

int32_t irreducible(const GFContext_8u* field, const std::vector<uint8_t>& c) {
    Record r(field, c);
    int32_t flag = -1;
    EXPECT_EQ(zansPolyGFIrreducible_8u(r.get(), &flag), StatusOk);
    return flag;
}
int32_t primitive(const std::vector<uint8_t>& c, int32_t knownIrreducible) {
    Record r(binary(), c);
    int32_t flag = -1;
    EXPECT_EQ(zansPolyGFPrimitive_8u(r.get(), knownIrreducible, &flag), StatusOk);
    return flag;
}

// Remainder of binary polynomials.
uint64_t binaryMod(uint64_t a, uint64_t b) {
    const int32_t db = bitDegree(b);
    for (int32_t i = bitDegree(a); i >= db; --i)
        if ((a >> i) & 1u) a ^= b << (i - db);
    return a;
}
// True when g has a factor of degree 1 .. k (trial division).
bool hasFactorUpTo(uint64_t g, int32_t k) {
    for (uint64_t d = 2; bitDegree(d) <= k; ++d)
        if (binaryMod(g, d) == 0) return true;
    return false;
}

// Order of x modulo f by repeated multiplication by x; 0 when x^k never
// reaches 1 (f divisible by x). For f = x + 1, x = 1 and the order is 1.
uint32_t orderOfX(uint32_t f) {
    const int32_t n = bitDegree(f);
    uint32_t r = 1;
    for (uint32_t k = 1; k <= (1u << n); ++k) {
        r <<= 1;
        if ((r >> n) & 1u) r ^= f;
        if (r == 1) return k;
    }
    return 0;
}

// a * b mod f for binary polynomials of degree below 34, bit by bit.
uint64_t mulMod(uint64_t a, uint64_t b, uint64_t f) {
    const int32_t n = bitDegree(f);
    uint64_t r = 0;
    for (int32_t i = bitDegree(b); i >= 0; --i) {
        r <<= 1;
        if ((r >> n) & 1u) r ^= f;
        if ((b >> i) & 1u) r ^= a;
    }
    return r;
}
uint64_t xPowMod(uint64_t e, uint64_t f) {
    uint64_t r = 1, base = binaryMod(2, f);
    for (; e != 0; e >>= 1) {
        if (e & 1u) r = mulMod(r, base, f);
        base = mulMod(base, base, f);
    }
    return r;
}
uint64_t clmul(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    for (int32_t i = 0; i < 64; ++i)
        if ((b >> i) & 1u) r ^= a << i;
    return r;
}

}  // namespace

// Every binary polynomial of degree 1 .. 12 against trial division; the
// counts of irreducible ones per degree come out of the same enumeration.
TEST(PolyIrreducible, EveryBinaryPolynomialUpToDegree12) {
    const int32_t expectedCounts[9] = {0, 2, 1, 2, 3, 6, 9, 18, 30};
    for (int32_t n = 1; n <= 12; ++n) {
        int32_t count = 0;
        for (uint32_t f = 1u << n; f < (2u << n); ++f) {
            const int32_t flag = irreducible(binary(), bitsOf(f, n));
            ASSERT_EQ(flag, slowIrreducible(f) ? 1 : 0) << std::hex << f;
            count += flag;
        }
        if (n <= 8) EXPECT_EQ(count, expectedCounts[n]) << "degree " << n;
    }
}

// A binary polynomial can split over GF(2^m): compare with every product of
// two monic polynomials over that field whose coefficients are all 0 or 1.
TEST(PolyIrreducible, OverLargerFieldsMatchesExhaustiveFactorisation) {
    struct Case { int32_t m; uint32_t fieldPoly; int32_t maxDegree; };
    for (const Case& k : {Case{2, 0x7, 8}, Case{3, 0xB, 6}, Case{4, 0x13, 4}}) {
        TestField field(k.m, k.fieldPoly);
        const uint32_t q = 1u << k.m;
        std::vector<uint8_t> mul(q * q);
        for (uint32_t a = 0; a < q; ++a)
            for (uint32_t b = 0; b < q; ++b) mul[a * q + b] = static_cast<uint8_t>(slowMul(a, b, k.fieldPoly, k.m));
        // Monic polynomials of degree d over GF(q), lower coefficients from a counter.
        auto monic = [&](int32_t d, uint32_t index) {
            std::vector<uint8_t> c(static_cast<size_t>(d + 1));
            for (int32_t i = 0; i < d; ++i, index /= q) c[i] = static_cast<uint8_t>(index % q);
            c[d] = 1;
            return c;
        };
        for (int32_t n = 1; n <= k.maxDegree; ++n) {
            std::set<uint32_t> reducible;  // binary masks that factor over GF(q)
            for (int32_t d = 1; d <= n / 2; ++d) {
                std::vector<std::vector<uint8_t>> others;
                for (uint32_t ib = 0; ib < (1u << (k.m * (n - d))); ++ib) others.push_back(monic(n - d, ib));
                for (uint32_t ia = 0; ia < (1u << (k.m * d)); ++ia) {
                    const auto a = monic(d, ia);
                    for (const auto& b : others) {
                        uint32_t mask = 0;
                        bool isBinary = true;
                        for (int32_t s = 0; s <= n && isBinary; ++s) {
                            uint8_t acc = 0;
                            for (int32_t i = s > n - d ? s - (n - d) : 0; i <= d && i <= s; ++i)
                                acc ^= mul[a[i] * q + b[s - i]];
                            isBinary = acc <= 1;
                            mask |= static_cast<uint32_t>(acc) << s;
                        }
                        if (isBinary) reducible.insert(mask);
                    }
                }
            }
            for (uint32_t f = 1u << n; f < (2u << n); ++f)
                ASSERT_EQ(irreducible(field, bitsOf(f, n)), reducible.count(f) ? 0 : 1)
                    << "m " << k.m << " f " << std::hex << f;
        }
    }
    // x^2 + x + 1 has its roots in GF(4).
    TestField gf4(2, 0x7);
    EXPECT_EQ(irreducible(gf4, {1, 1, 1}), 0);
    EXPECT_EQ(irreducible(binary(), {1, 1, 1}), 1);
}

// f is read as a binary polynomial: only the low bit of each coefficient
// counts, over any field.
TEST(PolyIrreducible, CoefficientsCountByTheirLowBit) {
    std::mt19937 rng(20261222);
    TestField gf4(2, 0x7);
    for (int32_t trial = 0; trial < 400; ++trial) {
        const int32_t n = 2 + static_cast<int32_t>(rng() % 9);
        std::vector<uint8_t> bytes(static_cast<size_t>(n + 1)), bits(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(rng());
            bits[i] = bytes[i] & 1u;
        }
        bytes[n] |= 1u;  // keep the degree
        bits[n] = 1;
        ASSERT_EQ(irreducible(binary(), bytes), irreducible(binary(), bits));
        ASSERT_EQ(irreducible(gf4, bytes), irreducible(gf4, bits));
        ASSERT_EQ(primitive(bytes, 0), primitive(bits, 0));
        ASSERT_EQ(primitive(bytes, 1), primitive(bits, 1));
    }
}

// Zero coefficients at the recorded degree: the modulus is the true
// polynomial g, the stages follow the recorded degree n, so the flag is 1
// exactly when g is nonzero and has no factor of degree up to n / 2.
TEST(PolyIrreducible, ZeroLeadingCoefficients) {
    for (uint32_t g = 0; g < 128; ++g) {
        const int32_t trueDegree = g == 0 ? 0 : bitDegree(g);
        for (int32_t n = std::max(trueDegree + 1, 2); n <= trueDegree + 4; ++n) {
            const int32_t want = (g != 0 && !hasFactorUpTo(g, n / 2)) ? 1 : 0;
            ASSERT_EQ(irreducible(binary(), bitsOf(g, n)), want) << g << " at degree " << n;
        }
    }
    EXPECT_EQ(irreducible(binary(), {1, 1, 1, 0, 0}), 0);  // x^2 + x + 1 recorded at 4
    EXPECT_EQ(irreducible(binary(), {0, 0, 0}), 0);        // the gcd is x
    // Degrees 0 and 1 pass without any stage and without scratch memory.
    zanTestReset();
    for (const auto& c : std::vector<std::vector<uint8_t>>{{0}, {1}, {0, 0}, {0, 1}, {1, 1}})
        EXPECT_EQ(irreducible(binary(), c), 1);
    EXPECT_EQ(zanTestAllocations(), 0);
}

// Every binary polynomial of degree 1 .. 8 against the order of x. Degree 1
// is the exception by design: with N = 1 the power step returns x itself,
// unreduced, which is not 1, so both x and x + 1 give 0 although x + 1 is
// primitive in the textbook sense (x = 1 generates GF(2)*).
TEST(PolyPrimitive, EveryBinaryPolynomialUpToDegree8) {
    const int32_t textbookCounts[9] = {0, 1, 1, 2, 2, 6, 6, 18, 16};
    for (int32_t n = 1; n <= 8; ++n) {
        const uint32_t full = (1u << n) - 1u;
        int32_t textbook = 0, library = 0;
        for (uint32_t f = 1u << n; f < (2u << n); ++f) {
            const bool fullOrder = orderOfX(f) == full;
            const bool isPrimitive = slowIrreducible(f) && fullOrder;
            textbook += isPrimitive ? 1 : 0;
            const int32_t want = n == 1 ? 0 : (isPrimitive ? 1 : 0);
            const int32_t got = primitive(bitsOf(f, n), 0);
            ASSERT_EQ(got, want) << std::hex << f;
            library += got;
            // Vouching for irreducibility leaves only the order test, which
            // no reducible polynomial passes (its unit group is smaller).
            ASSERT_EQ(primitive(bitsOf(f, n), 1), n == 1 ? 0 : (fullOrder ? 1 : 0)) << std::hex << f;
        }
        EXPECT_EQ(textbook, textbookCounts[n]) << "degree " << n;
        EXPECT_EQ(library, n == 1 ? 0 : textbookCounts[n]) << "degree " << n;
    }
}

TEST(PolyPrimitive, WorkedCases) {
    EXPECT_EQ(primitive({1, 1, 1}, 1), 1);                       // x^2 + x + 1
    EXPECT_EQ(primitive({1, 1, 0, 0, 1}, 1), 1);                 // x^4 + x + 1
    EXPECT_EQ(primitive({1, 0, 1, 1, 1, 0, 0, 0, 1}, 1), 1);     // 0x11D
    EXPECT_EQ(primitive({1, 1, 1, 1, 1}, 1), 0);                 // x^5 = 1
    EXPECT_EQ(primitive({1, 1, 0, 1, 1, 0, 0, 0, 1}, 1), 0);     // 0x11B: x^51 = 1
    EXPECT_EQ(primitive({1, 0, 1}, 1), 0);                       // x^2 + 1: x^3 = x
    EXPECT_EQ(primitive({1}, 1), 1);                             // N = 0, no factor row
    // A reducible polynomial stops at the irreducibility test, with no
    // scratch of the primitivity test.
    zanTestReset();
    EXPECT_EQ(primitive({1, 0, 1}, 0), 0);
    EXPECT_EQ(primitive({1, 0, 1}, 7), 0);
    EXPECT_EQ(zanTestAllocations(), 8);  // the irreducibility test's four, twice
}

// A coefficient 0 at the recorded degree means f is not of that degree:
// never primitive, whatever the caller vouches for.
TEST(PolyPrimitive, ZeroLeadingCoefficientIsNotPrimitive) {
    EXPECT_EQ(primitive({0}, 1), 0);
    EXPECT_EQ(primitive({0}, 0), 0);
    for (uint32_t g = 1; g < 64; ++g) {
        for (int32_t n = bitDegree(g) + 1; n <= 8; ++n) {
            ASSERT_EQ(primitive(bitsOf(g, n), 1), 0) << g << " at degree " << n;
            ASSERT_EQ(primitive(bitsOf(g, n), 0), 0) << g << " at degree " << n;
        }
    }
}

// Degree 32 (N = 2^32 - 1, the full factor row) and 33 (N stays 2^32 - 1,
// only the first check) against a 64-bit power of x modulo f.
TEST(PolyPrimitive, Degrees32And33) {
    const uint64_t primes32[] = {3, 5, 17, 257, 65537};
    const uint64_t n32 = 0xFFFFFFFFull;
    auto fullOrder32 = [&](uint64_t f) {
        if (xPowMod(n32, f) != 1) return false;
        for (uint64_t p : primes32)
            if (xPowMod(n32 / p, f) == 1) return false;
        return true;
    };
    const uint64_t f32 = (1ull << 32) | (1ull << 22) | 0x7;             // x^32 + x^22 + x^2 + x + 1
    const uint64_t g16 = (1u << 16) | (1u << 14) | (1u << 13) | (1u << 11) | 1u;
    const uint64_t h16 = (1u << 16) | (1u << 15) | (1u << 13) | (1u << 4) | 1u;
    ASSERT_TRUE(fullOrder32(f32));
    EXPECT_EQ(primitive(bitsOf(f32, 32), 1), 1);
    EXPECT_EQ(primitive(bitsOf(f32, 32), 0), 1);
    // x^(2^16 - 1) = 1 modulo both factors: x^N = 1 holds, the factor 65537
    // (exponent 0xFFFF) rejects it.
    const uint64_t product = clmul(g16, h16);
    ASSERT_EQ(xPowMod(n32, product), 1u);
    ASSERT_FALSE(fullOrder32(product));
    EXPECT_EQ(primitive(bitsOf(product, 32), 1), 0);
    // Degree 33: (x + 1) f32 divides x^N - 1, and only that check runs.
    const uint64_t f33 = clmul(f32, 3);
    ASSERT_EQ(xPowMod(n32, f33), 1u);
    EXPECT_EQ(primitive(bitsOf(f33, 33), 1), 1);
    const uint64_t other33 = (1ull << 33) | (1ull << 13) | 1u;
    EXPECT_EQ(primitive(bitsOf(other33, 33), 1), xPowMod(n32, other33) == 1 ? 1 : 0);
}

TEST(PolyTests, ChecksInOrderWriteNothing) {
    Record f(binary(), {1, 1, 1});
    std::vector<uint8_t> gf(32, 0);
    const uint32_t gfId = CtxIdGF;
    std::memcpy(gf.data(), &gfId, 4);
    const auto* wrong = reinterpret_cast<const PolyGFContext_8u*>(gf.data());
    zanTestReset();
    int32_t flag = 77;
    EXPECT_EQ(zansPolyGFIrreducible_8u(nullptr, &flag), StatusNullPointer);
    EXPECT_EQ(zansPolyGFIrreducible_8u(f.get(), nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFIrreducible_8u(wrong, nullptr), StatusNullPointer);
    EXPECT_EQ(zansPolyGFIrreducible_8u(wrong, &flag), StatusContextMismatch);
    for (int32_t known : {0, 1}) {
        EXPECT_EQ(zansPolyGFPrimitive_8u(nullptr, known, &flag), StatusNullPointer);
        EXPECT_EQ(zansPolyGFPrimitive_8u(f.get(), known, nullptr), StatusNullPointer);
        EXPECT_EQ(zansPolyGFPrimitive_8u(wrong, known, nullptr), StatusNullPointer);
        EXPECT_EQ(zansPolyGFPrimitive_8u(wrong, known, &flag), StatusContextMismatch);
    }
    EXPECT_EQ(flag, 77);
    EXPECT_EQ(zanTestAllocations(), 0);
    // The tested polynomial is only read.
    EXPECT_EQ(zansPolyGFPrimitive_8u(f.get(), 0, &flag), StatusOk);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(std::vector<uint8_t>(f.coefficients(), f.coefficients() + 3), (std::vector<uint8_t>{1, 1, 1}));
}

// Each allocation fails in turn: every block is requested, none stays live,
// and the flag holds what the contract says (untouched by the
// irreducibility test, 1 from the primitivity test's own allocations).
TEST(PolyTests, EveryAllocationFailureLeaksNothing) {
    Record f(binary(), {1, 0, 1, 1, 1, 0, 0, 0, 1});
    struct Case {
        const char* what;
        int32_t allocations;     // blocks requested by one call
        int32_t firstPrimitive;  // first allocation of the primitivity test's own
        int32_t knownIrreducible;  // -1: the irreducibility test alone
    };
    for (const Case& k : {Case{"irreducible", 4, 5, -1}, Case{"primitive, vouched", 3, 1, 1},
                          Case{"primitive", 7, 5, 0}}) {
        auto call = [&](int32_t* flag) {
            return k.knownIrreducible < 0 ? zansPolyGFIrreducible_8u(f.get(), flag)
                                          : zansPolyGFPrimitive_8u(f.get(), k.knownIrreducible, flag);
        };
        zanTestReset();
        int32_t flag = 77;
        ASSERT_EQ(call(&flag), StatusOk) << k.what;
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(zanTestAllocations(), k.allocations) << k.what;
        for (int32_t nth = 1; nth <= k.allocations; ++nth) {
            zanTestReset();
            zanTestFailAllocation(nth);
            flag = 77;
            EXPECT_EQ(call(&flag), StatusNoMemory) << k.what << " " << nth;
            EXPECT_EQ(flag, nth >= k.firstPrimitive ? 1 : 77) << k.what << " " << nth;
            EXPECT_EQ(zanTestLiveBlocks(), 0) << k.what << " " << nth;
            // Blocks after the failing one are still requested.
            EXPECT_EQ(zanTestAllocations(), nth >= k.firstPrimitive ? k.allocations : 4)
                << k.what << " " << nth;
        }
    }
    zanTestReset();
}

// Degrees whose scratch sizes (up to 2n + 21 bytes) do not fit a 32-bit
// count: StatusNoMemory before any request, and f is not read (the record
// claims far more slots than it has).
TEST(PolyTests, ScratchSizeOverflowIsNoMemory) {
    struct Case { int32_t degree; bool irreducibleFits; bool primitiveFits; };
    // 2n + 19 (irreducibility) first overflows at n = 1073741815, 2n + 21
    // (primitivity) at n = 1073741814; INT32_MAX - 21 is the largest degree
    // a record can have.
    for (const Case& k : {Case{1073741814, true, false}, Case{1073741815, false, false},
                          Case{INT32_MAX - 21, false, false}}) {
        Record f(binary(), {1, 0, 1});
        f.record()->capacity = k.degree + 1;
        f.record()->degree = k.degree;
        zanTestReset();
        int32_t flag = 77;
        if (!k.irreducibleFits) {
            EXPECT_EQ(zansPolyGFIrreducible_8u(f.get(), &flag), StatusNoMemory);
            EXPECT_EQ(flag, 77);
            EXPECT_EQ(zansPolyGFPrimitive_8u(f.get(), 0, &flag), StatusNoMemory);
            EXPECT_EQ(flag, 77);
        }
        EXPECT_EQ(zansPolyGFPrimitive_8u(f.get(), 1, &flag), StatusNoMemory);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(zanTestAllocations(), 0);
    }
}
