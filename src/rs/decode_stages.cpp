#include "rs/decode_stages.hpp"

#include <cstring>

#include "rs/log_arith.hpp"

namespace zandi {

bool checkErasureList(const int32_t* list, int32_t count, int32_t n, int32_t twoT) {
    if (list == nullptr || count == 0) return true;
    if (count < 0 || count > twoT) return false;
    for (int32_t i = 0; i < count; ++i)
        if (list[i] < 0 || list[i] >= n) return false;
    return true;
}

namespace {

// The syndromes of kRoots consecutive roots alpha^L, alpha^(L+1), ... in
// one pass over the word, summed in the log domain: symbol e adds
// R[e] alpha^(e L) alpha^(k e) to root k's sum. The exponent e L steps by L
// from one symbol to the next, and a symbol's exponents step by e from one
// root to the next, so every term is an index sum and one lookup, and the
// sums stay in registers.
template <int kRoots>
void syndromeGroup(const LogTables& t, const uint8_t* received, int32_t degree, int32_t firstLog, uint8_t* s) {
    uint8_t sums[kRoots] = {};
    int32_t firstPower = 0;  // e L mod n
    int32_t symbolStep = 0;  // e mod n
    for (int32_t e = 0; e <= degree; ++e) {
        const uint8_t symbol = received[e] & t.mask;
        if (symbol != 0) {
            int32_t exponent = t.add(t.log[symbol], firstPower);
            for (int k = 0; k < kRoots; ++k) {
                sums[k] = static_cast<uint8_t>(sums[k] ^ t.exp[exponent]);
                exponent = t.add(exponent, symbolStep);
            }
        }
        firstPower = t.add(firstPower, firstLog);
        symbolStep = t.add(symbolStep, 1);
    }
    for (int k = 0; k < kRoots; ++k) s[k] = sums[k];
}

}  // namespace

void computeSyndromes(const Field& f, const uint8_t* received, int32_t receivedDegree,
                      const uint8_t* roots, int32_t twoT, PolyView& syndromes) {
    // Four roots per pass over the word instead of one Horner chain per
    // root; roots[i] = alpha^(b + i).
    const LogTables t(f);
    const int32_t rootLog = t.log[roots[0] & t.mask];
    int32_t firstLog = rootLog < t.n ? rootLog : 0;  // roots are nonzero; keeps the index in range regardless
    const int32_t groupStep = 4 % t.n;
    uint8_t* s = syndromes.c + 1;
    int32_t i = 0;
    for (; i + 4 <= twoT; i += 4) {
        syndromeGroup<4>(t, received, receivedDegree, firstLog, s + i);
        firstLog = t.add(firstLog, groupStep);
    }
    switch (twoT - i) {
        case 3: syndromeGroup<3>(t, received, receivedDegree, firstLog, s + i); break;
        case 2: syndromeGroup<2>(t, received, receivedDegree, firstLog, s + i); break;
        case 1: syndromeGroup<1>(t, received, receivedDegree, firstLog, s + i); break;
        default: break;
    }
    syndromes.c[0] = 1;
    syndromes.degree = twoT;
    normalise(f, syndromes);
}

void mulErasureFactors(const Field& f, PolyView& p, const int32_t* list, int32_t count, int32_t n) {
    const LogTables t(f);
    uint8_t* c = p.c;
    for (int32_t e = 0; e < count; ++e) {
        const int32_t logX = n - 1 - list[e];  // X = alpha^(n - 1 - position)
        const int32_t d = p.degree;
        // From the top down: slot i takes p[i] + X p[i-1] before p[i-1] changes.
        c[d + 1] = t.mulByPower(c[d], logX);
        for (int32_t i = d; i >= 1; --i) c[i] = static_cast<uint8_t>((c[i] & t.mask) ^ t.mulByPower(c[i - 1], logX));
        p.degree = d + 1;
        normalise(f, p);
    }
}

int32_t chienSearch(const Field& f, const PolyView& locator, uint8_t* powers) {
    // Incremental search: Lambda(alpha^j) = sum of lambda_i alpha^(i j). Each
    // term's exponent is kept and advanced by i per point, so a point costs
    // one index sum and one lookup per nonzero coefficient. Zero coefficients
    // are marked absent (no exponent reaches 255, since n <= 255).
    constexpr uint8_t kAbsent = 255;
    const LogTables t(f);
    const int32_t d = locator.degree;
    uint8_t exponents[256];
    for (int32_t i = 1; i <= d; ++i) {
        const uint8_t c = locator.c[i] & t.mask;
        exponents[i] = c == 0 ? kAbsent : t.log[c];
    }
    const uint8_t constant = locator.c[0] & t.mask;

    int32_t found = 0;
    for (int32_t j = 1; j <= t.n && found < d; ++j) {
        uint8_t sum = constant;
        for (int32_t i = 1; i <= d; ++i) {
            if (exponents[i] == kAbsent) continue;
            const int32_t exponent = t.add(exponents[i], i);
            exponents[i] = static_cast<uint8_t>(exponent);
            sum = static_cast<uint8_t>(sum ^ t.exp[exponent]);
        }
        if (sum == 0) powers[found++] = static_cast<uint8_t>(t.n - j);
    }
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
    const LogTables t(f);
    const int32_t n = t.n;
    const int32_t b = f.logOf(firstRoot);
    const uint32_t g = static_cast<uint32_t>(((2 - b) % n + n) % n);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = powers[i];
        const int32_t logXInverse = e == 0 ? 0 : n - e;
        const uint8_t d = t.evaluateAtPower(derivative.c, derivative.degree, logXInverse);
        if (d == 0) return false;
        const uint8_t w = t.evaluateAtPower(evaluator.c, evaluator.degree, logXInverse);
        if (w == 0) continue;  // a zero error value
        // v = X^g w / d, as one exponent: g e + log w - log d.
        const uint32_t exponent = static_cast<uint32_t>(e) * g + t.log[w] + static_cast<uint32_t>(n - t.log[d]);
        received[e] = static_cast<uint8_t>(received[e] ^ t.exp[f.fold(exponent)]);
    }
    return true;
}

}  // namespace zandi
