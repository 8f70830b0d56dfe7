// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tower backend of the decoding pipeline: the degree-8 fields of the
// known-field table, computed in the tower field with the kernel set the
// context chose. Polynomials are byte arrays kept zero past their degree
// up to their 16-byte block end, since the kernels read and write whole
// blocks. The operations are those the decoding pipeline and its solvers
// expect of a backend; only the corrected bytes of the codeword are
// written, and the received word stays in tower form in the work buffer.
#pragma once

#include <cstdint>

#include "frame/records.hpp"
#include "kernels/tower_kernels.hpp"
#include "tower/known_fields.hpp"
#include "tower/tower_poly.hpp"

namespace zandi {

class TowerBackend {
public:
    using Poly = TowerPoly;

    // A context with tower tables (towerField non-null); `scratch` is the
    // work buffer's 7 A(2t) bytes of error-value scratch, 16-byte aligned.
    TowerBackend(const DecodeRecord* context, uint8_t* scratch);

    static Poly poly(uint8_t* c, int32_t degree) { return {c, degree}; }
    static int32_t span(int32_t len) { return static_cast<int32_t>(blockBytes(len)); }

    static uint8_t mul(uint8_t a, uint8_t b) { return towerProduct(a, b); }
    static uint8_t quotient(uint8_t a, uint8_t b) { return towerQuotient(a, b); }
    static uint8_t inverse(uint8_t a) { return towerInverse(a); }
    uint8_t erasureLocator(int32_t e) const { return t_.exp[e]; }

    void mulC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) const { k_.mulC(dst, src, len, w); }
    void mulAddC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) const { k_.mulAddC(dst, src, len, w); }
    void polyMul(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen) const {
        k_.polyMul(dst, a, aLen, b, bLen);
    }
    void mulLinear(uint8_t* p, int32_t d, uint8_t w) const { k_.mulLinear(p, d, w); }
    // The factors' constants looked up a run at a time, then one kernel
    // call per run.
    int32_t mulErasureFactors(uint8_t* p, int32_t degree, const int32_t* list, int32_t count,
                              int32_t wordLength, int32_t cap) const {
        uint8_t w[64];
        for (int32_t done = 0; done < count;) {
            const int32_t run = count - done < 64 ? count - done : 64;
            for (int32_t i = 0; i < run; ++i) w[i] = t_.exp[wordLength - 1 - list[done + i]];
            degree = k_.mulLinears(p, degree, w, run, cap);
            done += run;
        }
        return degree;
    }
    // Euclid's division steps by a quotient of degree one as one kernel
    // call per polynomial; they pay on the vector sets (the scalar set keeps
    // dividing, where three products per byte cost more).
    static constexpr bool kLinearSteps = true;
    bool linearStepsPay() const { return !scalarKernels(); }
    void linearStep(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w, uint8_t c0, uint8_t c1) const {
        k_.linearStep(dst, src, len, w, c0, c1);
    }
    static void add(uint8_t* dst, const uint8_t* src, int32_t bytes) {
        xorBytes(dst, src, static_cast<size_t>(bytes));
    }
    static void copy(uint8_t* dst, const uint8_t* src, int32_t bytes) {
        copyBytes(dst, src, static_cast<size_t>(bytes));
    }

    // The word reversed and converted in place; zero past n - 1.
    void load(const uint8_t* codeword, uint8_t* received) const;
    // By the syndrome kernel, through a local block.
    void syndromes(const uint8_t* received, Poly& s) const;
    // The vector sets carry S * Lambda beside Lambda: with whole-block
    // vector kernels the product costs about as much per step as Lambda
    // itself, and each discrepancy is then one byte instead of a dot
    // product. The scalar set, whose kernels pay per byte, keeps the dot
    // products, which touch only deg Lambda + 1 bytes per step.
    bool tracksProducts() const { return !scalarKernels(); }
    void mulAddCExchange(uint8_t* a, uint8_t* c, int32_t len, uint8_t w) const {
        k_.mulAddCExchange(a, c, len, w, towerInverse(w));
    }
    // The syndromes' logarithms, looked up once for all discrepancies.
    void prepareDiscrepancies(const Poly& s, int32_t twoT) {
        for (int32_t i = 0; i <= twoT; ++i) sLog_[i] = kTowerLog.log[s.c[i]];
    }
    uint8_t discrepancy(const uint8_t* lambda, int32_t degree, int32_t r) const {
        uint8_t delta = 0;
        for (int32_t j = 0; j <= degree; ++j) delta ^= kTowerLog.exp[kTowerLog.log[lambda[j]] + sLog_[r - j]];
        return delta;
    }
    int32_t roots(const Poly& locator, uint8_t* powers) const;
    bool errorValues(const Poly& derivative, const Poly& evaluator, const uint8_t* powers, int32_t count,
                     uint8_t* values) const;
    void store(uint8_t* codeword, const uint8_t* powers, const uint8_t* values, int32_t count) const {
        for (int32_t j = 0; j < count; ++j) codeword[n_ - 1 - powers[j]] ^= values[j];
    }

private:
    // Both solver choices follow from this one: the scalar set's kernels
    // pay per byte, the vector sets' per block.
    bool scalarKernels() const { return &k_ == &kScalarKernels; }

    const DecodeRecord* context_;
    const KnownField& entry_;
    const TowerKernels& k_;
    TowerArith t_;
    const uint8_t* fieldExp_;
    const uint8_t* fieldRoots_;
    uint8_t* scratch_;
    int32_t n_;
    int32_t twoT_;
    int32_t g_;  // Forney's exponent 2 - b modulo 255, b the first root's logarithm
    // Written by prepareDiscrepancies before any read, for 0 .. 2t only; not
    // cleared, so that a clean word does not pay for 512 bytes it never uses.
    uint16_t sLog_[256];
};

}  // namespace zandi
