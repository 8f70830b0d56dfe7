// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tower kernels of every set this machine can run: each against plain
// tower arithmetic on random blocks, each vector set against the scalar
// set byte for byte (bytes past the logical length included), and the
// block rules with guard bytes around every buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "fields.hpp"
#include "test_core.h"
#include "kernels/tower_kernels.hpp"
#include "tower/known_fields.hpp"
#include "tower_testing.hpp"
#include "zancore.h"

using zandi::KernelSet;
using zandi::TowerKernels;
using tower_testing::gf16;
using tower_testing::runnableSets;
using tower_testing::setName;
using tower_testing::towerProduct;

namespace {

constexpr uint8_t kGuard = 0xA5;

// GF(16) logarithms as the kernels' tables hold them (0xC0 for 0).
uint8_t gf16Log(uint8_t v) {
    if (v == 0) return 0xC0;
    uint8_t p = 1;
    for (uint8_t i = 0;; ++i, p = gf16(p, 2))
        if (p == v) return i;
}

// A 16-byte-aligned region (plus an optional misalignment) with guard bytes
// before and after it.
class Arena {
public:
    explicit Arena(int32_t size, int32_t offset = 0) : storage_(static_cast<size_t>(size) + 128, kGuard) {
        uintptr_t p = reinterpret_cast<uintptr_t>(storage_.data()) + 48;
        p = (p & ~uintptr_t{15}) + static_cast<uintptr_t>(offset);
        base_ = reinterpret_cast<uint8_t*>(p);
        size_ = size;
    }
    uint8_t* data() { return base_; }
    uint8_t& operator[](int32_t i) { return base_[i]; }
    // True when no byte outside [begin, end) of the region has changed.
    bool untouchedOutside(int32_t begin, int32_t end) const {
        for (size_t i = 0; i < storage_.size(); ++i) {
            const auto pos = static_cast<ptrdiff_t>(i) - (base_ - storage_.data());
            if (pos >= begin && pos < end) continue;
            if (storage_[i] != kGuard) return false;
        }
        return true;
    }
    void fillRandom(std::mt19937& rng, int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) base_[i] = static_cast<uint8_t>(rng());
    }

private:
    std::vector<uint8_t> storage_;
    uint8_t* base_;
    int32_t size_;
};

std::vector<uint8_t> bytesOf(Arena& a, int32_t n) {
    return {a.data(), a.data() + n};
}

// Expanded block of 16 points, written by the scalar reference.
std::vector<uint8_t> expandedPoints(const uint8_t (&points)[16]) {
    alignas(16) uint8_t src[16];
    alignas(16) uint8_t out[64];
    std::memcpy(src, points, 16);
    zandi::kScalarKernels.expand(out, src, 16);
    return {out, out + 64};
}

const int32_t kLengths[] = {-3, 0, 1, 5, 15, 16, 17, 31, 32, 33, 100, 255};

class TowerKernelsTest : public testing::TestWithParam<KernelSet> {
protected:
    const TowerKernels& k() const { return zandi::towerKernels(GetParam()); }
    const TowerKernels& ref() const { return zandi::kScalarKernels; }
    std::mt19937 rng{20240611};
};

}  // namespace

