// The general decoding path, stage by stage.
#include "rs/decode_general.hpp"

#include "field/gf.hpp"
#include "poly/poly_ops.hpp"
#include "rs/decode_stages.hpp"
#include "rs/decoder_context.hpp"
#include "rs/solvers.hpp"

namespace zandi {

namespace {

// The work buffer's areas, one directly after the other from byte 0:
// received word (n), syndromes (twoT + 1, Euclid rho + twoT + 1; later the
// power list), evaluator (twoT + 1), locator (twoT + 1), and for Euclid the
// modulus (twoT + 2).
struct WorkAreas {
    uint8_t* received;
    PolyView syndromes;
    PolyView evaluator;
    PolyView locator;
    PolyView modulus;
};

WorkAreas layOut(Solver solver, const GFRecord* field, uint8_t* work, int32_t n, int32_t twoT, int32_t rho) {
    WorkAreas a;
    a.received = work;
    uint8_t* next = work + n;
    const int32_t syndromeCapacity = solver == Solver::Euclid ? rho + twoT + 1 : twoT + 1;
    a.syndromes = PolyView{field, 0, syndromeCapacity, next};
    next += syndromeCapacity;
    a.evaluator = PolyView{field, 0, twoT + 1, next};
    next += twoT + 1;
    a.locator = PolyView{field, 0, twoT + 1, next};
    next += twoT + 1;
    a.modulus = PolyView{field, 0, solver == Solver::Euclid ? twoT + 2 : 0, next};
    return a;
}

// Power e of the received polynomial is codeword byte n - 1 - e, read as
// its low m bits.
void loadReceived(const uint8_t* codeword, int32_t n, uint8_t mask, uint8_t* received) {
    for (int32_t e = 0; e < n; ++e) received[e] = static_cast<uint8_t>(codeword[n - 1 - e] & mask);
}

void storeCorrected(const uint8_t* received, int32_t n, uint8_t* codeword) {
    for (int32_t i = 0; i < n; ++i) codeword[i] = received[n - 1 - i];
}

}  // namespace

Status decodeGeneral(Solver solver, const int32_t* erasures, int32_t erasureCount, uint8_t* codeword,
                     const DecodeRecord* context, uint8_t* workBuffer) {
    const GFRecord* field = decodeField(context);
    const Field f(field);
    const int32_t n = context->codewordLength;
    const int32_t twoT = n - context->messageLength;
    const int32_t rho = erasuresTaken(erasures, erasureCount);
    const uint8_t* roots = decodeRoots(context);
    WorkAreas a = layOut(solver, field, workBuffer, n, twoT, rho);

    loadReceived(codeword, n, f.mask, a.received);

    computeSyndromes(f, a.received, n - 1, roots, twoT, a.syndromes);
    if (a.syndromes.degree == 0) return StatusOk;  // already a codeword

    uint8_t* powers = a.syndromes.c;  // the syndromes are not needed after the solver
    int32_t powerCount = 0;
    if (solver == Solver::BerlekampMassey) {
        a.locator.c[0] = 1;
        a.locator.degree = 0;
        mulErasureFactors(f, a.locator, erasures, rho, n);
        solveBerlekampMassey(f, a.syndromes, twoT, rho, a.locator, a.evaluator);
        powerCount = chienSearch(f, a.locator, powers);
        if (powerCount != a.locator.degree) return StatusDecodeFailure;
    } else {
        modifySyndromes(f, a.syndromes, erasures, rho, n, twoT);
        solveEuclid(f, a.syndromes, twoT, rho, a.evaluator, a.locator, a.modulus);
        const int32_t errorCount = chienSearch(f, a.locator, powers);
        if (errorCount != a.locator.degree) return StatusDecodeFailure;
        powerCount = euclidAddErasures(f, powers, errorCount, erasures, rho, n, a.locator);
    }

    // Beyond the code's capacity the solvers can yield a locator whose
    // corrections would not give a codeword; refuse those.
    if (!evaluatorFitsLocator(a.evaluator, a.locator)) return StatusDecodeFailure;

    polyDerivative(f, a.locator, a.locator);
    if (!correctErrata(f, a.received, a.locator, a.evaluator, powers, powerCount, roots[0]))
        return StatusDecodeFailure;

    storeCorrected(a.received, n, codeword);
    return StatusOk;
}

}  // namespace zandi
