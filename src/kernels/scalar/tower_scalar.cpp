// SPDX-License-Identifier: Apache-2.0 OR MIT
// Portable scalar kernels: the reference for every vector set, with
// identical results byte for byte. Most follow their vector twins lane by
// lane with the same tables; the evaluation multiplies with the tower
// field's full logarithms instead, which is exact and several times faster
// than emulating sixteen nibble lanes.
#include <cstring>

#include "kernels/tower_kernels.hpp"
#include "kernels/generic/root_list.hpp"
#include "kernels/generic/tower_arith.hpp"

namespace zandi {
namespace {

// The two 16-entry tables of a constant w: w*v = lo[v & 15] ^ hi[v >> 4].
using ConstantTables = TowerConstantTables;

ZANDI_KERNEL_INLINE const ConstantTables& constantTables(uint8_t w) {
    return kTowerConstants.of[w];
}

ZANDI_KERNEL_INLINE uint8_t mulByTables(const ConstantTables& t, uint8_t v) {
    return t.lo[v & 15u] ^ t.hi[v >> 4];
}

// Nibble tables of the linear map of a conversion matrix: entry j of the
// low table is the image of j, of the high table the image of j << 4.
struct ConversionTables {
    uint8_t lo[16] = {};
    uint8_t hi[16] = {};
};

ConversionTables conversionTables(const uint8_t* matrix) {
    ConversionTables t;
    for (int32_t j = 0; j < 16; ++j)
        for (int32_t bit = 0; bit < 4; ++bit)
            if ((j >> bit) & 1) {
                t.lo[j] ^= matrix[16 * bit + j];
                t.hi[j] ^= matrix[16 * (bit + 4) + j];
            }
    return t;
}

void convertScalar(uint8_t* dst, const uint8_t* src, int32_t len, const uint8_t* matrix) {
    const ConversionTables t = conversionTables(matrix);
    const int32_t bytes = 16 * kernelBlocks(len);
    for (int32_t i = 0; i < bytes; ++i) dst[i] = t.lo[src[i] & 15u] ^ t.hi[src[i] >> 4];
}

void convertReversedScalar(uint8_t* dst, const uint8_t* src, int32_t n, const uint8_t* matrix) {
    const ConversionTables t = conversionTables(matrix);
    for (int32_t e = 0; e < n; ++e) {
        const uint8_t v = src[n - 1 - e];
        dst[e] = t.lo[v & 15u] ^ t.hi[v >> 4];
    }
    for (int32_t e = n; e < 16 * kernelBlocks(n); ++e) dst[e] = 0;
}

void expandScalar(uint8_t* dst, const uint8_t* src, int32_t len) {
    const int32_t blocks = kernelBlocks(len);
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t in[16];
        std::memcpy(in, src + 16 * b, 16);  // read the block before writing
        uint8_t* out = dst + 64 * b;
        for (int32_t j = 0; j < 16; ++j) {
            const uint8_t lo = in[j] & 15u, hi = in[j] >> 4;
            out[j] = kGf16.log[lo];
            out[16 + j] = kGf16.log[hi];
            out[32 + j] = kGf16.log[kGf16.mul[kTowerY2Constant][hi]];
            out[48 + j] = kGf16.log[lo ^ hi];
        }
    }
}

// Horner per lane with the tower field's own logarithms: each point is
// read back from its first two planes (the logarithms of its nibbles).
void eval16Scalar(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    uint16_t pointLog[16];
    uint8_t acc[16];
    for (int32_t j = 0; j < 16; ++j) {
        const uint8_t lo = (points[j] & 0x80u) ? 0 : kGf16.exp[points[j] & 15u];
        const uint8_t hi = (points[16 + j] & 0x80u) ? 0 : kGf16.exp[points[16 + j] & 15u];
        pointLog[j] = kTowerLog.log[(hi << 4) | lo];
        acc[j] = coeffs[count - 1];
    }
    for (int32_t i = count - 2; i >= 0; --i) {
        const uint8_t u = coeffs[i];
        for (int32_t j = 0; j < 16; ++j) acc[j] = kTowerLog.exp[kTowerLog.log[acc[j]] + pointLog[j]] ^ u;
    }
    std::memcpy(out, acc, 16);
}

void evalPairScalar(uint8_t* outP, const uint8_t* p, int32_t pCount, uint8_t* outQ, const uint8_t* q,
                    int32_t qCount, const uint8_t* points) {
    eval16Scalar(outP, p, pCount, points);
    eval16Scalar(outQ, q, qCount, points);
}

void eval32Scalar(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    eval16Scalar(out, coeffs, count, points);
    eval16Scalar(out + 16, coeffs, count, points + 64);
}

// Syndromes straight by Horner per point (16 points per group); the block
// powers are for the vector sets' constant products.
void syndromesScalar(uint8_t* out, const uint8_t* received, const uint8_t* /*blockPowers*/, const uint8_t* roots,
                     int32_t count) {
    const int32_t groups = kernelBlocks(count);
    const int32_t length = received[255] == 0 ? 255 : 256;  // a codeword's top power is 254
    for (int32_t g = 0; g < groups; ++g) eval16Scalar(out + 16 * g, received, length, roots + 64 * g);
}

// Horner per point, 16 points per call.
void chienScalar(uint8_t* out, const uint8_t* p, int32_t degree, const uint8_t* /*towerPowers*/,
                 const uint8_t* expandedPowers) {
    for (int32_t g = 0; g < 16; ++g) eval16Scalar(out + 16 * g, p, degree + 1, expandedPowers + 64 * g);
}

void mulCScalar(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables& t = constantTables(w);
    const int32_t bytes = 16 * kernelBlocks(len);
    for (int32_t i = 0; i < bytes; ++i) dst[i] = mulByTables(t, src[i]);
}

void mulAddCScalar(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables& t = constantTables(w);
    const int32_t bytes = 16 * kernelBlocks(len);
    for (int32_t i = 0; i < bytes; ++i) dst[i] ^= mulByTables(t, src[i]);
}

void polyMulScalar(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen) {
    std::memset(dst, 0, static_cast<size_t>(16 * kernelBlocks(aLen + bLen - 1)));
    for (int32_t j = 0; j < bLen; ++j)
        if (b[j] != 0) mulAddCScalar(dst + j, a, aLen, b[j]);
}

void mulLinearScalar(uint8_t* p, int32_t d, uint8_t w) {
    const ConstantTables& t = constantTables(w);
    const int32_t blocks = kernelBlocks(d + 1);
    uint8_t previousLast = 0;  // p[16b - 1] as it was on entry
    for (int32_t b = 0; b < blocks; ++b) {
        uint8_t* block = p + 16 * b;
        uint8_t entry[16];
        std::memcpy(entry, block, 16);
        block[0] ^= mulByTables(t, previousLast);
        for (int32_t j = 1; j < 16; ++j) block[j] ^= mulByTables(t, entry[j - 1]);
        previousLast = entry[15];
    }
}

// Zero marks eight values at a time: the top bit of each byte of `zeros`
// is set exactly where the value is zero (no carry crosses a byte), and the
// multiplication gathers those eight bits into one byte, value j to bit j.
int32_t zeroPowersScalar(uint8_t* powers, const uint8_t* values) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    uint8_t marks[32];
    for (int32_t b = 0; b < 32; ++b) {
        uint64_t v;
        std::memcpy(&v, values + 8 * b, 8);
        const uint64_t zeros = ~(((v & kLow7) + kLow7) | v | kLow7);
        marks[b] = static_cast<uint8_t>(((zeros >> 7) * 0x0102040810204080ull) >> 56);
    }
    marks[0] &= 0xFE;  // beta^0 = 1 is not a position
    return powersFromZeroMarks(powers, marks);
}