// The decoder's sets run up to Gfni on x86.
TEST(TowerKernelChoice, FromProcessorFeatures) {
    const auto best = [](uint32_t features) { return zandi::bestKernelSet(features, zandi::kTowerHighestSet); };
    EXPECT_EQ(best(0), KernelSet::Scalar);
    EXPECT_EQ(best(ZanCpuSSE2), KernelSet::Scalar);
#if defined(ZANDI_HAVE_SSSE3)
    EXPECT_EQ(best(ZanCpuSSSE3), KernelSet::Ssse3);
    EXPECT_EQ(best(ZanCpuSSSE3 | ZanCpuAVX | ZanCpuAVX2), KernelSet::Avx2);
    EXPECT_EQ(best(ZanCpuSSSE3 | ZanCpuAVX), KernelSet::Ssse3);
    EXPECT_EQ(best(ZanCpuAVX), KernelSet::Scalar);
    EXPECT_EQ(&zandi::towerKernels(KernelSet::Ssse3), &zandi::kSsse3Kernels);
    EXPECT_EQ(&zandi::towerKernels(KernelSet::Avx2), &zandi::kAvx2Kernels);
    EXPECT_EQ(best(ZanCpuSSSE3 | ZanCpuAVX | ZanCpuAVX2 | ZanCpuGFNI), KernelSet::Gfni);
    EXPECT_EQ(best(ZanCpuSSSE3 | ZanCpuAVX | ZanCpuGFNI), KernelSet::Ssse3);
    EXPECT_EQ(best(ZanCpuGFNI), KernelSet::Scalar);
    EXPECT_EQ(&zandi::towerKernels(KernelSet::Gfni), &zandi::kGfniKernels);
#else
    EXPECT_EQ(best(ZanCpuSSSE3 | ZanCpuAVX), KernelSet::Scalar);
    EXPECT_EQ(best(ZanCpuSSSE3 | ZanCpuAVX | ZanCpuAVX2 | ZanCpuGFNI), KernelSet::Scalar);
#endif
    EXPECT_EQ(&zandi::towerKernels(KernelSet::Scalar), &zandi::kScalarKernels);
    EXPECT_EQ(&zandi::towerKernels(static_cast<KernelSet>(77)), &zandi::kScalarKernels);
}

// Conversion with every entry's matrix: the image is the exclusive or of the
// rows of the set bits; back and forth gives the input; dst = src works.
TEST_P(TowerKernelsTest, ConvertMapsThroughTheMatrixAndBack) {
    for (int32_t index = 0; index < zandi::kKnownFieldCount; ++index) {
        const zandi::KnownField& e = *zandi::knownFieldAt(index);
        for (int32_t len : {1, 5, 16, 33, 255}) {
            const int32_t bytes = 16 * zandi::kernelBlocks(len);
            Arena src(bytes), dst(bytes);
            src.fillRandom(rng, 0, bytes);
            k().convert(dst.data(), src.data(), len, e.toTowerMatrix);
            for (int32_t i = 0; i < bytes; ++i) {
                uint8_t image = 0;
                for (int32_t j = 0; j < 8; ++j)
                    if ((src[i] >> j) & 1) image ^= e.toTowerMatrix[16 * j];
                ASSERT_EQ(dst[i], image) << e.polynomial << " byte " << i;
            }
            EXPECT_TRUE(dst.untouchedOutside(0, bytes));
            const std::vector<uint8_t> original = bytesOf(src, bytes);
            k().convert(src.data(), src.data(), len, e.toTowerMatrix);  // in place
            EXPECT_EQ(bytesOf(src, bytes), bytesOf(dst, bytes));
            k().convert(src.data(), src.data(), len, e.fromTowerMatrix);
            EXPECT_EQ(bytesOf(src, bytes), original);
        }
    }
}

// The received word's load: reversed and converted with every entry's
// matrix, zero from n to the block end, nothing written past it. The source
// is a vector of exactly n bytes, so a read outside it shows under the
// address sanitizer; dst starts dirty so that the zeros are the kernel's.
TEST_P(TowerKernelsTest, ConvertReversedLoadsTheWordBackwards) {
    for (int32_t index = 0; index < zandi::kKnownFieldCount; ++index) {
        const zandi::KnownField& e = *zandi::knownFieldAt(index);
        for (int32_t n : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 200, 255}) {
            const int32_t bytes = 16 * zandi::kernelBlocks(n);
            std::vector<uint8_t> src(static_cast<size_t>(n));
            for (auto& b : src) b = static_cast<uint8_t>(rng());
            Arena dst(bytes);
            dst.fillRandom(rng, 0, bytes);
            k().convertReversed(dst.data(), src.data(), n, e.toTowerMatrix);
            for (int32_t i = 0; i < bytes; ++i) {
                uint8_t image = 0;
                if (i < n)
                    for (int32_t j = 0; j < 8; ++j)
                        if ((src[static_cast<size_t>(n - 1 - i)] >> j) & 1) image ^= e.toTowerMatrix[16 * j];
                ASSERT_EQ(dst[i], image) << e.polynomial << " n " << n << " byte " << i;
            }
            EXPECT_TRUE(dst.untouchedOutside(0, bytes));
        }
    }
}

