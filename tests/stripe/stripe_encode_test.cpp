// SPDX-License-Identifier: Apache-2.0 OR MIT
// Encode, update and verify against the single-codeword encoder, column by
// column, over every field, awkward lengths and misaligned shards; every
// kernel set against the scalar set; libfec as a second oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "stripe/stripe_record.hpp"
#include "stripe_support.hpp"
#if defined(ZANDI_HAVE_LIBFEC)
extern "C" {
#include <fec.h>
}
#endif

using namespace stripe_test;

namespace {

// Encodes stripes and checks each column's parity against a single-codeword encoder, then uses
// encode itself as the reference for update, partial encodes and the kernel sets. The kernel set
// is steered through the ZANDI_KERNELS environment variable: setKernelCap changes it, nullptr
// lifts the cap, and a Context built afterwards takes its set under that cap. The variable is
// shared by the whole process, so tests that cap it lift the cap when they finish. Verify is
// tested by flipping known bytes and comparing the columns it lists.
void setKernelCap(const char* value) {
#if defined(_WIN32)
    _putenv_s("ZANDI_KERNELS", value == nullptr ? "" : value);
#else
    if (value == nullptr)
        unsetenv("ZANDI_KERNELS");
    else
        setenv("ZANDI_KERNELS", value, 1);
#endif
}

// Gathers one byte from each shard per column and compares the part from index k on with the
// oracle's parity. The ASSERT leaves only this helper, at the first wrong column, so the calling
// test carries on with its next shape. A stripe of length 0 passes without a comparison.
void expectColumnsMatchOracle(const Oracle& oracle, const Shards& shards, int32_t k) {
    for (size_t c = 0; c < shards.length(); ++c) {
        const std::vector<uint8_t> col = shards.column(c);
        const std::vector<uint8_t> want = oracle.parity(col.data());
        ASSERT_TRUE(std::equal(want.begin(), want.end(), col.begin() + k)) << "column " << c;
    }
}

// One code and shard length to test. The first root is kept as an exponent and turned into a field
// element with field.exp, so it can be named independently of the polynomial. Tests that build a
// single Field for all their shapes do not read polynomial; changing it in their tables changes
// nothing.
struct Shape {
    uint32_t polynomial;
    int32_t n, k;
    uint32_t firstRootExponent;
    size_t length;
};

}  // namespace

TEST(StripeEncode, ColumnsAreTheSingleCodewordEncodersCodewords) {
    // The shapes sit on edges: lengths 0 and 1, 63 to 65 around a 64-byte block, 4095 and 4097
    // around 4096, and codes from a single parity shard (255, 254) to a single data shard (255,
    // 1).
    const Shape shapes[] = {
        {0x11D, 255, 223, 0, 4095}, {0x11D, 14, 10, 1, 65},  {0x12B, 8, 5, 7, 64},  {0x187, 20, 17, 0, 63},
        {0x11B, 3, 1, 200, 1},      {0x1F5, 2, 1, 3, 0},     {0x11D, 255, 1, 5, 7}, {0x163, 255, 254, 11, 33},
        {0x14D, 12, 4, 120, 4097},  {0x11D, 255, 239, 1, 1000},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << std::hex << s.polynomial << std::dec << " n " << s.n << " k " << s.k);
        Field field(s.polynomial);
        const uint8_t root = field.exp(s.firstRootExponent);
        Context ctx(field, s.n, s.k, root);
        Oracle oracle(field, s.n, s.k, root);
        Shards shards(s.n, s.length, 7u + static_cast<unsigned>(s.n));
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        expectColumnsMatchOracle(oracle, shards, s.k);
    }
}

TEST(StripeEncode, EveryDegreeEightField) {
    const std::vector<uint32_t> polys = allFieldPolynomials();
    // There are (2^8 - 2^4) / 8 = 30 irreducible polynomials of degree 8 over GF(2), so this count
    // shows that the list has no gap before the loop relies on it.
    ASSERT_EQ(polys.size(), 30u);
    for (uint32_t poly : polys) {
        SCOPED_TRACE(poly);
        Field field(poly);
        Context ctx(field, 12, 8, field.exp(3));
        Oracle oracle(field, 12, 8, field.exp(3));
        Shards shards(12, 97, poly);
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        expectColumnsMatchOracle(oracle, shards, 8);
    }
}

