// SPDX-License-Identifier: Apache-2.0 OR MIT
// The NEON kernels against their scalar twins, byte for byte: every tower
// kernel on random inputs over a table of lengths, with the whole written
// region compared (bytes past the logical length included) and guard bytes
// around it; the parity kernel over fields of every degree and every
// register width it has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "field/gf.hpp"
#include "fields.hpp"
#include "frame/records.hpp"
#include "kernels/encode_kernels.hpp"
#include "kernels/tower_kernels.hpp"
#include "rs/encoder.hpp"
#include "tower/known_fields.hpp"

namespace {

using zandi::TowerKernels;
using Bytes = std::vector<uint8_t>;

// Both accessors return the same table type, so each test calls a kernel pair through the same
// member name with the same arguments and compares what the two leave in memory.
const TowerKernels& scalar() { return zandi::kScalarKernels; }
const TowerKernels& neon() { return zandi::kNeonKernels; }

// Guards are not checked against this value. They are compared between the two runs, so a write
// outside the region shows when one kernel makes it and its twin does not.
constexpr uint8_t kGuard = 0xA5;
// Four 16-byte blocks, so a kernel that runs a few blocks too far still lands in storage the
// comparison covers.
constexpr int32_t kSlack = 64;

// A 16-byte aligned region of `size` bytes with kSlack guard bytes on
// either side, at `offset` bytes past the alignment.
class Region {
public:
    // The extra 16 bytes pay for rounding the start up to a 16-byte boundary. base_ points into
    // storage_, so the vector must not be resized, and a copied Region would still point into the
    // source's storage.
    explicit Region(int32_t size, int32_t offset = 0)
        : storage_(static_cast<size_t>(size + 2 * kSlack + 16), kGuard), size_(size) {
        // Adding 15 before clearing the low four bits rounds up. If the storage starts at an
        // address ending in 8, 8 + 64 + 15 = 87 rounds down to 80, which is 72 bytes in. The front
        // guard is thus at least 64 bytes, and an offset of 5 still leaves at least 60 behind the
        // region.
        auto p = reinterpret_cast<uintptr_t>(storage_.data()) + kSlack + 15;
        base_ = reinterpret_cast<uint8_t*>((p & ~uintptr_t{15}) + static_cast<uintptr_t>(offset));
    }
    uint8_t* data() { return base_; }
    // The region and the guards around it, for comparing two runs.
    Bytes all() const { return storage_; }
    // Writes the region alone and leaves the guards as they are. It draws from the generator once
    // per byte, so the size of a region affects all later random data in a test.
    void fill(std::mt19937& rng) {
        for (int32_t i = 0; i < size_; ++i) base_[i] = static_cast<uint8_t>(rng());
    }
    // Needs 0 <= from <= size_. With from equal to size_ nothing is written; a larger value would
    // turn the negative length into a huge size_t.
    void zeroFrom(int32_t from) { std::memset(base_ + from, 0, static_cast<size_t>(size_ - from)); }

private:
    std::vector<uint8_t> storage_;
    uint8_t* base_;
    int32_t size_;
};

// Buffers are sized as 16 * blocks(len) because the kernels write whole blocks. For length 17 that
// is 32 bytes, and the 15 past the logical end are compared too.
int32_t blocks(int32_t len) { return zandi::kernelBlocks(len); }

// The same region filled identically for each of the two sets.
struct Twin {
    // Inside this struct these members hide the scalar() and neon() functions. In the tests,
    // scalar() is the kernel table and x.scalar is the buffer given to it.
    Region scalar, neon;
    // Random bytes are drawn once and copied, so both kernels start from equal contents. The
    // offset applies to both, giving them the same misalignment.
    Twin(int32_t size, std::mt19937& rng, int32_t offset = 0) : scalar(size, offset), neon(size, offset) {
        scalar.fill(rng);
        std::memcpy(neon.data(), scalar.data(), static_cast<size_t>(size));
    }
    void zeroFrom(int32_t from) {
        scalar.zeroFrom(from);
        neon.zeroFrom(from);
    }
    // Compares guards as well as contents. The two storages line up byte for byte when they start
    // at the same address modulo 16, as the region's place in them depends on it.
    bool same() const { return scalar.all() == neon.all(); }
};

// Lengths around every block edge, the non-positive ones that still take
// one block, and the longest a decoder passes.
const int32_t kLengths[] = {-3, 0, 1, 5, 15, 16, 17, 31, 32, 33, 100, 239, 255, 256};

// Expanded blocks of random tower points (zero among them), as the
// decoder's tables hold them.
Bytes expandedPoints(std::mt19937& rng, int32_t groups) {
    // Room for 16 groups of 16 points, each group expanding to 64 bytes, so groups must be from 1
    // to 16.
    alignas(16) uint8_t src[256];
    for (int32_t i = 0; i < 16 * groups; ++i) src[i] = static_cast<uint8_t>(rng());
    src[3] = 0;
    src[7] = 1;
    alignas(16) uint8_t expanded[1024];
    // The scalar kernel builds the table for both sides, so a difference in a later evaluation
    // cannot come from the NEON expansion.
    scalar().expand(expanded, src, 16 * groups);
    return Bytes(expanded, expanded + 64 * groups);
}

TEST(NeonTowerKernels, ByteStreamKernels) {
    std::mt19937 rng(11);
    const zandi::KnownField* field = zandi::knownFieldAt(17);
    for (int32_t len : kLengths) {
        const int32_t bytes = 16 * blocks(len);
        // Zero and one are the factors that erase and preserve a value; the others are a fixed and
        // a random general factor.
        for (uint8_t w : {uint8_t{0}, uint8_t{1}, uint8_t{0x53}, static_cast<uint8_t>(rng())}) {
            SCOPED_TRACE(testing::Message() << "len " << len << " w " << int{w});
            for (int32_t offset : {0, 3}) {
                Twin src(bytes, rng, offset), dst(bytes, rng, offset);
                scalar().mulC(dst.scalar.data(), src.scalar.data(), len, w);
                neon().mulC(dst.neon.data(), src.neon.data(), len, w);
                EXPECT_TRUE(dst.same()) << "mulC offset " << offset;
                // Continues from the output of mulC, so the accumulation starts from nonuniform
                // data. After a mismatch the later checks in this iteration start from unequal
                // buffers and may fail as well.
                scalar().mulAddC(dst.scalar.data(), src.scalar.data(), len, w);
                neon().mulAddC(dst.neon.data(), src.neon.data(), len, w);
                EXPECT_TRUE(dst.same()) << "mulAddC offset " << offset;
                const uint8_t v = static_cast<uint8_t>(rng()), c1 = static_cast<uint8_t>(rng());
                scalar().mulAddCExchange(dst.scalar.data(), src.scalar.data(), len, w, v);
                neon().mulAddCExchange(dst.neon.data(), src.neon.data(), len, w, v);
                // The source is compared here too, because the exchange also updates it;
                // linearStep below then reads that updated source.
                EXPECT_TRUE(dst.same() && src.same()) << "mulAddCExchange offset " << offset;
                scalar().linearStep(dst.scalar.data(), src.scalar.data(), len, w, v, c1);
                neon().linearStep(dst.neon.data(), src.neon.data(), len, w, v, c1);
                EXPECT_TRUE(dst.same()) << "linearStep offset " << offset;
            }
            // In place as the decoder calls it.
            Twin both(bytes, rng);
            scalar().mulC(both.scalar.data(), both.scalar.data(), len, w);
            neon().mulC(both.neon.data(), both.neon.data(), len, w);
            EXPECT_TRUE(both.same()) << "mulC in place";
        }
        Twin src(bytes, rng), dst(bytes, rng);
        scalar().convert(dst.scalar.data(), src.scalar.data(), len, field->toTowerMatrix);
        neon().convert(dst.neon.data(), src.neon.data(), len, field->toTowerMatrix);
        EXPECT_TRUE(dst.same()) << "convert len " << len;
        // Converts back over its own input, covering the case where source and destination are the
        // same buffer. The result is the source of the expansion below.
        scalar().convert(src.scalar.data(), src.scalar.data(), len, field->fromTowerMatrix);
        neon().convert(src.neon.data(), src.neon.data(), len, field->fromTowerMatrix);
        EXPECT_TRUE(src.same()) << "convert in place len " << len;

        Twin expandDst(4 * bytes, rng);
        scalar().expand(expandDst.scalar.data(), src.scalar.data(), len);
        neon().expand(expandDst.neon.data(), src.neon.data(), len);
        EXPECT_TRUE(expandDst.same()) << "expand len " << len;
    }
}

TEST(NeonTowerKernels, ExpandInPlaceFromTheLastQuarter) {
    std::mt19937 rng(12);
    for (int32_t len : {1, 16, 40, 256}) {
        const int32_t n = blocks(len);
        Twin area(64 * n, rng);
        // The source is the last quarter of the output area. Working forward is possible because
        // output block i ends at 64(i + 1), never beyond the next unread source block at 48n +
        // 16(i + 1). For length 40, n is 3: the source starts at 144, and the last block reads 176
        // to 191 before writing 128 to 191.
        scalar().expand(area.scalar.data(), area.scalar.data() + 48 * n, len);
        neon().expand(area.neon.data(), area.neon.data() + 48 * n, len);
        EXPECT_TRUE(area.same()) << "len " << len;
    }
}

TEST(NeonTowerKernels, ReversedConversion) {
    std::mt19937 rng(13);
    const zandi::KnownField* field = zandi::knownFieldAt(3);
    // Going through each length gives every remainder modulo 16, with and without full blocks
    // before it.
    for (int32_t n = 1; n <= 256; ++n) {
        // The source flush against its end, so a read past n would show
        // under a sanitizer, and unaligned.
        Twin src(n, rng, 5), dst(16 * blocks(n), rng);
        scalar().convertReversed(dst.scalar.data(), src.scalar.data(), n, field->toTowerMatrix);
        neon().convertReversed(dst.neon.data(), src.neon.data(), n, field->toTowerMatrix);
        ASSERT_TRUE(dst.same()) << "n " << n;
    }
}

TEST(NeonTowerKernels, Evaluations) {
    std::mt19937 rng(14);
    for (int32_t count : {1, 2, 3, 16, 17, 33, 255, 256}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        // Two groups make 32 points, 128 bytes expanded. They are copied into an aligned array
        // because a vector of bytes promises no such alignment by its type.
        const Bytes points = expandedPoints(rng, 2);
        alignas(16) uint8_t pts[128];
        std::memcpy(pts, points.data(), 128);
        Bytes p(static_cast<size_t>(count)), q(static_cast<size_t>(count));
        for (auto& b : p) b = static_cast<uint8_t>(rng());
        for (auto& b : q) b = static_cast<uint8_t>(rng());
        p[0] = 0;  // a zero coefficient among them

        // The output has 32 bytes even for eval16, so a write into the upper half that the scalar
        // kernel does not make is seen. Offset 1 makes the stores unaligned.
        Twin out(32, rng, 1);
        scalar().eval16(out.scalar.data(), p.data(), count, pts);
        neon().eval16(out.neon.data(), p.data(), count, pts);
        EXPECT_TRUE(out.same()) << "eval16";
        scalar().eval32(out.scalar.data(), p.data(), count, pts);
        neon().eval32(out.neon.data(), p.data(), count, pts);
        EXPECT_TRUE(out.same()) << "eval32";
        // Unequal lengths make one polynomial run out before the other. For count 33 the pairs are
        // 33 with 1, 33 and 30, then the same swapped. qCount never exceeds count, so q is long
        // enough.
        for (int32_t qCount : {1, count, count > 3 ? count - 3 : count}) {
            Twin outQ(16, rng, 2);
            scalar().evalPair(out.scalar.data(), p.data(), count, outQ.scalar.data(), q.data(), qCount, pts);
            neon().evalPair(out.neon.data(), p.data(), count, outQ.neon.data(), q.data(), qCount, pts);
            EXPECT_TRUE(out.same() && outQ.same()) << "evalPair " << qCount;
            scalar().evalPair(out.scalar.data(), q.data(), qCount, outQ.scalar.data(), p.data(), count, pts);
            neon().evalPair(out.neon.data(), q.data(), qCount, outQ.neon.data(), p.data(), count, pts);
            EXPECT_TRUE(out.same() && outQ.same()) << "evalPair swapped " << qCount;
        }
    }
}

TEST(NeonTowerKernels, SyndromesAndChienSearch) {
    std::mt19937 rng(15);
    // Entry 0 is 0x11B, entry 13 is 0x1F9 and entry 29, the last, is 0x1F5. The first two have an
    // alpha other than 2.
    for (int32_t index : {0, 13, 29}) {
        const zandi::KnownField* field = zandi::knownFieldAt(index);
        alignas(16) uint8_t expandedPowers[1024];
        scalar().expand(expandedPowers, field->towerExp, 256);
        for (int32_t count : {1, 7, 16, 20, 32, 200, 254}) {
            SCOPED_TRACE(testing::Message() << "field " << index << " count " << count);
            // Points theta_j = beta^(j + 1) and their 16th powers, as the
            // decoder context holds them.
            alignas(16) uint8_t roots[256] = {}, blockPowers[256] = {};
            alignas(16) uint8_t expandedRoots[1024];
            // Fills whole blocks, beyond count, since the kernels work on full blocks. Exponents
            // wrap at 255, the order of beta: for j = 15 the 16th power is beta^256, read from
            // entry 256 % 255 = 1.
            for (int32_t j = 0; j < 16 * blocks(count); ++j) {
                roots[j] = field->towerExp[(j + 1) % 255];
                blockPowers[j] = field->towerExp[(16 * (j + 1)) % 255];
            }
            scalar().expand(expandedRoots, roots, count);
            alignas(16) uint8_t received[256];
            for (auto& b : received) b = static_cast<uint8_t>(rng());
            // Even counts get a zero in the last received byte and odd counts keep the random one,
            // so both cases are run.
            received[255] = count % 2 == 0 ? 0 : received[255];
            Twin out(16 * blocks(count), rng);
            scalar().syndromes(out.scalar.data(), received, blockPowers, expandedRoots, count);
            neon().syndromes(out.neon.data(), received, blockPowers, expandedRoots, count);
            EXPECT_TRUE(out.same()) << "syndromes";

            // A polynomial of degree `count` with known roots, and a random
            // one: both give the same values and the same root list.
            const int32_t degree = count;
            Bytes poly(static_cast<size_t>(degree + 1));
            for (auto& b : poly) b = static_cast<uint8_t>(rng());
            poly[static_cast<size_t>(degree)] = 1;
            // Puts a zero coefficient inside the polynomial. At degree 1 this entry is the leading
            // coefficient, which must stay 1.
            if (degree >= 2) poly[1] = 0;
            Twin values(256, rng, 4);
            scalar().chien(values.scalar.data(), poly.data(), degree, field->towerExp, expandedPowers);
            neon().chien(values.neon.data(), poly.data(), degree, field->towerExp, expandedPowers);
            EXPECT_TRUE(values.same()) << "chien";
        }
    }
}

// Root lists from value patterns: none, all, random, every value but the
// first, and runs that fill the list's last bytes.
TEST(NeonTowerKernels, ZeroPowers) {
    std::mt19937 rng(16);
    for (int32_t pattern = 0; pattern < 40; ++pattern) {
        Bytes values(256);
        for (int32_t i = 0; i < 256; ++i) {
            const uint32_t r = rng();
            switch (pattern) {
            case 0: values[i] = 1; break;
            case 1: values[i] = 0; break;
            case 2: values[i] = i == 0 ? 7 : 0; break;
            // The divisor runs from 2 to 6, so zeros range from about one in two to one in six:
            // pattern 3 gives 5, pattern 5 gives 2. Setting the low bit keeps the other values
            // nonzero, so zeros come from the chosen branch alone.
            default: values[i] = (r % (pattern % 5 + 2) == 0) ? 0 : static_cast<uint8_t>(r | 1); break;
            }
        }
        // All 256 bytes are compared, not just the listed entries, so the two kernels must also
        // agree on what they leave behind the end of the list.
        Twin powers(256, rng);
        const int32_t a = scalar().zeroPowers(powers.scalar.data(), values.data());
        const int32_t b = neon().zeroPowers(powers.neon.data(), values.data());
        EXPECT_EQ(a, b) << "pattern " << pattern;
        EXPECT_TRUE(powers.same()) << "pattern " << pattern;
    }
}

TEST(NeonTowerKernels, PolynomialProducts) {
    std::mt19937 rng(17);
    for (int32_t aLen : {1, 5, 16, 17, 40, 128}) {
        for (int32_t bLen : {1, 2, 16, 33, 100}) {
            SCOPED_TRACE(testing::Message() << "aLen " << aLen << " bLen " << bLen);
            Twin a(16 * blocks(aLen), rng);
            // Clears the padding up to the block end, so the whole blocks read as the same
            // polynomial with zero high coefficients.
            a.zeroFrom(aLen);
            Bytes b(static_cast<size_t>(bLen));
            for (auto& v : b) v = (rng() % 4 == 0) ? 0 : static_cast<uint8_t>(rng());
            // Larger than the product needs: lengths 17 and 33 give 49 coefficients in an 81-byte
            // region. What the kernels write past the product must match as well.
            Twin dst(bLen + 16 * blocks(aLen) + 16, rng);
            scalar().polyMul(dst.scalar.data(), a.scalar.data(), aLen, b.data(), bLen);
            neon().polyMul(dst.neon.data(), a.neon.data(), aLen, b.data(), bLen);
            EXPECT_TRUE(dst.same());
        }
    }
    // Linear factors one by one and in runs up to a cap, as the erasure
    // locator is built.
    for (int32_t start : {0, 3, 15, 16, 31, 100}) {
        for (int32_t cap : {start + 1, start + 5, start + 40}) {
            SCOPED_TRACE(testing::Message() << "degree " << start << " cap " << cap);
            Twin p(16 * blocks(cap + 1), rng);
            p.zeroFrom(start + 1);
            // Three more factors than the cap has room for, so stopping at the cap is exercised.
            // From degree 15 with cap 20, eight factors are offered for five free degrees. The
            // returned values are compared along with the polynomial.
            Bytes w(static_cast<size_t>(cap - start + 3));
            for (auto& v : w) v = static_cast<uint8_t>(rng());
            w[1] = 0;
            const auto count = static_cast<int32_t>(w.size());
            const int32_t a = scalar().mulLinears(p.scalar.data(), start, w.data(), count, cap);
            const int32_t b = neon().mulLinears(p.neon.data(), start, w.data(), count, cap);
            EXPECT_EQ(a, b);
            EXPECT_TRUE(p.same()) << "mulLinears";
            // One factor adds one coefficient, so the region is sized for start + 2. At start 15,
            // 16 coefficients become 17 and spill into a second block.
            Twin single(16 * blocks(start + 2), rng);
            single.zeroFrom(start + 1);
            scalar().mulLinear(single.scalar.data(), start + 1, w[0]);
            neon().mulLinear(single.neon.data(), start + 1, w[0]);
            EXPECT_TRUE(single.same()) << "mulLinear";
        }
    }
}

// The parity kernel against the scalar one: every register width (1 to
// 16 chunks of 16 lanes, so both block strategies), message lengths around
// the 8-symbol blocks, over fields of every degree.
TEST(NeonParityKernel, MatchesScalarOverFieldsAndWidths) {
    std::mt19937 rng(18);
    for (uint32_t polynomial : testing_support::sampleFieldPolynomials()) {
        // Finds the degree as the position of the highest set bit: 0x11D shifted by 8 is 1 and by
        // 9 is 0, so m ends at 8.
        int32_t m = 0;
        while ((polynomial >> (m + 1)) != 0) ++m;
        const testing_support::TestField field(m, polynomial);
        const zandi::FieldView f(reinterpret_cast<const zandi::GFRecord*>(field.get()));
        const int32_t n = f.n;
        // A codeword needs at least one message and one parity symbol, so a field with a shorter
        // length has nothing to encode.
        if (n < 2) continue;
        for (int32_t parity : {1, 2, 7, 8, 15, 16, 17, 32, 33, 64, 100, 128, 200, 254}) {
            if (parity >= n) continue;
            Bytes g(static_cast<size_t>(parity + 1));
            zandi::buildGenerator(f, field.alpha(), parity, g.data());
            for (int32_t k : {1, 7, 8, 9, 64, 65, n - parity}) {
                // Message and parity together must not exceed n. The last k in the list is the
                // full-length code.
                if (k < 1 || k > n - parity) continue;
                Bytes message(static_cast<size_t>(k));
                for (auto& b : message) b = static_cast<uint8_t>(rng());  // high bits ignored
                // Positional initialisation, so the order must follow the members of EncodeJob.
                // The two casts give the top bit of a symbol and the polynomial without its
                // leading term: for 0x11D, 0x80 and 0x1D. The job holds pointers into g and
                // message, which must outlive both calls.
                const zandi::EncodeJob job{f.exp,   f.log,
                                           f.n,     f.mask,
                                           static_cast<uint8_t>(1u << (f.m - 1)),
                                           static_cast<uint8_t>(f.record->polynomial & f.mask),
                                           k,       parity,
                                           g.data(), message.data()};
                // Exactly parity bytes, not rounded up to a block. With parity 17, a NEON store of
                // two full registers would reach the guard and differ from the scalar result.
                Twin remainder(parity, rng);
                zandi::encodeRemainderScalar(job, remainder.scalar.data());
                zandi::encodeRemainderNeon(job, remainder.neon.data());
                ASSERT_TRUE(remainder.same()) << "m " << m << " parity " << parity << " k " << k;
            }
        }
    }
}

}  // namespace