TEST_P(TowerKernelsTest, ExpandWritesTheFourLogarithmPlanes) {
    for (int32_t len : {1, 5, 16, 17, 64, 256}) {
        const int32_t blocks = zandi::kernelBlocks(len);
        Arena src(16 * blocks), dst(64 * blocks);
        src.fillRandom(rng, 0, 16 * blocks);
        src[0] = 0;
        src[1] = 1;
        k().expand(dst.data(), src.data(), len);
        EXPECT_TRUE(dst.untouchedOutside(0, 64 * blocks));
        for (int32_t i = 0; i < 16 * blocks; ++i) {
            const uint8_t lo = src[i] & 15u, hi = src[i] >> 4;
            const uint8_t* block = dst.data() + 64 * (i / 16) + i % 16;
            ASSERT_EQ(block[0], gf16Log(lo)) << i;
            ASSERT_EQ(block[16], gf16Log(hi)) << i;
            ASSERT_EQ(block[32], gf16Log(gf16(9, hi))) << i;
            ASSERT_EQ(block[48], gf16Log(lo ^ hi)) << i;
        }
        // 0 expands to C0 C0 C0 C0, 1 to 00 C0 C0 00.
        EXPECT_EQ((std::vector<uint8_t>{dst[0], dst[16], dst[32], dst[48]}),
                  (std::vector<uint8_t>{0xC0, 0xC0, 0xC0, 0xC0}));
        EXPECT_EQ((std::vector<uint8_t>{dst[1], dst[17], dst[33], dst[49]}),
                  (std::vector<uint8_t>{0x00, 0xC0, 0xC0, 0x00}));

        // In place, the source staged in the last quarter of the destination.
        Arena inPlace(64 * blocks);
        std::memcpy(inPlace.data() + 48 * blocks, src.data(), static_cast<size_t>(16 * blocks));
        k().expand(inPlace.data(), inPlace.data() + 48 * blocks, len);
        EXPECT_EQ(bytesOf(inPlace, 64 * blocks), bytesOf(dst, 64 * blocks));
    }
}

// Horner at 16 points against repeated tower products, for counts from 1 to
// well past a decoder's longest polynomial, with 0 and 1 among the points.
TEST_P(TowerKernelsTest, EvaluationIsHornerAtSixteenAndThirtyTwoPointsAndInPairs) {
    for (int32_t count : {1, 2, 3, 16, 17, 33, 255, 256}) {
        for (int32_t round = 0; round < 4; ++round) {
            uint8_t points[32];
            for (auto& p : points) p = static_cast<uint8_t>(rng());
            points[0] = 0;
            points[1] = 1;
            points[17] = 0;
            std::vector<uint8_t> coeffs(static_cast<size_t>(count));
            for (auto& c : coeffs) c = static_cast<uint8_t>(rng());
            if (round == 1) coeffs[0] = 0;
            if (round == 2) coeffs.back() = 0;
            if (round == 3) std::fill(coeffs.begin(), coeffs.end(), 0);
            alignas(16) uint8_t expanded[128];
            alignas(16) uint8_t source[32];
            std::memcpy(source, points, 32);
            zandi::kScalarKernels.expand(expanded, source, 32);

            // A second polynomial for the paired evaluation, shorter or longer.
            const int32_t otherCount = round % 2 == 0 ? 1 + count / 2 : count + 5;
            std::vector<uint8_t> other(static_cast<size_t>(otherCount));
            for (auto& c : other) c = static_cast<uint8_t>(rng());

            Arena one(16, 3), two(32, 7), pairP(16, 1), pairQ(16, 9);  // any alignment
            k().eval16(one.data(), coeffs.data(), count, expanded);
            k().eval32(two.data(), coeffs.data(), count, expanded);
            k().evalPair(pairP.data(), coeffs.data(), count, pairQ.data(), other.data(), otherCount, expanded);
            EXPECT_TRUE(one.untouchedOutside(0, 16));
            EXPECT_TRUE(two.untouchedOutside(0, 32));
            EXPECT_TRUE(pairP.untouchedOutside(0, 16));
            EXPECT_TRUE(pairQ.untouchedOutside(0, 16));
            for (int32_t j = 0; j < 32; ++j) {
                uint8_t acc = 0, otherAcc = 0;
                for (int32_t i = count - 1; i >= 0; --i) acc = towerProduct(acc, points[j]) ^ coeffs[i];
                for (int32_t i = otherCount - 1; i >= 0; --i)
                    otherAcc = towerProduct(otherAcc, points[j]) ^ other[static_cast<size_t>(i)];
                ASSERT_EQ(two[j], acc) << "count " << count << " point " << j;
                if (j >= 16) continue;
                ASSERT_EQ(one[j], acc) << "count " << count << " point " << j;
                ASSERT_EQ(pairP[j], acc) << "count " << count << " point " << j;
                ASSERT_EQ(pairQ[j], otherAcc) << "count " << otherCount << " point " << j;
            }
            EXPECT_EQ(one[0], coeffs[0]);  // the zero point gives the constant term
        }
    }
}

