// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe kernels, every set this machine can execute, against a plain
// log/exp product over every degree-8 field, at awkward lengths and
// alignments, with every buffer flush against the end of its allocation
// (so AddressSanitizer builds catch a byte read or written past it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernels/generic/stripe_kernels.hpp"
#include "zancore.h"

namespace {

using zandi::KernelSet;

// A degree-8 field built by brute force: its polynomial, a generator and
// its log/exp tables (exp[i] = g^i).
struct Field {
    unsigned poly = 0;
    uint8_t exp[255] = {};
    uint8_t log[256] = {};
};

unsigned bitMul(unsigned a, unsigned b, unsigned poly) {
    unsigned r = 0;
    for (int i = 0; i < 8; ++i)
        if ((b >> i) & 1u) r ^= a << i;
    for (int i = 14; i >= 8; --i)
        if ((r >> i) & 1u) r ^= poly << (i - 8);
    return r;
}

bool irreducible(unsigned poly) {
    for (unsigned a = 1; a < 256; ++a)  // no zero divisors: a*b != 0
        for (unsigned b = a; b < 256; ++b)
            if (bitMul(a, b, poly) == 0) return false;
    return true;
}

const std::vector<Field>& allFields() {
    static const std::vector<Field> fields = [] {
        std::vector<Field> out;
        for (unsigned poly = 0x101; poly < 0x200; poly += 2) {
            if (!irreducible(poly)) continue;
            Field f;
            f.poly = poly;
            for (unsigned g = 2; g < 256; ++g) {
                unsigned x = 1, order = 0;
                do {
                    x = bitMul(x, g, poly);
                    ++order;
                } while (x != 1);
                if (order != 255) continue;
                x = 1;
                for (unsigned i = 0; i < 255; ++i) {
                    f.exp[i] = uint8_t(x);
                    f.log[x] = uint8_t(i);
                    x = bitMul(x, g, poly);
                }
                break;
            }
            out.push_back(f);
        }
        return out;
    }();
    return fields;
}

uint8_t logMul(const Field& f, uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return f.exp[(f.log[a] + f.log[b]) % 255];
}

std::vector<KernelSet> executableSets() {
    const uint32_t cpu = zanGetEnabledCpuFeatures();
    std::vector<KernelSet> sets{KernelSet::Scalar};
    if (cpu & ZanCpuSSSE3) sets.push_back(KernelSet::Ssse3);
    if (cpu & ZanCpuAVX2) sets.push_back(KernelSet::Avx2);
    if ((cpu & ZanCpuAVX2) && (cpu & ZanCpuGFNI)) sets.push_back(KernelSet::Gfni);
    if ((cpu & ZanCpuAVX512) && (cpu & ZanCpuGFNI)) sets.push_back(KernelSet::Avx512);
    if (cpu & ZanCpuNEON) sets.push_back(KernelSet::Neon);
    return sets;
}

std::string setName(KernelSet s) {
    static const char* names[] = {"scalar", "ssse3", "avx2", "gfni", "avx512", "neon"};
    return names[static_cast<unsigned>(s)];
}

struct Product {
    int32_t rows, cols;
    size_t len;
    size_t skew;  // first shard's offset past an allocation's start; the others vary
    bool accumulate;
};

// Runs one product on every executable set and checks it byte for byte
// against the log/exp reference.
void checkProduct(const Field& f, const Product& p, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> m(size_t(p.rows) * p.cols);
    for (auto& x : m) x = uint8_t(byte(rng));
    if (m.size() > 2) m[1] = 0, m[2] = 1;  // zero and one coefficients too

    std::vector<std::unique_ptr<uint8_t[]>> inStore, outStore;
    std::vector<const uint8_t*> in;
    std::vector<uint8_t*> out;
    for (int32_t c = 0; c < p.cols; ++c) {
        const size_t skew = (p.skew + size_t(c)) % 64;
        inStore.emplace_back(new uint8_t[p.len + skew]);
        uint8_t* d = inStore.back().get() + skew;
        for (size_t i = 0; i < p.len; ++i) d[i] = uint8_t(byte(rng));
        in.push_back(d);
    }
    std::vector<uint8_t> initial(size_t(p.rows) * p.len), expect(initial.size());
    for (auto& x : initial) x = uint8_t(byte(rng));
    for (int32_t r = 0; r < p.rows; ++r) {
        const size_t skew = p.skew == 0 ? 0 : (p.skew + 3 * size_t(r)) % 64;
        outStore.emplace_back(new uint8_t[p.len + skew]);
        out.push_back(outStore.back().get() + skew);
        for (size_t i = 0; i < p.len; ++i) {
            uint8_t s = p.accumulate ? initial[r * p.len + i] : 0;
            for (int32_t c = 0; c < p.cols; ++c) s ^= logMul(f, m[size_t(r) * p.cols + c], in[c][i]);
            expect[r * p.len + i] = s;
        }
    }
    std::vector<uint8_t> tables(m.size() * zandi::kStripeTableBytes);
    for (KernelSet set : executableSets()) {
        SCOPED_TRACE(setName(set));
        zandi::stripePrepare(set, f.exp, f.log, m.data(), p.rows, p.cols, tables.data());
        for (int32_t r = 0; r < p.rows; ++r)
            if (p.len) std::memcpy(out[r], &initial[r * p.len], p.len);  // garbage when overwriting
        zandi::stripeMulMatrix(set, tables.data(), p.rows, p.cols, in.data(), out.data(), p.len,
                               p.accumulate);
        for (int32_t r = 0; r < p.rows; ++r)
            ASSERT_EQ(0, p.len ? std::memcmp(out[r], &expect[r * p.len], p.len) : 0)
                << "row " << r << " of " << p.rows << "x" << p.cols << " len " << p.len;
    }
}

TEST(StripeKernels, EveryX86SetIsBuiltHere) {
#if defined(ZANDI_STRIPE_TEST_X86)
    for (KernelSet set : executableSets()) EXPECT_EQ(set, zandi::stripeBuiltSet(set)) << setName(set);
#endif
    for (KernelSet set : executableSets()) EXPECT_LE(zandi::stripeTableBytes(set), zandi::kStripeTableBytes);
}

TEST(StripeKernels, ProductsOfEveryShapeAndLength) {
    const Field& f = allFields()[0];
    std::mt19937 rng(20);
    const Product cases[] = {
        {1, 1, 0, 0, false},      {1, 1, 1, 0, false},      {1, 1, 63, 5, true},
        {1, 1, 64, 0, false},     {1, 1, 65, 1, false},     {4, 10, 4095, 7, false},
        {4, 10, 4096, 0, true},   {3, 8, 1000, 33, false},  {3, 17, 257, 0, true},
        {5, 3, 129, 63, false},   {7, 9, 191, 2, true},     {8, 8, 640, 0, false},
        {9, 13, 320, 17, false},  {13, 5, 777, 1, true},    {16, 239, 300, 0, false},
        {32, 223, 448, 9, false}, {32, 223, 4095, 0, true}, {2, 255, 200, 11, false},
        {255, 2, 97, 0, true},    {6, 40, 3000, 0, false},
    };
    for (const Product& p : cases) {
        SCOPED_TRACE(testing::Message() << p.rows << "x" << p.cols << " len " << p.len);
        checkProduct(f, p, rng);
    }
}

// Long enough for the blocked loop and the non-temporal stores (aligned
// outputs, overwritten) and the cached ones (skewed or accumulated).
TEST(StripeKernels, LongShards) {
    const Field& f = allFields()[5];
    std::mt19937 rng(21);
    const Product cases[] = {
        {4, 10, 70000, 0, false},
        {4, 10, 70001, 3, false},
        {3, 8, 131072, 0, true},
        {12, 40, 65536 + 64, 0, false},
    };
    for (const Product& p : cases) {
        SCOPED_TRACE(testing::Message() << p.rows << "x" << p.cols << " len " << p.len);
        checkProduct(f, p, rng);
    }
}

TEST(StripeKernels, EveryField) {
    ASSERT_EQ(30u, allFields().size());
    std::mt19937 rng(22);
    for (const Field& f : allFields()) {
        SCOPED_TRACE(testing::Message() << "poly 0x" << std::hex << f.poly);
        checkProduct(f, {5, 7, 200, 3, false}, rng);
        checkProduct(f, {9, 4, 131, 0, true}, rng);
    }
}

// Parity from A, then [A | I] times [data; parity] is zero in every
// column; a changed byte shows exactly in its zero block.
TEST(StripeKernels, FirstNonzeroBlock) {
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> byte(0, 255);
    struct Case {
        int32_t k, p;
        size_t len;
        std::vector<size_t> flips;
        size_t from;
    };
    const Case cases[] = {
        {10, 4, 4096, {}, 0},        {10, 4, 4096, {4095}, 0},   {10, 4, 1000, {0}, 0},
        {223, 32, 700, {130, 650}, 0}, {223, 32, 700, {130, 650}, 192}, {3, 2, 65, {64}, 0},
        {8, 3, 5000, {70, 4999}, 64}, {8, 3, 5000, {70}, 128},  {17, 3, 1, {0}, 0},
    };
    for (const Field* f : {&allFields()[0], &allFields()[29]}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.k << "+" << c.p << " len " << c.len << " from " << c.from);
            const int32_t n = c.k + c.p;
            std::vector<uint8_t> a(size_t(c.p) * c.k), check(size_t(c.p) * n, 0);
            for (auto& x : a) x = uint8_t(byte(rng) | 1);
            for (int32_t r = 0; r < c.p; ++r) {
                for (int32_t j = 0; j < c.k; ++j) check[size_t(r) * n + j] = a[size_t(r) * c.k + j];
                check[size_t(r) * n + c.k + r] = 1;
            }
            std::vector<std::unique_ptr<uint8_t[]>> store;
            std::vector<uint8_t*> shard;
            for (int32_t s = 0; s < n; ++s) {
                store.emplace_back(new uint8_t[c.len + 1]);
                shard.push_back(store.back().get() + (s % 2));
                if (s < c.k)
                    for (size_t i = 0; i < c.len; ++i) shard[s][i] = uint8_t(byte(rng));
            }
            std::vector<const uint8_t*> data(shard.begin(), shard.begin() + c.k);
            std::vector<const uint8_t*> all(shard.begin(), shard.end());
            std::vector<uint8_t> t(check.size() * zandi::kStripeTableBytes);
            size_t expect = c.len;
            for (size_t flip : c.flips)
                if (flip >= c.from) expect = std::min(expect, flip / 64 * 64);
            for (KernelSet set : executableSets()) {
                SCOPED_TRACE(setName(set));
                zandi::stripePrepare(set, f->exp, f->log, a.data(), c.p, c.k, t.data());
                zandi::stripeMulMatrix(set, t.data(), c.p, c.k, data.data(), shard.data() + c.k, c.len, false);
                zandi::stripePrepare(set, f->exp, f->log, check.data(), c.p, n, t.data());
                ASSERT_EQ(c.len, zandi::stripeFirstNonzeroBlock(set, t.data(), c.p, n, all.data(), c.len, c.from));
                for (size_t k = 0; k < c.flips.size(); ++k) shard[k % n][c.flips[k]] ^= uint8_t(1 + k);
                EXPECT_EQ(expect, zandi::stripeFirstNonzeroBlock(set, t.data(), c.p, n, all.data(), c.len, c.from));
                for (size_t k = 0; k < c.flips.size(); ++k) shard[k % n][c.flips[k]] ^= uint8_t(1 + k);
            }
        }
    }
}

}  // namespace
