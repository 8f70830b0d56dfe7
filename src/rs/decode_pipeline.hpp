// SPDX-License-Identifier: Apache-2.0 OR MIT
// The decoding pipeline, written once over an arithmetic backend: what a
// backend supplies is the concept DecodeBackend below, the solvers' own
// SolverBackend (decode_solvers.hpp) and the pipeline's stages.
//
// Stage order: load, syndromes (a clean word returns at once, untouched),
// erasure locator, key equation, Chien search, the Euclidean decoder's
// erasures, the codeword test, derivative, error values, store. Every
// failure returns before the codeword is written.
#pragma once

#include <cstdint>
#include <cstring>

#include "frame/records.hpp"
#include "rs/decode_solvers.hpp"
#include "zandi.h"

namespace zandi {

enum class Solver { BerlekampMassey, Euclid };

// A solver backend with the pipeline's stages:
//   load(codeword, received)            the received word, power e at byte e
//   syndromes(received, S)              S = 1 + sum R(root_i) x^i, zero past
//                                       2t up to span(2t + 1), normalised
//   roots(locator, powers)              Chien search: for each root X^-1 the
//                                       power e, highest first; the count
//   errorValues(derivative, evaluator, powers, count, values)
//                                       Forney's values in the field's own
//                                       basis; false at a Lambda' of zero
//   store(codeword, powers, values, count)   the corrected codeword
template <class B>
concept DecodeBackend = SolverBackend<B> && requires(const B& b, typename B::Poly& p, const typename B::Poly& cp,
                                                     uint8_t* dst, const uint8_t* src, int32_t count) {
    b.load(src, dst);
    b.syndromes(src, p);
    { b.roots(cp, dst) } -> std::same_as<int32_t>;
    { b.errorValues(cp, cp, src, count, dst) } -> std::same_as<bool>;
    b.store(dst, src, src, count);
};

// The number of erasures the decoders take into account: 0 for a null list
// whatever the count.
inline int32_t erasuresTaken(const int32_t* list, int32_t count) {
    return list == nullptr ? 0 : count;
}

// The work buffer's areas from its first 16-byte-aligned address, each on a
// 16-byte boundary: received word A(n), syndromes A(2t + 1) (Euclid
// A(rho + 2t + 1)), evaluator A(2t + 1), locator A(2t + 1), then the
// scratch of the tower backend's error values, 7 A(2t). With the 15 bytes
// of alignment this is the size the buffer-size queries report.
struct WorkAreas {
    uint8_t* received;
    uint8_t* syndromes;
    uint8_t* evaluator;
    uint8_t* locator;
    uint8_t* scratch;
};

inline WorkAreas layOutWork(Solver solver, uint8_t* work, int32_t n, int32_t twoT, int32_t rho) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(work);
    WorkAreas a;
    a.received = work + (((start + 15) & ~uintptr_t{15}) - start);
    a.syndromes = a.received + roundUp16(n);
    a.evaluator = a.syndromes + roundUp16(solver == Solver::Euclid ? rho + twoT + 1 : twoT + 1);
    a.locator = a.evaluator + roundUp16(twoT + 1);
    a.scratch = a.locator + roundUp16(twoT + 1);
    return a;
}

// The roots of the Berlekamp–Massey locator, whose erasure factors Gamma
// are known: when Gamma divides Lambda, Lambda has deg Lambda distinct roots
// exactly when the erasures are distinct and sigma = Lambda / Gamma has
// deg sigma distinct roots, none of them an erasure's, so only sigma is
// searched. The list then holds sigma's powers (highest first) and the
// erasure powers in list order. Otherwise the whole locator is searched.
// Returns the number of distinct roots when that equals deg Lambda, and
// something else (-1, or the smaller count) when it does not.
template <DecodeBackend B>
int32_t locatorRootsKnowingErasures(const B& b, const typename B::Poly& locator, const typename B::Poly& gamma,
                                    const int32_t* erasures, int32_t rho, int32_t n, uint8_t* powers) {
    if (rho == 0 || locator.degree < rho) return b.roots(locator, powers);
    uint64_t erased[4] = {};
    for (int32_t i = 0; i < rho; ++i) {
        const int32_t e = n - 1 - erasures[i];
        const uint64_t bit = uint64_t{1} << (e & 63);
        if (erased[e >> 6] & bit) return -1;  // a repeated erasure: a double root
        erased[e >> 6] |= bit;
    }
    alignas(16) uint8_t remainderSlots[kSolverSlots] = {};
    alignas(16) uint8_t sigmaSlots[kSolverSlots] = {};
    std::memcpy(remainderSlots, locator.c, static_cast<size_t>(locator.degree + 1));
    typename B::Poly remainder = b.poly(remainderSlots, locator.degree);
    dividePolynomials(b, remainder, gamma, sigmaSlots);
    if (remainder.degree != 0 || remainder.c[0] != 0) return b.roots(locator, powers);

    const typename B::Poly sigma = b.poly(sigmaSlots, locator.degree - rho);
    const int32_t found = sigma.degree == 0 ? 0 : b.roots(sigma, powers);
    if (found != sigma.degree) return -1;
    for (int32_t i = 0; i < found; ++i)
        if (erased[powers[i] >> 6] & (uint64_t{1} << (powers[i] & 63))) return -1;
    for (int32_t i = 0; i < rho; ++i) powers[found + i] = static_cast<uint8_t>(n - 1 - erasures[i]);
    return found + rho;
}