// Syndromes by blocks against Horner at every point, for every point count
// from 1 to 255 (every partial group of 16 and 32), with random points, 0
// and 1 among them, on random, zero and top-zero words.
TEST_P(TowerKernelsTest, SyndromesAreTheWordAtEveryPoint) {
    for (int32_t round = 0; round < 3; ++round) {
        alignas(16) uint8_t word[256];
        for (auto& b : word) b = static_cast<uint8_t>(rng());
        if (round == 1) std::fill(word, word + 256, 0);
        if (round == 2) word[255] = 0;
        std::vector<uint8_t> points(256), blockPowers(256), expected(256);
        for (auto& p : points) p = static_cast<uint8_t>(rng());
        points[0] = 0;
        points[1] = 1;
        for (size_t j = 0; j < 256; ++j) {
            uint8_t q = points[j];
            for (int32_t i = 0; i < 4; ++i) q = towerProduct(q, q);
            blockPowers[j] = q;
            uint8_t acc = 0;
            for (int32_t e = 255; e >= 0; --e) acc = towerProduct(acc, points[j]) ^ word[e];
            expected[j] = acc;
        }
        for (int32_t count = 1; count <= 255; ++count) {
            const int32_t padded = 16 * zandi::kernelBlocks(count);
            Arena source(padded), powers(padded), expanded(4 * padded), out(padded, 5);
            std::memcpy(source.data(), points.data(), static_cast<size_t>(padded));
            std::memcpy(powers.data(), blockPowers.data(), static_cast<size_t>(padded));
            zandi::kScalarKernels.expand(expanded.data(), source.data(), padded);
            k().syndromes(out.data(), word, powers.data(), expanded.data(), count);
            EXPECT_TRUE(out.untouchedOutside(0, padded)) << "count " << count;
            for (int32_t j = 0; j < count; ++j)
                ASSERT_EQ(out[j], expected[static_cast<size_t>(j)]) << "count " << count << " point " << j;
        }
    }
}

// The Chien search's values at all 256 powers of every known field's beta,
// against Horner, for degrees from a constant to past a decoder's longest
// locator, with zero coefficients inside and on top.
TEST_P(TowerKernelsTest, ChienValuesAreThePolynomialAtEveryPower) {
    for (int32_t index : {0, 13, 14, 29}) {
        const zandi::KnownField& e = *zandi::knownFieldAt(index);
        alignas(16) uint8_t expanded[1024];
        alignas(16) uint8_t source[256];
        std::memcpy(source, e.towerExp, 256);
        zandi::kScalarKernels.expand(expanded, source, 256);
        for (int32_t degree : {0, 1, 2, 8, 15, 16, 17, 31, 32, 33, 64, 128, 254, 255}) {
            std::vector<uint8_t> p(static_cast<size_t>(degree) + 1);
            for (auto& c : p) c = static_cast<uint8_t>(rng());
            p[static_cast<size_t>(degree) / 2] = 0;
            if (degree % 3 == 0) p.back() = 0;
            Arena out(256, 3);
            k().chien(out.data(), p.data(), degree, e.towerExp, expanded);
            EXPECT_TRUE(out.untouchedOutside(0, 256));
            for (int32_t i = 0; i < 256; ++i) {
                uint8_t acc = 0;
                for (int32_t j = degree; j >= 0; --j) acc = towerProduct(acc, e.towerExp[i]) ^ p[static_cast<size_t>(j)];
                ASSERT_EQ(out[i], acc) << "field " << index << " degree " << degree << " power " << i;
            }
        }
    }
}

