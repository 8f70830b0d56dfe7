// Euclid's algorithm on the modified syndromes, and the erasures folded into
// its locator afterwards.
#include <cstring>

#include "rs/decode_stages.hpp"
#include "rs/solvers.hpp"

namespace zandi {

namespace {

// dst <- dst + add over the larger degree, normalised.
void addInto(const Field& f, PolyView& dst, const PolyView& add) {
    const int32_t top = dst.degree > add.degree ? dst.degree : add.degree;
    for (int32_t i = 0; i <= top; ++i) {
        const uint8_t a = i <= dst.degree ? dst.c[i] : 0;
        const uint8_t b = i <= add.degree ? add.c[i] : 0;
        dst.c[i] = static_cast<uint8_t>(a ^ b);
    }
    dst.degree = top;
    normalise(f, dst);
}

void copyInto(const PolyView& src, PolyView& dst) {
    if (src.c != dst.c) std::memmove(dst.c, src.c, static_cast<size_t>(src.degree + 1));
    dst.degree = src.degree;
}

}  // namespace

void modifySyndromes(const Field& f, PolyView& syndromes, const int32_t* erasures, int32_t rho,
                     int32_t n, int32_t twoT) {
    if (rho == 0) return;
    mulErasureFactors(f, syndromes, erasures, rho, n);
    // Keep S * Gamma mod x^(twoT+1): drop the powers above twoT, and clear
    // the slots up to twoT that the product did not reach.
    for (int32_t i = syndromes.degree + 1; i <= twoT; ++i) syndromes.c[i] = 0;
    syndromes.degree = twoT;
    normalise(f, syndromes);
}

void solveEuclid(const Field& f, PolyView& modified, int32_t twoT, int32_t rho,
                 PolyView& evaluator, PolyView& locator, PolyView& modulus) {
    const int32_t stop = (rho + twoT) / 2;

    std::memset(modulus.c, 0, static_cast<size_t>(twoT + 1));
    modulus.c[twoT + 1] = 1;
    modulus.degree = twoT + 1;

    // Remainders and auxiliary polynomials change roles by swapping
    // pointers; every remainder is U * T mod x^(twoT+1) for its U.
    PolyView* previous = &modulus;
    PolyView* current = &modified;
    PolyView* spare = &evaluator;

    uint8_t slotsA[256], slotsB[256], slotsC[256];
    PolyView uA{f.record, 0, 256, slotsA}, uB{f.record, 0, 256, slotsB}, uC{f.record, 0, 256, slotsC};
    PolyView* uCurrent = &uA;
    PolyView* uPrevious = &uB;
    PolyView* uSpare = &uC;
    uA.c[0] = 1;
    setZero(uB);

    PolyView& quotient = locator;
    while (current->degree > stop) {
        polyDivMod(f, *previous, *current, &quotient, *spare);
        PolyView* oldPrevious = previous;
        previous = current;
        current = spare;
        spare = oldPrevious;

        polyMul(f, *uCurrent, quotient, *uSpare);
        addInto(f, *uSpare, *uPrevious);
        PolyView* oldU = uPrevious;
        uPrevious = uCurrent;
        uCurrent = uSpare;
        uSpare = oldU;
    }

    copyInto(*current, evaluator);
    copyInto(*uCurrent, locator);
    normalise(f, locator);
}

int32_t euclidAddErasures(const Field& f, uint8_t* powers, int32_t rootCount,
                          const int32_t* erasures, int32_t rho, int32_t n, PolyView& locator) {
    for (int32_t i = 0; i < rho; ++i) powers[rootCount + i] = static_cast<uint8_t>(n - 1 - erasures[i]);
    mulErasureFactors(f, locator, erasures, rho, n);
    return rootCount + rho;
}

}  // namespace zandi
