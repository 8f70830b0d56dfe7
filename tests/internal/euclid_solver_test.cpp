// SPDX-License-Identifier: Apache-2.0 OR MIT
// Euclid's key-equation solver against a textbook extended Euclid written
// here: plain polynomial division with the inverse of the divisor's lead,
// U-new = U-current * q + U-previous, over the field's product taken bit by
// bit. The solver takes its steps another way (inverse-free steps for
// quotients of degree one, a common factor divided out at the end), so
// locator and evaluator must agree byte for byte, with their degrees, for
// arbitrary modified syndromes: full and short degrees, sparse ones whose
// leads cancel (quotients of higher degree), every erasure count, odd and
// even 2t across the range. The tower backend runs on every kernel set this
// machine executes, the table backend over fields of several degrees; the
// areas carry garbage past what the contract makes them hold and guard
// bytes around them, and the modified syndromes are only read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "field/gf.hpp"
#include "frame/records.hpp"
#include "rs/decode_solvers.hpp"
#include "rs/decode_table_backend.hpp"
#include "rs_test_support.hpp"
#include "test_core.h"
#include "tower/tower_backend.hpp"
#include "kernel_sets.hpp"
#include "rs/decoder_context.hpp"
#include "tower_testing.hpp"
#include "zancore.h"

using namespace zandi;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t kGuard = 0xC3;

// Coefficients lowest first, at least one; the degree of the highest
// nonzero one (0 for the zero polynomial).
int32_t degreeOf(const Bytes& p) {
    int32_t d = static_cast<int32_t>(p.size()) - 1;
    while (d > 0 && p[static_cast<size_t>(d)] == 0) --d;
    return d;
}

Bytes trimmed(Bytes p) {
    p.resize(static_cast<size_t>(degreeOf(p)) + 1);
    return p;
}

// The field's product as a function, and the inverse by search.
struct Arithmetic {
    uint8_t (*product)(uint8_t, uint8_t, uint32_t);
    uint32_t polynomial;  // for the product of GF(2^m); unused by the tower's
    int32_t order;
    uint8_t mul(uint8_t a, uint8_t b) const { return product(a, b, polynomial); }
    uint8_t inverse(uint8_t a) const {
        for (int32_t v = 1; v < order; ++v)
            if (mul(a, static_cast<uint8_t>(v)) == 1) return static_cast<uint8_t>(v);
        ADD_FAILURE() << "no inverse of " << int{a};
        return 0;
    }
};

uint8_t towerProductOf(uint8_t a, uint8_t b, uint32_t) {
    return tower_testing::towerProduct(a, b);
}
uint8_t fieldProductOf(uint8_t a, uint8_t b, uint32_t polynomial) {
    return static_cast<uint8_t>(testing_support::slowMul(a, b, polynomial, rs_testing::degreeOfPolynomial(polynomial)));
}

struct Solution {
    Bytes evaluator, locator;  // trimmed
};

// Textbook extended Euclid on x^(2t+1) and T until deg r <= (rho + 2t) / 2.
Solution textbookEuclid(const Arithmetic& f, const Bytes& t, int32_t twoT, int32_t rho) {
    const int32_t stop = (rho + twoT) / 2;
    Bytes previous(static_cast<size_t>(twoT) + 2, 0), current = trimmed(t);
    previous.back() = 1;
    Bytes uPrevious{0}, uCurrent{1};
    while (degreeOf(current) > stop) {
        const int32_t da = degreeOf(previous), db = degreeOf(current);
        const uint8_t inverseLead = f.inverse(current[static_cast<size_t>(db)]);
        Bytes q(static_cast<size_t>(da - db) + 1, 0), r = previous;
        for (int32_t i = da; i >= db; --i) {
            const uint8_t c = f.mul(r[static_cast<size_t>(i)], inverseLead);
            q[static_cast<size_t>(i - db)] = c;
            for (int32_t j = 0; j <= db; ++j) r[static_cast<size_t>(i - db + j)] ^= f.mul(c, current[static_cast<size_t>(j)]);
        }
        Bytes u(uCurrent.size() + q.size() - 1, 0);
        for (size_t i = 0; i < uCurrent.size(); ++i)
            for (size_t j = 0; j < q.size(); ++j) u[i + j] ^= f.mul(uCurrent[i], q[j]);
        for (size_t i = 0; i < uPrevious.size(); ++i) u[i] ^= uPrevious[i];
        previous = current;
        current = trimmed(r);
        uPrevious = uCurrent;
        uCurrent = trimmed(u);
    }
    return {current, uCurrent};
}