// The root list: every zero value but the one at beta^0, in increasing
// power index, at densities from none to all (255 roots, where the list
// runs to the last byte), at any source alignment; nothing written past the
// 256 bytes of the list.
TEST_P(TowerKernelsTest, ZeroPowersListEveryZeroValueInOrder) {
    for (int32_t percent : {0, 1, 3, 10, 50, 90, 100}) {
        for (int32_t offset : {0, 5}) {
            Arena values(256, offset);
            for (int32_t i = 0; i < 256; ++i)
                values[i] = static_cast<int32_t>(rng() % 100) < percent ? 0 : static_cast<uint8_t>(1 + rng() % 255);
            std::vector<uint8_t> expected;
            for (int32_t i = 1; i < 256; ++i)
                if (values[i] == 0) expected.push_back(static_cast<uint8_t>(255 - i));
            Arena powers(256, 3);
            const int32_t found = k().zeroPowers(powers.data(), values.data());
            ASSERT_EQ(found, static_cast<int32_t>(expected.size())) << percent << "% zeros";
            EXPECT_EQ(bytesOf(powers, found), expected) << percent << "% zeros";
            EXPECT_TRUE(powers.untouchedOutside(0, 256));
        }
    }
}

// The evaluations at every coefficient count and the Chien search at every
// degree against the scalar set (the vector sets take coefficients in
// chunks of 16 and in pairs, so each count ends a chunk or a pair at a
// different place), the pair's second count moving independently of the
// first. The coefficients are exactly `count` bytes of a vector.
TEST_P(TowerKernelsTest, EvaluationsMatchTheScalarSetAtEveryCount) {
    alignas(16) uint8_t source[32];
    for (auto& p : source) p = static_cast<uint8_t>(rng());
    source[0] = 0;
    source[1] = 1;
    alignas(16) uint8_t points[128];
    ref().expand(points, source, 32);
    const zandi::KnownField& e = *zandi::knownFieldAt(zandi::findKnownField(0x11D));
    alignas(16) uint8_t powers[1024];
    alignas(16) uint8_t staged[256];
    std::memcpy(staged, e.towerExp, 256);
    ref().expand(powers, staged, 256);
    for (int32_t count = 1; count <= 256; ++count) {
        const int32_t otherCount = 1 + (count * 37) % 256;
        std::vector<uint8_t> p(static_cast<size_t>(count)), q(static_cast<size_t>(otherCount));
        for (auto& c : p) c = static_cast<uint8_t>(rng());
        for (auto& c : q) c = static_cast<uint8_t>(rng());
        uint8_t mine[80 + 256], theirs[80 + 256];
        const auto run = [&](const TowerKernels& set, uint8_t* out) {
            set.eval16(out, p.data(), count, points);
            set.eval32(out + 16, p.data(), count, points);
            set.evalPair(out + 48, p.data(), count, out + 64, q.data(), otherCount, points + 64);
            set.chien(out + 80, p.data(), count - 1, e.towerExp, powers);
        };
        run(ref(), theirs);
        run(k(), mine);
        ASSERT_EQ(std::vector<uint8_t>(std::begin(mine), std::end(mine)), std::vector<uint8_t>(std::begin(theirs), std::end(theirs)))
            << "count " << count << " other " << otherCount;
    }
}