// Every set this machine runs, chosen through the user's cap, gives the
// scalar set's parity, verdicts and rebuilt shards; the context says which
// set it took, so a cap that did not take is seen.
TEST(StripeEncode, EveryKernelSetMatchesTheScalarSet) {
    Field field(0x11D);
    const int32_t n = 255, k = 223;
    const size_t length = 70001;  // past every kernel's inner block, with a tail
    // The cap has to be in place before the Context is built, since the check below reads the set
    // from the context.
    setKernelCap("scalar");
    Context scalar(field, n, k, 1);
    EXPECT_EQ(zandi::stripe::kernelSetOf(scalar.get()), zandi::KernelSet::Scalar);
    Shards reference(n, length, 3);
    ASSERT_EQ(encodeRandom(scalar, reference, 0), StatusOk);
    const auto want = reference.copy();

    // Ordered from the weakest cap to the strongest, which the counting of distinct sets below
    // depends on; nullptr comes last and runs without a cap.
    const char* caps[] = {"ssse3", "avx2", "gfni", "avx512", nullptr};
    int distinct = 0;
    zandi::KernelSet previous = zandi::KernelSet::Scalar;
    for (const char* cap : caps) {
        setKernelCap(cap);
        Context ctx(field, n, k, 1);
        const zandi::KernelSet set = zandi::stripe::kernelSetOf(ctx.get());
        SCOPED_TRACE(testing::Message() << (cap ? cap : "no cap") << " ran set " << static_cast<int>(set));
        // A cap that yields the same set as the one before it adds nothing. If the gfni cap still
        // gave the avx2 set, for instance, distinct would stay as it was. The uncapped pass is
        // left out because it can only repeat a set.
        if (cap != nullptr && set != previous) ++distinct;
        if (cap != nullptr) previous = set;
        // The same seed as the reference stripe, as the comparison with want needs identical data
        // shards.
        Shards shards(n, length, 3);
        // Filling the parity with a junk value means that bytes a kernel fails to write show up as
        // a mismatch.
        for (int32_t j = k; j < n; ++j) std::memset(shards[j], 0xEE, length);
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        ASSERT_TRUE(shards.equals(want));

        std::vector<uint8_t> work = ctx.workBuffer();
        // Starts nonzero so that the zero expected below has to come from verify.
        uint64_t bad = 1;
        ASSERT_EQ(zansStripeVerify_8u(shards.constPointers(), length, nullptr, 0, &bad, ctx.get(), work.data()),
                  StatusOk);
        EXPECT_EQ(bad, 0u);
        // The later column, 70000, is damaged before column 65536, yet verify must list them in
        // ascending order. Column 65536 is also the first index that does not fit in 16 bits.
        shards[100][length - 1] ^= 1;
        shards[7][65536] ^= 0x80;
        uint64_t cols[4] = {};
        ASSERT_EQ(zansStripeVerify_8u(shards.constPointers(), length, cols, 4, &bad, ctx.get(), work.data()),
                  StatusOk);
        ASSERT_EQ(bad, 2u);
        EXPECT_EQ(cols[0], 65536u);
        EXPECT_EQ(cols[1], length - 1);
        // XOR with the same values undoes the damage, so the rebuild below starts from an intact
        // stripe.
        shards[100][length - 1] ^= 1;
        shards[7][65536] ^= 0x80;

        // With k = 223 these are the first and last data shards, the first and last parity shards,
        // and one in between. The rebuild must therefore restore data and parity in one call.
        const int32_t lost[] = {0, 5, 222, 223, 254};
        for (int32_t s : lost) std::memset(shards[s], 0, length);
        ASSERT_EQ(zansStripeRebuildOnce_8u(lost, 5, nullptr, 0, shards.pointers(), length, ctx.get(), work.data()),
                  StatusOk);
        ASSERT_TRUE(shards.equals(want));
    }
    setKernelCap(nullptr);
    // The number is printed, not asserted, because it depends on the processor; a run that shows 0
    // has compared nothing but scalar code.
    std::printf("kernel sets beside scalar that this machine ran: %d\n", distinct);
}