// The test that the corrected word will be a codeword. With S carrying the
// syndromes one power up and Omega = S * Lambda mod x^(2t+1), and with the
// locator's roots found, all distinct and simple, the corrected word has
// zero syndromes exactly when deg Omega <= deg Lambda (both normalised).
// Beyond the code's capacity the solvers can yield a locator whose
// corrections would not give a codeword; this refuses them.
template <class Poly>
bool evaluatorFitsLocator(const Poly& evaluator, const Poly& locator) {
    return evaluator.degree <= locator.degree;
}

// Corrects `codeword` (n bytes) in place, for 2t = twoT parity symbols and
// rho accepted erasures, over the areas `a` of a work buffer of the
// reported size. StatusOk: the codeword was already a codeword and is
// untouched, or it holds the corrected word; in both cases all 2t
// syndromes of what it holds are zero. StatusDecodeFailure: the codeword is
// untouched.
template <DecodeBackend B>
Status decodePipeline(B& b, Solver solver, const int32_t* erasures, int32_t rho, uint8_t* codeword, int32_t n,
                      int32_t twoT, const WorkAreas& a) {
    using Poly = typename B::Poly;
    b.load(codeword, a.received);
    Poly s = b.poly(a.syndromes, 0);
    b.syndromes(a.received, s);
    if (s.degree == 0) return StatusOk;  // already a codeword, untouched

    Poly evaluator = b.poly(a.evaluator, 0);
    Poly locator = b.poly(a.locator, 0);
    uint8_t powers[256];
    int32_t count = 0;
    if (solver == Solver::BerlekampMassey) {
        std::memset(locator.c, 0, static_cast<size_t>(b.span(twoT + 1)));
        locator.c[0] = 1;
        applyErasureFactors(b, locator, erasures, rho, n, twoT);
        // Gamma, kept for the root search (read only with erasures).
        alignas(16) uint8_t gammaSlots[kSolverSlots];
        if (rho > 0) b.copy(gammaSlots, locator.c, b.span(twoT + 1));
        const Poly gamma = b.poly(gammaSlots, locator.degree);
        berlekampMassey(b, s, twoT, rho, locator, evaluator);
        count = locatorRootsKnowingErasures(b, locator, gamma, erasures, rho, n, powers);
        if (count != locator.degree) return StatusDecodeFailure;
    } else {
        // S * Gamma mod x^(2t+1); the bytes above 2t that the capped
        // products left are cleared for the divisions.
        applyErasureFactors(b, s, erasures, rho, n, twoT);
        std::memset(s.c + twoT + 1, 0, static_cast<size_t>(b.span(twoT + 1) - twoT - 1));
        euclid(b, s, twoT, rho, evaluator, locator);
        const int32_t errors = b.roots(locator, powers);
        if (errors != locator.degree) return StatusDecodeFailure;
        // sigma's degree is at most 2t - (rho + 2t) / 2, so errors and
        // erasures together never exceed 2t; the test only guards the list.
        if (errors + rho > twoT) return StatusDecodeFailure;
        for (int32_t i = 0; i < rho; ++i) powers[errors + i] = static_cast<uint8_t>(n - 1 - erasures[i]);
        applyErasureFactors(b, locator, erasures, rho, n, twoT);
        count = errors + rho;
    }

    if (!evaluatorFitsLocator(evaluator, locator)) return StatusDecodeFailure;
    // A locator that passed has degree at most 2t, so the list fits the
    // error-value scratch; the test only guards it.
    if (count > roundUp16(twoT)) return StatusDecodeFailure;

    derivativeInPlace(locator);
    uint8_t values[256];
    if (!b.errorValues(locator, evaluator, powers, count, values)) return StatusDecodeFailure;
    b.store(codeword, powers, values, count);
    return StatusOk;
}

}  // namespace zandi