// Products by every constant: w = 0 gives zeros, w = 1 a copy; dst = src
// works; unaligned buffers; exactly the whole blocks are written.
TEST_P(TowerKernelsTest, MulCAndMulAddCMultiplyEveryByte) {
    for (int32_t len : kLengths) {
        const int32_t bytes = 16 * zandi::kernelBlocks(len);
        for (uint32_t w = 0; w < 256; w += (len == 33 ? 1 : 7)) {
            Arena src(bytes, 5), dst(bytes, 9), acc(bytes, 1);
            src.fillRandom(rng, 0, bytes);
            acc.fillRandom(rng, 0, bytes);
            const std::vector<uint8_t> before = bytesOf(acc, bytes);
            k().mulC(dst.data(), src.data(), len, static_cast<uint8_t>(w));
            k().mulAddC(acc.data(), src.data(), len, static_cast<uint8_t>(w));
            EXPECT_TRUE(dst.untouchedOutside(0, bytes));
            EXPECT_TRUE(acc.untouchedOutside(0, bytes));
            for (int32_t i = 0; i < bytes; ++i) {
                const uint8_t product = towerProduct(static_cast<uint8_t>(w), src[i]);
                ASSERT_EQ(dst[i], product) << "w " << w << " byte " << i;
                ASSERT_EQ(acc[i], before[static_cast<size_t>(i)] ^ product);
            }
            if (w == 0) EXPECT_EQ(bytesOf(dst, bytes), std::vector<uint8_t>(static_cast<size_t>(bytes), 0));
            if (w == 1) EXPECT_EQ(bytesOf(dst, bytes), bytesOf(src, bytes));
            k().mulC(src.data(), src.data(), len, static_cast<uint8_t>(w));
            EXPECT_EQ(bytesOf(src, bytes), bytesOf(dst, bytes));
        }
    }
}

// The solver's exchange: mulAddCExchange gives a ^ w c and v a (a as it
// was) at once, for every w and for v = 1 / w as the solver calls it or
// any other v; exactly the whole blocks of both buffers are written.
TEST_P(TowerKernelsTest, SolverKernelsUpdateAndExchangeEveryByte) {
    for (int32_t len : kLengths) {
        const int32_t bytes = 16 * zandi::kernelBlocks(len);
        for (uint32_t w = 0; w < 256; w += (len == 17 ? 1 : 11)) {
            Arena a(bytes, 3), c(bytes, 11);
            a.fillRandom(rng, 0, bytes);
            c.fillRandom(rng, 0, bytes);
            const std::vector<uint8_t> aBefore = bytesOf(a, bytes), cBefore = bytesOf(c, bytes);
            uint8_t v = static_cast<uint8_t>(rng());
            if (w % 2 == 1)
                for (uint32_t u = 1; u < 256; ++u)
                    if (towerProduct(static_cast<uint8_t>(w), static_cast<uint8_t>(u)) == 1) v = static_cast<uint8_t>(u);
            k().mulAddCExchange(a.data(), c.data(), len, static_cast<uint8_t>(w), v);
            EXPECT_TRUE(a.untouchedOutside(0, bytes));
            EXPECT_TRUE(c.untouchedOutside(0, bytes));
            for (int32_t i = 0; i < bytes; ++i) {
                const uint8_t x = aBefore[static_cast<size_t>(i)], y = cBefore[static_cast<size_t>(i)];
                const uint8_t product = towerProduct(static_cast<uint8_t>(w), y);
                ASSERT_EQ(a[i], x ^ product) << "w " << w << " byte " << i;
                ASSERT_EQ(c[i], towerProduct(v, x)) << "w " << w << " v " << int{v} << " byte " << i;
            }
        }
    }
}

TEST_P(TowerKernelsTest, PolyMulIsTheConvolution) {
    for (int32_t aLen : {1, 5, 16, 17, 40, 129}) {
        for (int32_t bLen : {1, 2, 15, 33, 128}) {
            const int32_t aBytes = 16 * zandi::kernelBlocks(aLen);
            const int32_t zeroed = 16 * zandi::kernelBlocks(aLen + bLen - 1);
            const int32_t written = std::max(zeroed, bLen - 1 + aBytes);
            Arena a(aBytes, 0), b(bLen, 7), dst(written, 3);
            a.fillRandom(rng, 0, aLen);
            std::memset(a.data() + aLen, 0, static_cast<size_t>(aBytes - aLen));
            b.fillRandom(rng, 0, bLen);
            if (bLen > 2) b[1] = 0;  // a skipped coefficient
            dst.fillRandom(rng, 0, written);
            k().polyMul(dst.data(), a.data(), aLen, b.data(), bLen);
            EXPECT_TRUE(dst.untouchedOutside(0, written));
            for (int32_t i = 0; i < zeroed; ++i) {
                uint8_t expect = 0;
                for (int32_t j = 0; j < bLen; ++j)
                    if (i - j >= 0 && i - j < aLen) expect ^= towerProduct(a[i - j], b[j]);
                ASSERT_EQ(dst[i], expect) << aLen << "x" << bLen << " coefficient " << i;
            }
        }
    }
}