int32_t mulLinearsScalar(uint8_t* p, int32_t degree, const uint8_t* w, int32_t count, int32_t cap) {
    for (int32_t i = 0; i < count; ++i) {
        degree = degree + 1 > cap ? cap : degree + 1;
        mulLinearScalar(p, degree, w[i]);
    }
    return degree;
}

void linearStepScalar(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w, uint8_t c0, uint8_t c1) {
    const ConstantTables &tw = constantTables(w), &t0 = constantTables(c0), &t1 = constantTables(c1);
    const int32_t bytes = 16 * kernelBlocks(len);
    uint8_t below = 0;  // src[i - 1]
    for (int32_t i = 0; i < bytes; ++i) {
        dst[i] = mulByTables(tw, dst[i]) ^ mulByTables(t0, src[i]) ^ mulByTables(t1, below);
        below = src[i];
    }
}

void mulAddCExchangeScalar(uint8_t* a, uint8_t* c, int32_t len, uint8_t w, uint8_t v) {
    const ConstantTables& tw = constantTables(w);
    const ConstantTables& tv = constantTables(v);
    const int32_t bytes = 16 * kernelBlocks(len);
    for (int32_t i = 0; i < bytes; ++i) {
        const uint8_t x = a[i];
        a[i] = x ^ mulByTables(tw, c[i]);
        c[i] = mulByTables(tv, x);
    }
}

}  // namespace

const TowerKernels kScalarKernels = {convertScalar, expandScalar,  eval16Scalar,  eval32Scalar, evalPairScalar,
                                     mulCScalar,    mulAddCScalar, polyMulScalar, syndromesScalar,
                                     chienScalar,   mulLinearScalar, convertReversedScalar,
                                     zeroPowersScalar, mulLinearsScalar, linearStepScalar,
                                     mulAddCExchangeScalar};

}  // namespace zandi
