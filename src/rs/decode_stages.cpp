#include "rs/decode_stages.hpp"

namespace zandi {

bool checkErasureList(const int32_t* list, int32_t count, int32_t n, int32_t twoT) {
    if (list == nullptr || count == 0) return true;
    if (count < 0 || count > twoT) return false;
    for (int32_t i = 0; i < count; ++i)
        if (list[i] < 0 || list[i] >= n) return false;
    return true;
}

void computeSyndromes(const Field& f, const uint8_t* received, int32_t receivedDegree,
                      const uint8_t* roots, int32_t twoT, PolyView& syndromes) {
    syndromes.c[0] = 1;
    for (int32_t i = 1; i <= twoT; ++i)
        syndromes.c[i] = hornerEval(f, received, receivedDegree, roots[i - 1]);
    syndromes.degree = twoT;
    normalise(f, syndromes);
}

void mulErasureFactors(const Field& f, PolyView& p, const int32_t* list, int32_t count, int32_t n) {
    for (int32_t e = 0; e < count; ++e) {
        const uint8_t x = f.expAt(n - 1 - list[e]);
        const int32_t d = p.degree;
        // From the top down: slot i takes p[i] + X p[i-1] before p[i-1] changes.
        p.c[d + 1] = f.mul(p.c[d], x);
        for (int32_t i = d; i >= 1; --i) p.c[i] = static_cast<uint8_t>((p.c[i] & f.mask) ^ f.mul(p.c[i - 1], x));
        p.degree = d + 1;
        normalise(f, p);
    }
}

int32_t chienSearch(const Field& f, const PolyView& locator, uint8_t* powers) {
    int32_t found = 0;
    for (int32_t j = 1; j <= f.n && found < locator.degree; ++j)
        if (hornerEval(f, locator.c, locator.degree, f.expAt(j)) == 0)
            powers[found++] = static_cast<uint8_t>(f.n - j);
    return found;
}

void formalDerivative(const Field& f, PolyView& p) {
    const int32_t d = p.degree;
    if (d == 0) {
        setZero(p);
        return;
    }
    // In characteristic 2 only the odd powers survive: x^(2i+1) -> x^(2i).
    for (int32_t i = 0; 2 * i + 1 <= d; ++i) {
        p.c[2 * i] = p.c[2 * i + 1];
        p.c[2 * i + 1] = 0;
    }
    p.degree = d - 1;
    normalise(f, p);
}

bool correctErrata(const Field& f, uint8_t* received, const PolyView& derivative,
                   const PolyView& evaluator, const uint8_t* powers, int32_t count,
                   uint8_t firstRoot) {
    const int32_t n = f.n;
    const int32_t b = f.logOf(firstRoot);
    const int32_t g = ((2 - b) % n + n) % n;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = powers[i];
        const uint8_t xInverse = f.expAt(n - e);
        const uint8_t d = hornerEval(f, derivative.c, derivative.degree, xInverse);
        if (d == 0) return false;
        const uint8_t xToG = f.expAt((e * g) % n);
        const uint8_t w = hornerEval(f, evaluator.c, evaluator.degree, xInverse);
        received[e] = static_cast<uint8_t>(received[e] ^ f.div(f.mul(xToG, w), d));
    }
    return true;
}

}  // namespace zandi
