// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe kernels, every set this machine can execute, against a plain
// log/exp product over every degree-8 field, at awkward lengths and
// alignments, with every buffer flush against the end of its allocation
// (so AddressSanitizer builds catch a byte read or written past it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernels/generic/stripe_driver.hpp"
#include "kernels/generic/stripe_kernels.hpp"
#include "kernels/kernel_set.hpp"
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

// A buffer of exactly `size` bytes from a 64-byte boundary, so that a
// shard at offset `skew` with `size - skew` bytes ends flush with it.
#if defined(_WIN32)
uint8_t* alignedBytes(size_t size) { return static_cast<uint8_t*>(_aligned_malloc(size == 0 ? 1 : size, 64)); }
struct FreeDeleter {
    void operator()(uint8_t* p) const { _aligned_free(p); }
};
#else
uint8_t* alignedBytes(size_t size) {
    void* p = nullptr;
    return posix_memalign(&p, 64, size == 0 ? 1 : size) == 0 ? static_cast<uint8_t*>(p) : nullptr;
}
struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
#endif
using Buffer = std::unique_ptr<uint8_t[], FreeDeleter>;
Buffer allocate(size_t size) { return Buffer(alignedBytes(size)); }

// Every set this machine executes, by the kernel layer's own test.
std::vector<KernelSet> executableSets() {
    const uint32_t cpu = zanGetEnabledCpuFeatures();
    std::vector<KernelSet> sets;
    for (uint32_t s = 0; s < zandi::kKernelSetCount; ++s)
        if (zandi::kernelSetRuns(KernelSet(s), cpu)) sets.push_back(KernelSet(s));
    return sets;
}

std::string setName(KernelSet s) { return zandi::kernelSetName(s); }

struct Product {
    int32_t rows, cols;
    size_t len;
    size_t skew;  // first shard's offset past an allocation's start; the others vary
    bool accumulate;
    // All shards carved from one allocation instead, inputs then outputs,
    // at a stride of whole pages and one 64-byte line, so that each shard
    // starts a line further into the page than the one before; the last
    // ends flush with the allocation (skew unused).
    bool carved = false;
};

size_t carvedStride(size_t len) { return (len + 4095) / 4096 * 4096 + 64; }