// Modified syndromes of 2t + 1 coefficients below `order`: random of full
// degree, a few top terms zero, or sparse (values 0 and 1 only, where
// leads cancel often and quotients of higher degree follow).
Bytes randomSyndromes(std::mt19937& rng, int32_t twoT, int32_t order, int32_t kind) {
    Bytes t(static_cast<size_t>(twoT) + 1);
    for (auto& c : t) c = static_cast<uint8_t>(kind == 2 ? rng() % 2 : rng() % static_cast<uint32_t>(order));
    t[0] = 1;
    if (kind == 0) t.back() = static_cast<uint8_t>(1 + rng() % static_cast<uint32_t>(order - 1));
    if (kind == 1)
        for (int32_t i = 0; i < 3 && twoT - i >= 1; ++i) t[static_cast<size_t>(twoT - i)] = 0;
    return t;
}

// Bytes with guard bytes on both sides.
class Area {
public:
    explicit Area(int32_t size) : storage_(static_cast<size_t>(size) + 64, kGuard), size_(size) {}
    // 16-byte aligned, as the work buffer's areas are.
    uint8_t* data() {
        const uintptr_t p = (reinterpret_cast<uintptr_t>(storage_.data()) + 32) & ~uintptr_t{15};
        return reinterpret_cast<uint8_t*>(p);
    }
    bool guardsIntact() {
        const ptrdiff_t begin = data() - storage_.data();
        for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(storage_.size()); ++i)
            if ((i < begin || i >= begin + size_) && storage_[static_cast<size_t>(i)] != kGuard) return false;
        return true;
    }

private:
    Bytes storage_;
    int32_t size_;
};

// Runs euclid over backend b on T with the pipeline's areas: the modified
// syndromes in A(rho + 2t + 1) (zero past T's degree up to span(2t + 1),
// garbage after), evaluator and locator in A(2t + 1) full of garbage.
// Checks guards and the untouched syndromes; the locator must be zero past
// its degree up to span(2t + 1).
template <class B>
void expectSameAsTextbook(const B& b, const Arithmetic& f, std::mt19937& rng, const Bytes& t, int32_t twoT,
                          int32_t rho, int32_t (*areaBytes)(int32_t)) {
    const int32_t tBytes = areaBytes(rho + twoT + 1), bytes = areaBytes(twoT + 1);
    Area modifiedArea(tBytes), evaluatorArea(bytes), locatorArea(bytes);
    uint8_t* m = modifiedArea.data();
    for (int32_t i = 0; i < tBytes; ++i) m[i] = static_cast<uint8_t>(rng());
    std::memset(m, 0, static_cast<size_t>(b.span(twoT + 1)));
    std::memcpy(m, t.data(), t.size());
    const Bytes modifiedBefore(m, m + tBytes);
    for (int32_t i = 0; i < bytes; ++i) {
        evaluatorArea.data()[i] = static_cast<uint8_t>(rng());
        locatorArea.data()[i] = static_cast<uint8_t>(rng());
    }
    typename B::Poly modified = b.poly(m, degreeOf(t));
    typename B::Poly evaluator = b.poly(evaluatorArea.data(), 0), locator = b.poly(locatorArea.data(), 0);
    euclid(b, modified, twoT, rho, evaluator, locator);

    const Solution expected = textbookEuclid(f, t, twoT, rho);
    const uint8_t* e = evaluatorArea.data();
    const uint8_t* l = locatorArea.data();
    ASSERT_EQ(evaluator.degree, degreeOf(expected.evaluator)) << "2t " << twoT << " rho " << rho;
    EXPECT_EQ(Bytes(e, e + evaluator.degree + 1), expected.evaluator) << "2t " << twoT << " rho " << rho;
    ASSERT_EQ(locator.degree, degreeOf(expected.locator)) << "2t " << twoT << " rho " << rho;
    Bytes locatorSpan = expected.locator;
    locatorSpan.resize(static_cast<size_t>(b.span(twoT + 1)), 0);
    EXPECT_EQ(Bytes(l, l + b.span(twoT + 1)), locatorSpan) << "2t " << twoT << " rho " << rho;
    EXPECT_EQ(Bytes(m, m + tBytes), modifiedBefore) << "2t " << twoT << " rho " << rho;
    EXPECT_TRUE(modifiedArea.guardsIntact());
    EXPECT_TRUE(evaluatorArea.guardsIntact());
    EXPECT_TRUE(locatorArea.guardsIntact());
}