TEST(StripeUpdate, MatchesAFullReencode) {
    Field field(0x11D);
    const Shape shapes[] = {{0x11D, 255, 223, 0, 4095}, {0x11D, 14, 10, 1, 131}, {0x11D, 3, 2, 0, 1}};
    for (const Shape& s : shapes) {
        const uint8_t root = field.exp(s.firstRootExponent);
        Context ctx(field, s.n, s.k, root);
        Shards shards(s.n, s.length, 11);
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        std::mt19937 rng(5);
        // The first, middle and last data shards, such as 0, 111 and 222 for k = 223. With k = 2
        // the last two are both shard 1, which is then simply updated twice.
        for (int32_t j : {0, s.k / 2, s.k - 1}) {
            // The old bytes must be saved before the shard is overwritten, because update takes
            // both the old and the new contents to adjust the parity.
            std::vector<uint8_t> old(shards[j], shards[j] + s.length);
            // Steps of 1 to 5 bytes leave some positions unchanged, so changed and unchanged
            // columns are mixed.
            for (size_t i = 0; i < s.length; i += 1 + rng() % 5) shards[j][i] = static_cast<uint8_t>(rng());
            ASSERT_EQ(zansStripeUpdate_8u(j, old.data(), shards[j], shards.parity(s.k), s.length, ctx.get()),
                      StatusOk);
            // Taken after the update and before the re-encode overwrites the parity. The
            // comparison covers data shards too, so the re-encode must leave them as they are.
            const auto updated = shards.copy();
            ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
            ASSERT_TRUE(shards.equals(updated)) << "n " << s.n << " data shard " << j;
        }
    }
}