// p * (1 + w x) against the direct product, for degrees at and across block
// boundaries; bytes past the new degree stay zero, nothing past the block
// end is written; w = 0 leaves p unchanged.
TEST_P(TowerKernelsTest, MulLinearMultipliesByOnePlusWx) {
    for (int32_t d : {0, 1, 5, 15, 16, 17, 31, 32, 200, 255}) {
        for (uint8_t w : {uint8_t{0}, uint8_t{1}, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())}) {
            const int32_t bytes = 16 * zandi::kernelBlocks(d + 1);
            Arena p(bytes);
            p.fillRandom(rng, 0, d);
            std::memset(p.data() + d, 0, static_cast<size_t>(bytes - d));
            const std::vector<uint8_t> before = bytesOf(p, bytes);
            k().mulLinear(p.data(), d, w);
            EXPECT_TRUE(p.untouchedOutside(0, bytes));
            for (int32_t i = 0; i < bytes; ++i) {
                uint8_t expect = before[static_cast<size_t>(i)];
                if (i > 0) expect ^= towerProduct(w, before[static_cast<size_t>(i - 1)]);
                ASSERT_EQ(p[i], i > d ? 0 : expect) << "d " << d << " coefficient " << i;
            }
            if (w == 0) EXPECT_EQ(bytesOf(p, bytes), before);
        }
    }
}

// A run of factors is the same bytes as one mulLinear per factor (the
// degree growing to the cap, then scratch above it), for caps around the
// one- to four-block spans and beyond, and the returned degree is the last
// factor's.
TEST_P(TowerKernelsTest, MulLinearsIsOneMulLinearPerFactor) {
    for (int32_t cap : {1, 14, 15, 16, 31, 32, 33, 47, 48, 63, 64, 100}) {
        for (int32_t degree : {0, 3, cap}) {
            if (degree > cap) continue;
            for (int32_t count : {0, 1, 2, 16, 40}) {
                const int32_t bytes = 16 * zandi::kernelBlocks(cap + 1);
                std::vector<uint8_t> w(static_cast<size_t>(count));
                for (auto& x : w) x = static_cast<uint8_t>(rng());
                if (count > 1) w[1] = 0;
                Arena p(bytes), expected(bytes);
                p.fillRandom(rng, 0, degree + 1);
                std::memset(p.data() + degree + 1, 0, static_cast<size_t>(bytes - degree - 1));
                std::memcpy(expected.data(), p.data(), static_cast<size_t>(bytes));
                int32_t expectedDegree = degree;
                for (uint8_t x : w) {
                    expectedDegree = expectedDegree + 1 > cap ? cap : expectedDegree + 1;
                    zandi::kScalarKernels.mulLinear(expected.data(), expectedDegree, x);
                }
                EXPECT_EQ(k().mulLinears(p.data(), degree, w.data(), count, cap), expectedDegree)
                    << "cap " << cap << " degree " << degree << " count " << count;
                EXPECT_EQ(bytesOf(p, bytes), bytesOf(expected, bytes))
                    << "cap " << cap << " degree " << degree << " count " << count;
                EXPECT_TRUE(p.untouchedOutside(0, bytes));
            }
        }
    }
}

