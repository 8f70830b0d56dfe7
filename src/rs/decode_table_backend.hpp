// SPDX-License-Identifier: Apache-2.0 OR MIT
// The table backend of the decoding pipeline: any field GF(2^m), products
// through the field's logarithm and exponent tables, exact lengths (see
// decode_solvers.hpp and decode_pipeline.hpp for the operations). Symbols
// are read as their low m bits, and the corrected codeword is stored
// reduced.
#pragma once

#include <cstdint>
#include <cstring>

#include "field/gf.hpp"
#include "poly/poly_ops.hpp"
#include "rs/decode_solvers.hpp"
#include "rs/decode_stages.hpp"
#include "rs/log_arith.hpp"

namespace zandi {

struct TableBackend {
    using Poly = PolyView;

    const FieldView& f;
    LogTables t;
    const uint8_t* rootTable;  // roots[i] = firstRoot * alpha^i
    int32_t n;
    int32_t twoT;

    // The root table and 2t are read only by the syndromes and the error
    // values.
    explicit TableBackend(const FieldView& field, const uint8_t* roots = nullptr, int32_t twoTIn = 0)
        : f(field), t(field), rootTable(roots), n(field.n), twoT(twoTIn) {}

    Poly poly(uint8_t* c, int32_t degree) const { return PolyView{f.record, degree, kSolverSlots, c}; }
    static int32_t span(int32_t len) { return len < 0 ? 0 : len; }

    uint8_t mul(uint8_t a, uint8_t b) const {
        b &= t.mask;
        return b == 0 ? 0 : t.mulByPower(a, t.log[b]);
    }
    // a / b for nonzero b.
    uint8_t quotient(uint8_t a, uint8_t b) const {
        const int32_t logB = t.log[b & t.mask];
        return t.mulByPower(a, logB == 0 ? 0 : t.n - logB);
    }
    uint8_t inverse(uint8_t a) const { return quotient(1, a); }
    uint8_t erasureLocator(int32_t e) const { return t.exp[e]; }

    void mulC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) const {
        w &= t.mask;
        if (w == 0) {
            std::memset(dst, 0, static_cast<size_t>(span(len)));
            return;
        }
        const int32_t logW = t.log[w];
        for (int32_t i = 0; i < len; ++i) dst[i] = t.mulByPower(src[i], logW);
    }
    void mulAddC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) const {
        w &= t.mask;
        if (w == 0) return;
        const int32_t logW = t.log[w];
        for (int32_t i = 0; i < len; ++i) dst[i] = static_cast<uint8_t>(dst[i] ^ t.mulByPower(src[i], logW));
    }
    // a ^= w * c and c = a / w over len, a as it was; w nonzero.
    void mulAddCExchange(uint8_t* a, uint8_t* c, int32_t len, uint8_t w) const {
        const int32_t logW = t.log[w & t.mask];
        const int32_t logV = logW == 0 ? 0 : t.n - logW;
        for (int32_t i = 0; i < len; ++i) {
            const uint8_t x = a[i];
            a[i] = static_cast<uint8_t>(x ^ t.mulByPower(c[i], logW));
            c[i] = t.mulByPower(x, logV);
        }
    }
    void polyMul(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen) const {
        std::memset(dst, 0, static_cast<size_t>(aLen + bLen - 1));
        for (int32_t j = 0; j < bLen; ++j) mulAddC(dst + j, a, aLen, b[j]);
    }
    // From the top down: slot i takes p[i] + w p[i-1] before p[i-1] changes.
    void mulLinear(uint8_t* p, int32_t d, uint8_t w) const {
        const int32_t logW = t.log[w & t.mask];
        for (int32_t i = d; i >= 1; --i) p[i] = static_cast<uint8_t>(p[i] ^ t.mulByPower(p[i - 1], logW));
    }
    int32_t mulErasureFactors(uint8_t* p, int32_t degree, const int32_t* list, int32_t count,
                              int32_t wordLength, int32_t cap) const {
        for (int32_t i = 0; i < count; ++i) {
            degree = degree + 1 > cap ? cap : degree + 1;
            mulLinear(p, degree, erasureLocator(wordLength - 1 - list[i]));
        }
        return degree;
    }
    // Euclid divides (no inverse-free steps): with table products the
    // division's fewer products per coefficient cost less.
    static constexpr bool kLinearSteps = false;
    static void add(uint8_t* dst, const uint8_t* src, int32_t bytes) {
        for (int32_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>(dst[i] ^ src[i]);
    }
    static void copy(uint8_t* dst, const uint8_t* src, int32_t bytes) {
        std::memmove(dst, src, static_cast<size_t>(bytes));
    }

    void load(const uint8_t* codeword, uint8_t* received) const {
        for (int32_t e = 0; e < n; ++e) received[e] = static_cast<uint8_t>(codeword[n - 1 - e] & t.mask);
    }
    void syndromes(const uint8_t* received, Poly& s) const {
        computeSyndromes(f, received, n - 1, rootTable, twoT, s);
    }
    // Dot products: a product carried beside Lambda would cost 2t + 1
    // table products per step here, against deg Lambda + 1.
    static constexpr bool tracksProducts() { return false; }
    void prepareDiscrepancies(const Poly& s, int32_t /*twoT*/) { syndromeCoefficients = s.c; }
    // Delta = sum of Lambda[j] S[r - j], j = 0 .. degree.
    uint8_t discrepancy(const uint8_t* lambda, int32_t degree, int32_t r) const {
        uint8_t delta = 0;
        for (int32_t j = 0; j <= degree; ++j) {
            const uint8_t a = lambda[j] & t.mask;
            const uint8_t b = syndromeCoefficients[r - j] & t.mask;
            if (a != 0 && b != 0) delta = static_cast<uint8_t>(delta ^ t.exp[t.add(t.log[a], t.log[b])]);
        }
        return delta;
    }
    int32_t roots(const Poly& locator, uint8_t* powers) const { return chienSearch(f, locator, powers); }
    bool errorValues(const Poly& derivative, const Poly& evaluator, const uint8_t* powers, int32_t count,
                     uint8_t* values) const {
        return errataValues(f, derivative, evaluator, powers, count, rootTable[0], values);
    }
    // Every byte reduced, then the corrections added.
    void store(uint8_t* codeword, const uint8_t* powers, const uint8_t* values, int32_t count) const {
        for (int32_t i = 0; i < n; ++i) codeword[i] = static_cast<uint8_t>(codeword[i] & t.mask);
        for (int32_t j = 0; j < count; ++j)
            codeword[n - 1 - powers[j]] = static_cast<uint8_t>(codeword[n - 1 - powers[j]] ^ values[j]);
    }

    const uint8_t* syndromeCoefficients = nullptr;
};

static_assert(SolverBackend<TableBackend>);

}  // namespace zandi