TEST(StripeVerify, ListsTheBadColumnsInOrderUpToItsCapacity) {
    Field field(0x11D);
    Context ctx(field, 255, 223, 2);
    const size_t length = 20001;
    Shards shards(255, length, 13);
    ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
    std::vector<uint8_t> work = ctx.workBuffer();
    // A junk start value, so the zero below proves that verify writes the count even with no list
    // to fill.
    uint64_t count = 99;
    ASSERT_EQ(zansStripeVerify_8u(shards.constPointers(), length, nullptr, 0, &count, ctx.get(), work.data()),
              StatusOk);
    EXPECT_EQ(count, 0u);
    // Columns at block and strip edges, corrupted in data and parity shards;
    // then a clean stretch of more than a strip before the last one.
    const struct {
        size_t column;
        int32_t shard;
    } hits[] = {{0, 0}, {63, 254}, {64, 100}, {4095, 223}, {4096, 1}, {4160, 50}, {9000, 222}, {20000, 7}};
    // Each hit changes one symbol in a column of its own. One wrong symbol cannot turn a codeword
    // into another, so exactly eight columns must be reported.
    for (const auto& h : hits) shards[h.shard][h.column] ^= 0x5A;
    uint64_t cols[9] = {};
    ASSERT_EQ(zansStripeVerify_8u(shards.constPointers(), length, cols, 9, &count, ctx.get(), work.data()), StatusOk);
    ASSERT_EQ(count, 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(cols[i], hits[i].column);
    // Room for three of the eight: the list stops after columns 0, 63 and 64, while the count
    // still gives the full total.
    uint64_t few[3] = {};
    ASSERT_EQ(zansStripeVerify_8u(shards.constPointers(), length, few, 3, &count, ctx.get(), work.data()), StatusOk);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(few[2], 64u);
}

#if defined(ZANDI_HAVE_LIBFEC)
// libfec's encoder over the same columns: its code with fcr = b, prim = 1
// and pad = 255 - n is this library's with firstRoot = alpha^b.
TEST(StripeEncode, LibfecEncodesTheSameColumns) {
    const struct {
        uint32_t poly;
        int32_t n, k;
        int fcr;
    } codes[] = {{0x11D, 255, 223, 1}, {0x11D, 20, 16, 0}, {0x187, 100, 60, 112}, {0x12B, 9, 6, 3}};
    for (const auto& c : codes) {
        Field field(c.poly);
        Context ctx(field, c.n, c.k, field.exp(static_cast<uint32_t>(c.fcr)));
        Shards shards(c.n, 300, 17);
        ASSERT_EQ(encodeRandom(ctx, shards, 0), StatusOk);
        // The pad shortens libfec's 255-symbol code to n. For n = 20 and k = 16 there are 4 roots
        // and a pad of 235, so the encoder reads 255 - 4 - 235 = 16 data symbols, the first k of
        // the column.
        void* rs = init_rs_char(8, static_cast<int>(c.poly), c.fcr, 1, c.n - c.k, 255 - c.n);
        ASSERT_NE(rs, nullptr);
        for (size_t col = 0; col < shards.length(); ++col) {
            std::vector<uint8_t> column = shards.column(col);
            std::vector<uint8_t> parity(static_cast<size_t>(c.n - c.k));
            encode_rs_char(rs, column.data(), parity.data());
            ASSERT_TRUE(std::equal(parity.begin(), parity.end(), column.begin() + c.k)) << col;
        }
        free_rs_char(rs);
    }
}
#endif

// Runs of data shards encoded one after another, the first overwriting and
// the rest accumulating, give the full encode's parity, under every set.
TEST(StripeEncodePart, RunsOfDataShardsAddUpToTheFullEncode) {
    Field field(0x11D);
    const Shape shapes[] = {{0x11D, 255, 223, 0, 4097}, {0x11D, 14, 10, 1, 131}, {0x11D, 3, 2, 0, 1}};
    const char* caps[] = {"scalar", "ssse3", "avx2", "gfni", "avx512", nullptr};
    for (const char* cap : caps) {
        setKernelCap(cap);
        for (const Shape& s : shapes) {
            SCOPED_TRACE(testing::Message() << (cap ? cap : "no cap") << " n " << s.n);
            Context ctx(field, s.n, s.k, field.exp(s.firstRootExponent));
            Shards shards(s.n, s.length, 21);
            ASSERT_EQ(encodeRandom(ctx, shards, 4), StatusOk);
            const auto want = shards.copy();
            std::mt19937 rng(9);
            for (int trial = 0; trial < 3; ++trial) {
                // The parity is spoiled before each trial, so the empty run has to clear it;
                // otherwise the accumulating runs would add to 0xEE.
                for (int32_t j = s.k; j < s.n; ++j) std::memset(shards[j], 0xEE, s.length);
                int32_t first = 0;
                // One empty run first (it zeroes), then runs of random widths.
                ASSERT_EQ(zansStripeEncodePart_8u(0, 0, shards.constPointers(), shards.parity(s.k), s.length, 0,
                                                  ctx.get()),
                          StatusOk);
                while (first < s.k) {
                    // Widths run from 1 to 150, cut to what is left, so k = 223 always takes at
                    // least two runs.
                    const int32_t count = std::min<int32_t>(s.k - first, 1 + static_cast<int32_t>(rng() % 150));
                    // first gives the run's place among the data shards, while the pointer array
                    // starts at the run itself and so must be advanced by the same amount.
                    ASSERT_EQ(zansStripeEncodePart_8u(first, count, shards.constPointers() + first,
                                                      shards.parity(s.k), s.length, 1, ctx.get()),
                              StatusOk);
                    first += count;
                }
                ASSERT_TRUE(shards.equals(want));
                // Overwriting with the whole run is the encode itself.
                for (int32_t j = s.k; j < s.n; ++j) std::memset(shards[j], 0x5A, s.length);
                ASSERT_EQ(zansStripeEncodePart_8u(0, s.k, shards.constPointers(), shards.parity(s.k), s.length, 0,
                                                  ctx.get()),
                          StatusOk);
                ASSERT_TRUE(shards.equals(want));
            }
        }
    }
    setKernelCap(nullptr);

    Context ctx(field, 14, 10, 1);
    Shards shards(14, 16, 1);
    const uint8_t* const* d = shards.constPointers();
    uint8_t* const* p = shards.parity(10);
    EXPECT_EQ(zansStripeEncodePart_8u(-1, 1, d, p, 16, 0, ctx.get()), StatusOutOfRange);
    EXPECT_EQ(zansStripeEncodePart_8u(0, -1, d, p, 16, 0, ctx.get()), StatusOutOfRange);
    // Shards 6 to 10 would be needed, but the last data shard is 9.
    EXPECT_EQ(zansStripeEncodePart_8u(6, 5, d, p, 16, 0, ctx.get()), StatusOutOfRange);
    EXPECT_EQ(zansStripeEncodePart_8u(11, 0, d, p, 16, 0, ctx.get()), StatusOutOfRange);
    // An empty run may start right at k = 10, whereas one starting at 11 is refused even though it
    // reads nothing.
    EXPECT_EQ(zansStripeEncodePart_8u(10, 0, d, p, 16, 1, ctx.get()), StatusOk);
    EXPECT_EQ(zansStripeEncodePart_8u(0, 1, nullptr, p, 16, 0, ctx.get()), StatusNullPointer);
    EXPECT_EQ(zansStripeEncodePart_8u(0, 1, d, nullptr, 16, 0, ctx.get()), StatusNullPointer);
    EXPECT_EQ(zansStripeEncodePart_8u(0, 1, d, p, 16, 0, nullptr), StatusNullPointer);
    // The array itself is valid and only its second entry is null, so the entries within the run
    // have to be checked as well.
    const uint8_t* holey[2] = {d[0], nullptr};
    EXPECT_EQ(zansStripeEncodePart_8u(0, 2, holey, p, 16, 0, ctx.get()), StatusNullPointer);
}