// Euclid's step w * dst + (c0 + c1 x) * src against direct products, byte
// by byte over the whole blocks (garbage past the length included), with 0
// and 1 among the constants, dst at any alignment, and the same bytes as
// the scalar set. src is a vector of exactly the blocks' bytes, so a read
// before or after it shows under the address sanitizer; src is unchanged
// and nothing is written outside dst's blocks.
TEST_P(TowerKernelsTest, LinearStepIsAScaledDivisionStep) {
    for (int32_t len : kLengths) {
        const int32_t bytes = 16 * zandi::kernelBlocks(len);
        for (int32_t round = 0; round < 8; ++round) {
            uint8_t w = static_cast<uint8_t>(rng()), c0 = static_cast<uint8_t>(rng()), c1 = static_cast<uint8_t>(rng());
            if (round == 1) c0 = 0;
            if (round == 2) w = 1;
            if (round == 3) c1 = 0;
            if (round == 4) w = c0 = c1 = 0;
            std::vector<uint8_t> src(static_cast<size_t>(bytes));
            for (auto& v : src) v = static_cast<uint8_t>(rng());
            const std::vector<uint8_t> srcBefore = src;
            Arena dst(bytes, round % 4 * 5), theirs(bytes);
            dst.fillRandom(rng, 0, bytes);
            std::memcpy(theirs.data(), dst.data(), static_cast<size_t>(bytes));
            const std::vector<uint8_t> before = bytesOf(dst, bytes);
            k().linearStep(dst.data(), src.data(), len, w, c0, c1);
            ref().linearStep(theirs.data(), src.data(), len, w, c0, c1);
            EXPECT_TRUE(dst.untouchedOutside(0, bytes));
            EXPECT_EQ(src, srcBefore);
            for (int32_t i = 0; i < bytes; ++i) {
                uint8_t expect = towerProduct(w, before[static_cast<size_t>(i)]) ^
                                 towerProduct(c0, src[static_cast<size_t>(i)]);
                if (i > 0) expect ^= towerProduct(c1, src[static_cast<size_t>(i - 1)]);
                ASSERT_EQ(dst[i], expect) << "len " << len << " round " << round << " byte " << i;
            }
            EXPECT_EQ(bytesOf(dst, bytes), bytesOf(theirs, bytes));
        }
    }
}

// Every set against the scalar reference on identical random buffers,
// garbage past the logical lengths included: the whole buffers must match.
TEST_P(TowerKernelsTest, SameBytesAsTheScalarSet) {
    const zandi::KnownField& field = *zandi::knownFieldAt(zandi::findKnownField(0x11D));
    for (int32_t round = 0; round < 260; ++round) {
        const int32_t len = kLengths[round % std::size(kLengths)];
        const int32_t bytes = 16 * zandi::kernelBlocks(len);
        const int32_t size = 64 * zandi::kernelBlocks(len) + 16 * zandi::kernelBlocks(2 * bytes);
        Arena in(size), mine(size), theirs(size);
        in.fillRandom(rng, 0, size);
        const uint8_t w = static_cast<uint8_t>(rng());
        const int32_t count = 1 + static_cast<int32_t>(rng() % 300);
        std::vector<uint8_t> coeffs(static_cast<size_t>(count));
        for (auto& c : coeffs) c = static_cast<uint8_t>(rng());

        const auto run = [&](const TowerKernels& set, Arena& out) {
            std::memcpy(out.data(), in.data(), static_cast<size_t>(size));
            switch (round % 9) {
                case 0:
                    set.convert(out.data(), in.data(), len, field.toTowerMatrix);
                    break;
                case 1:
                    set.expand(out.data(), in.data(), len);
                    break;
                case 2: {
                    alignas(16) uint8_t points[128];
                    set.expand(points, in.data(), 32);
                    set.eval16(out.data() + 1, coeffs.data(), count, points);
                    set.eval32(out.data() + 17, coeffs.data(), count, points);
                    break;
                }
                case 3:
                    set.mulC(out.data() + 3, in.data() + 1, len, w);
                    break;
                case 4:
                    set.mulAddC(out.data() + 2, in.data() + 7, len, w);
                    break;
                case 5:
                    set.polyMul(out.data() + 1, in.data(), len, coeffs.data(), std::min(count, 40));
                    break;
                case 6:
                    set.mulLinear(out.data(), len, w);
                    break;
                case 7:
                    set.mulAddC(out.data() + 4, in.data() + 9, len, w);
                    break;
                default:
                    // a and c both in `out`, disjoint.
                    set.mulAddCExchange(out.data() + 1, out.data() + 2 + bytes, len, w, in[0]);
                    break;
            }
        };
        run(ref(), theirs);
        run(k(), mine);
        ASSERT_EQ(bytesOf(mine, size), bytesOf(theirs, size)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, TowerKernelsTest, testing::ValuesIn(runnableSets()), setName);