int32_t blockArea(int32_t len) {
    return roundUp16(len);
}
int32_t exactArea(int32_t len) {
    return len;
}

const int32_t kTwoTs[] = {1, 2, 3, 4, 5, 8, 15, 16, 17, 31, 32, 33, 63, 64, 100, 127, 128, 201, 254};

// Erasure counts from none to all 2t (no step then).
std::vector<int32_t> erasureCounts(int32_t twoT) {
    std::vector<int32_t> counts{0, 1, twoT / 2, twoT - 1, twoT};
    return counts;
}

// A decoder context for RS(255, 223) over 0x11D whose Init chose `set`
// (under the user's cap of that set).
class TowerSolverTest : public testing::TestWithParam<KernelSet> {
protected:
    TowerSolverTest() : code_(0x11D, 223, 1) {
        const KernelSet set = GetParam();
        int32_t size = 0;
        EXPECT_EQ(zansRSDecodeGetSize_8u(255, 223, &size), StatusOk);
        context_.assign(static_cast<size_t>(size) + 16, 0);
        {
            const testing_support::KernelCap cap(kernelSetName(set));
            EXPECT_EQ(zansRSDecodeInit_8u(255, 223, code_.field(), 1, context()), StatusOk);
        }
        EXPECT_EQ(decoderKernelSet(context()), set);
    }
    RSDecodeContext_8u* context() {
        const uintptr_t p = (reinterpret_cast<uintptr_t>(context_.data()) + 15) & ~uintptr_t{15};
        return reinterpret_cast<RSDecodeContext_8u*>(p);
    }
    const DecodeRecord* record() { return reinterpret_cast<const DecodeRecord*>(context()); }

    rs_testing::Code code_;
    Bytes context_;
};

}  // namespace

TEST_P(TowerSolverTest, EuclidIsTheTextbookExtendedEuclid) {
    alignas(16) uint8_t scratch[7 * 48];  // unused by the solver
    const TowerBackend b(record(), scratch);
    const Arithmetic f{towerProductOf, 0, 256};
    std::mt19937 rng(7717);
    for (int32_t twoT : kTwoTs)
        for (int32_t rho : erasureCounts(twoT))
            for (int32_t kind = 0; kind < 3; ++kind)
                expectSameAsTextbook(b, f, rng, randomSyndromes(rng, twoT, 256, kind), twoT, rho, blockArea);
}

INSTANTIATE_TEST_SUITE_P(Sets, TowerSolverTest, testing::ValuesIn(tower_testing::runnableSets()),
                         tower_testing::setName);

// The table backend in fields of degree 3, 4, 6 and 8 (2t up to n - 1).
TEST(TableSolver, EuclidIsTheTextbookExtendedEuclid) {
    std::mt19937 rng(8818);
    for (uint32_t polynomial : {0xBu, 0x13u, 0x43u, 0x11Du, 0x187u}) {
        const testing_support::TestField field(rs_testing::degreeOfPolynomial(polynomial), polynomial);
        const FieldView view(reinterpret_cast<const GFRecord*>(field.get()));
        const TableBackend b(view);
        const Arithmetic f{fieldProductOf, polynomial, field.order()};
        for (int32_t twoT : kTwoTs) {
            if (twoT > field.order() - 2) continue;
            for (int32_t rho : erasureCounts(twoT))
                for (int32_t kind = 0; kind < 3; ++kind)
                    expectSameAsTextbook(b, f, rng, randomSyndromes(rng, twoT, field.order(), kind), twoT, rho,
                                         exactArea);
        }
    }
}
