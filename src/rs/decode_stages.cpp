// SPDX-License-Identifier: Apache-2.0 OR MIT
// The decoding stages around the solvers: erasure list check, syndromes,
// erasure factors, Chien search and Forney's corrections.
#include "rs/decode_stages.hpp"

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

void computeSyndromes(const FieldView& f, const uint8_t* received, int32_t receivedDegree,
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

int32_t chienSearch(const FieldView& f, const PolyView& locator, uint8_t* powers) {
    // Incremental search: Lambda(alpha^j) = sum of lambda_i alpha^(i j). Each
    // term's exponent is kept and advanced by i per point, so a point costs
    // one index sum and one lookup per nonzero coefficient. Points are taken
    // four at a time, term by term, so a term's exponent is read and written
    // once per four points; the roots are then taken in increasing j, and
    // the search ends after the block in which the last root is found.
    constexpr uint8_t kAbsent = 255;  // a zero coefficient (exponents stay below n <= 255)
    constexpr int32_t kBlock = 4;
    const LogTables t(f);
    const int32_t d = locator.degree;
    uint8_t exponents[256];
    for (int32_t i = 1; i <= d; ++i) {
        const uint8_t c = locator.c[i] & t.mask;
        exponents[i] = c == 0 ? kAbsent : t.log[c];
    }
    const uint8_t constant = locator.c[0] & t.mask;

    int32_t found = 0;
    for (int32_t j = 1; j <= t.n && found < d; j += kBlock) {
        uint8_t sums[kBlock] = {constant, constant, constant, constant};
        for (int32_t i = 1; i <= d; ++i) {
            if (exponents[i] == kAbsent) continue;
            int32_t exponent = exponents[i];
            for (int32_t k = 0; k < kBlock; ++k) {
                exponent = t.add(exponent, i);
                sums[k] = static_cast<uint8_t>(sums[k] ^ t.exp[exponent]);
            }
            exponents[i] = static_cast<uint8_t>(exponent);
        }
        for (int32_t k = 0; k < kBlock && j + k <= t.n && found < d; ++k)
            if (sums[k] == 0) powers[found++] = static_cast<uint8_t>(t.n - (j + k));
    }
    return found;
}

namespace {

// Lambda'(alpha^logX) and Omega(alpha^logX) in one pass, the two sums sharing
// the powers alpha^(i logX).
struct ErrataValues {
    uint8_t derivative;
    uint8_t evaluator;
};
ErrataValues evaluateAtPower(const LogTables& t, const PolyView& derivative, const PolyView& evaluator,
                             int32_t logX) {
    ErrataValues v{0, 0};
    const int32_t common = derivative.degree < evaluator.degree ? derivative.degree : evaluator.degree;
    int32_t exponent = 0;  // i logX mod n
    int32_t i = 0;
    for (; i <= common; ++i) {
        v.derivative = static_cast<uint8_t>(v.derivative ^ t.mulByPower(derivative.c[i], exponent));
        v.evaluator = static_cast<uint8_t>(v.evaluator ^ t.mulByPower(evaluator.c[i], exponent));
        exponent = t.add(exponent, logX);
    }
    for (int32_t j = i; j <= derivative.degree; ++j, exponent = t.add(exponent, logX))
        v.derivative = static_cast<uint8_t>(v.derivative ^ t.mulByPower(derivative.c[j], exponent));
    for (int32_t j = i; j <= evaluator.degree; ++j, exponent = t.add(exponent, logX))
        v.evaluator = static_cast<uint8_t>(v.evaluator ^ t.mulByPower(evaluator.c[j], exponent));
    return v;
}

}  // namespace

bool errataValues(const FieldView& f, const PolyView& derivative, const PolyView& evaluator, const uint8_t* powers,
                  int32_t count, uint8_t firstRoot, uint8_t* values) {
    const LogTables t(f);
    const int32_t n = t.n;
    const int32_t b = f.logOf(firstRoot);
    const uint32_t g = static_cast<uint32_t>(((2 - b) % n + n) % n);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = powers[i];
        const ErrataValues v = evaluateAtPower(t, derivative, evaluator, e == 0 ? 0 : n - e);  // at X^-1
        if (v.derivative == 0) return false;
        values[i] = 0;
        if (v.evaluator == 0) continue;  // a zero error value
        // X^g Omega(X^-1) / Lambda'(X^-1), as one exponent.
        const uint32_t exponent =
            static_cast<uint32_t>(e) * g + t.log[v.evaluator] + static_cast<uint32_t>(n - t.log[v.derivative]);
        values[i] = t.exp[f.fold(exponent)];
    }
    return true;
}

}  // namespace zandi