// Runs one product on every executable set and checks it byte for byte
// against the log/exp reference.
void checkProduct(const Field& f, const Product& p, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> m(size_t(p.rows) * p.cols);
    for (auto& x : m) x = uint8_t(byte(rng));
    if (m.size() > 2) m[1] = 0, m[2] = 1;  // zero and one coefficients too

    std::vector<Buffer> inStore, outStore;
    std::vector<const uint8_t*> in;
    std::vector<uint8_t*> out;
    const size_t stride = carvedStride(p.len);
    if (p.carved) inStore.push_back(allocate(stride * size_t(p.rows + p.cols - 1) + p.len));
    for (int32_t c = 0; c < p.cols; ++c) {
        const size_t skew = (p.skew + size_t(c)) % 64;
        if (!p.carved) inStore.push_back(allocate(p.len + skew));
        uint8_t* d = p.carved ? inStore[0].get() + stride * size_t(c) : inStore.back().get() + skew;
        for (size_t i = 0; i < p.len; ++i) d[i] = uint8_t(byte(rng));
        in.push_back(d);
    }
    std::vector<uint8_t> initial(size_t(p.rows) * p.len), expect(initial.size());
    for (auto& x : initial) x = uint8_t(byte(rng));
    for (int32_t r = 0; r < p.rows; ++r) {
        const size_t skew = p.skew == 0 ? 0 : (p.skew + 3 * size_t(r)) % 64;
        if (p.carved)
            out.push_back(inStore[0].get() + stride * size_t(p.cols + r));
        else {
            outStore.push_back(allocate(p.len + skew));
            out.push_back(outStore.back().get() + skew);
        }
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

// checkProduct for each case in turn, with one generator seeded `seed`.
void checkProducts(const Field& f, unsigned seed, std::initializer_list<Product> cases) {
    std::mt19937 rng(seed);
    for (const Product& p : cases) {
        SCOPED_TRACE(testing::Message() << p.rows << "x" << p.cols << " len " << p.len);
        checkProduct(f, p, rng);
    }
}

// A vector build has every set of its processor family, so no set the
// machine runs is quietly tested as a lower one.
TEST(StripeKernels, EverySetIsBuiltHere) {
#if defined(ZANDI_STRIPE_TEST_VECTOR)
    for (KernelSet set : executableSets()) EXPECT_EQ(set, zandi::stripeBuiltSet(set)) << setName(set);
    EXPECT_EQ(zandi::stripeHighestSet(), zandi::stripeBuiltSet(zandi::stripeHighestSet()));
#endif
    for (KernelSet set : executableSets()) EXPECT_LE(zandi::stripeTableBytes(set), zandi::kStripeTableBytes);
}

TEST(StripeKernels, ProductsOfEveryShapeAndLength) {
    checkProducts(allFields()[0], 20, {
        {1, 1, 0, 0, false},      {1, 1, 1, 0, false},      {1, 1, 63, 5, true},
        {1, 1, 64, 0, false},     {1, 1, 65, 1, false},     {4, 10, 4095, 7, false},
        {4, 10, 4096, 0, true},   {3, 8, 1000, 33, false},  {3, 17, 257, 0, true},
        {5, 3, 129, 63, false},   {7, 9, 191, 2, true},     {8, 8, 640, 0, false},
        {9, 13, 320, 17, false},  {13, 5, 777, 1, true},    {16, 239, 300, 0, false},
        {32, 223, 448, 9, false}, {32, 223, 4095, 0, true}, {2, 255, 200, 11, false},
        {255, 2, 97, 0, true},    {6, 40, 3000, 0, false},
    });
}

// Long enough for several blocks, for the non-temporal stores (35 MiB in
// all, outputs aligned and overwritten; with four rows or more from 512 KiB
// in all) and for prefetching (17 columns, 5 MiB in all, ending mid-vector).
TEST(StripeKernels, LongShards) {
    checkProducts(allFields()[5], 21, {
        {4, 10, 70000, 0, false},
        {4, 10, 70001, 3, false},
        {3, 8, 131072, 0, true},
        {12, 40, 65536 + 64, 0, false},
        {2, 12, (size_t(5) << 19) + 64, 0, false},
        {3, 17, (size_t(1) << 18) + 37, 0, false},
        {4, 10, 300000 + 17, 0, false},
    });
}

// Shards carved from one buffer a line apart, so that every output lies a
// few lines past every input in the page: a product streamed by its size
// (four rows or more, 512 KiB in all and up) walks its blocks backward
// within the second level and writes through the caches beyond it. Both
// across several blocks, partial steps at their ends and a tail shorter
// than a vector, against every set.
TEST(StripeKernels, OutputsThatFollowTheInputs) {
    using zandi::stripe::Writes;
    struct Case {
        Product p;
        Writes writes;
    };
    const Case cases[] = {
        {{4, 10, 40000 + 17, 0, false, true}, Writes::StreamedBackward},
        {{4, 10, 52224 + 320 + 33, 0, false, true}, Writes::StreamedBackward},
        {{5, 8, 70000 + 64, 0, false, true}, Writes::StreamedBackward},
        {{9, 4, 65536 + 128 + 1, 0, false, true}, Writes::StreamedBackward},
        {{4, 10, 3 * 52224 + 320 + 33, 0, false, true}, Writes::Cached},
    };
    std::mt19937 rng(26);
    for (const auto& [p, writes] : cases) {
        SCOPED_TRACE(testing::Message() << p.rows << "x" << p.cols << " len " << p.len);
        std::vector<const uint8_t*> in;
        std::vector<uint8_t*> out;
        auto* base = reinterpret_cast<uint8_t*>(uintptr_t(1) << 20);  // addresses only, never dereferenced
        for (int32_t c = 0; c < p.cols; ++c) in.push_back(base + carvedStride(p.len) * size_t(c));
        for (int32_t r = 0; r < p.rows; ++r) out.push_back(base + carvedStride(p.len) * size_t(p.cols + r));
        EXPECT_EQ(writes, zandi::stripe::streamedWrites(in.data(), p.cols, out.data(), p.rows,
                                                        size_t(p.rows + p.cols) * p.len));
        checkProduct(allFields()[11], p, rng);
    }
}

// More rows than one group of a shuffle set: the inputs are split into
// nibbles once per slice of 16 columns and 512 bytes. Column counts on and
// around a slice, lengths on and around its bytes and across the blocks
// of 223 columns (2,304 bytes), partial vectors at the end, both modes.
TEST(StripeKernels, SplitSlicesOfManyRows) {
    checkProducts(allFields()[3], 24, {
        {5, 16, 512, 0, false},   {5, 17, 513, 1, true},    {8, 15, 511, 9, false},
        {9, 33, 1024, 0, true},   {9, 32, 1056, 3, false},  {12, 48, 1536 + 31, 0, false},
        {32, 223, 2304, 0, false}, {32, 223, 2304 + 512 + 17, 5, true}, {33, 200, 4608 + 64, 0, false},
    });
}

// Shards from memory (inputs and outputs past 32 MiB, 16 columns or more):
// short blocks, each group of rows prefetching the next block of its
// share of the inputs, up to the end of shards that end mid-block and
// mid-vector, flush with their allocations.
TEST(StripeKernels, ShardsFromMemory) {
    checkProducts(allFields()[7], 25, {
        {9, 17, (size_t(21) << 16) + 77, 5, false},
        {2, 16, (size_t(33) << 16) - 1, 0, true},
    });
}

// Dimensions outside 1 .. 255 (a damaged record) leave everything as it
// was, whatever the set.
TEST(StripeKernels, DimensionsOutsideTheStripeDoNothing) {
    const Field& f = allFields()[0];
    std::vector<uint8_t> coeffs(256 * 2, 7), tables(coeffs.size() * zandi::kStripeTableBytes, 0xa5);
    std::vector<uint8_t> in(64, 1), out(64, 9);
    std::vector<const uint8_t*> ip(256, in.data());
    std::vector<uint8_t*> op(256, out.data());
    const std::pair<int32_t, int32_t> shapes[] = {{0, 4}, {4, 0}, {256, 2}, {2, 256}, {-1, 3}};
    for (KernelSet set : executableSets())
        for (auto [rows, cols] : shapes) {
            SCOPED_TRACE(testing::Message() << setName(set) << " " << rows << "x" << cols);
            zandi::stripePrepare(set, f.exp, f.log, coeffs.data(), rows, cols, tables.data());
            EXPECT_EQ(0xa5, tables[0]);
            zandi::stripeMulMatrix(set, tables.data(), rows, cols, ip.data(), op.data(), 64, false);
            EXPECT_EQ(std::vector<uint8_t>(64, 9), out);
            EXPECT_EQ(64u, zandi::stripeFirstNonzeroBlock(set, tables.data(), rows, cols, ip.data(), nullptr, 64, 0));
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

// Parity from A; then [A | I] times [data; parity] is zero in every
// column, and so is parity ^ A times data (the against form). A changed
// byte shows exactly in its zero block, in both forms, and the column flags
// of the against form are non-zero exactly at the changed columns, with
// the same bytes in every set.
TEST(StripeKernels, FirstNonzeroBlock) {
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> byte(0, 255);
    struct Case {
        int32_t k, p;
        size_t len;
        std::vector<size_t> flips;  // flip j changes shard j % n
        size_t from;
    };
    const Case cases[] = {
        {10, 4, 4096, {}, 0},          {10, 4, 4096, {4095}, 0},          {10, 4, 1000, {0}, 0},
        {223, 32, 700, {130, 650}, 0}, {223, 32, 700, {130, 650}, 192},   {3, 2, 65, {64}, 0},
        {8, 3, 5000, {70, 4999}, 64},  {8, 3, 5000, {70}, 128},           {17, 3, 1, {0}, 0},
        {2, 2, 300, {5, 200, 7, 9}, 0}, {223, 32, 4096, {3000, 3100}, 0},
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
            std::vector<Buffer> store;
            std::vector<uint8_t*> shard;
            for (int32_t s = 0; s < n; ++s) {
                store.push_back(allocate(c.len + 1));
                shard.push_back(store.back().get() + (s % 2));
                if (s < c.k)
                    for (size_t i = 0; i < c.len; ++i) shard[s][i] = uint8_t(byte(rng));
            }
            std::vector<const uint8_t*> data(shard.begin(), shard.begin() + c.k);
            std::vector<const uint8_t*> parity(shard.begin() + c.k, shard.end());
            std::vector<const uint8_t*> all(shard.begin(), shard.end());
            std::vector<uint8_t> ta(a.size() * zandi::kStripeTableBytes), th(check.size() * zandi::kStripeTableBytes);
            size_t expect = c.len;
            for (size_t flip : c.flips)
                if (flip >= c.from) expect = std::min(expect, flip / 64 * 64);
            const auto flipAll = [&] {
                for (size_t j = 0; j < c.flips.size(); ++j) shard[j % n][c.flips[j]] ^= uint8_t(1 + j);
            };
            Buffer flags = allocate(c.len);
            std::vector<uint8_t> scalarFlags;
            for (KernelSet set : executableSets()) {
                SCOPED_TRACE(setName(set));
                zandi::stripePrepare(set, f->exp, f->log, a.data(), c.p, c.k, ta.data());
                zandi::stripeMulMatrix(set, ta.data(), c.p, c.k, data.data(), shard.data() + c.k, c.len, false);
                zandi::stripePrepare(set, f->exp, f->log, check.data(), c.p, n, th.data());
                const auto full = [&] {
                    return zandi::stripeFirstNonzeroBlock(set, th.data(), c.p, n, all.data(), nullptr, c.len, c.from);
                };
                const auto against = [&] {
                    return zandi::stripeFirstNonzeroBlock(set, ta.data(), c.p, c.k, data.data(), parity.data(), c.len,
                                                          c.from);
                };
                ASSERT_EQ(c.len, full());
                ASSERT_EQ(c.len, against());
                flipAll();
                EXPECT_EQ(expect, full());
                EXPECT_EQ(expect, against());
                std::memset(flags.get(), 0xa5, c.len);
                zandi::stripeColumnFlags(set, ta.data(), c.p, c.k, data.data(), parity.data(), c.len, flags.get());
                for (size_t i = 0; i < c.len; ++i) {
                    const bool flipped = std::find(c.flips.begin(), c.flips.end(), i) != c.flips.end();
                    ASSERT_EQ(flipped, flags[i] != 0) << "column " << i;
                }
                if (set == KernelSet::Scalar) scalarFlags.assign(flags.get(), flags.get() + c.len);
                EXPECT_TRUE(std::equal(scalarFlags.begin(), scalarFlags.end(), flags.get()));
                flipAll();
            }
        }
    }
}

}  // namespace
