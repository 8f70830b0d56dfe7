// Portable scalar kernels: the reference for every vector set. Each one
// follows its vector twin lane by lane (the same tables, the same
// logarithm-addition rule), so the results are identical byte for byte.
#include <cstring>

#include "tower/kernels.hpp"
#include "tower/tower_arith.hpp"

namespace zandi {
namespace {

// GF(16) product from a logarithm sum s = log a + log b taken as a byte: a
// set top bit means a factor was 0 (the 0xC0 marker); sums above 14 wrap by
// 15. Any byte gives what the byte shuffle of the vector sets gives.
ZANDI_KERNEL_INLINE uint8_t expOfLogSum(uint8_t s) {
    if (static_cast<int8_t>(s) > 14) s = static_cast<uint8_t>(s - 15);
    return (s & 0x80u) ? 0 : kGf16.exp[s & 15u];
}

// The two 16-entry tables of a constant w: w*v = lo[v & 15] ^ hi[v >> 4].
struct ConstantTables {
    uint8_t lo[16];
    uint8_t hi[16];
};

ZANDI_KERNEL_INLINE ConstantTables constantTables(uint8_t w) {
    const uint8_t wl = w & 15u, wh = w >> 4;
    const uint8_t* rowLo = kGf16.mul[wl];
    const uint8_t* rowHi = kGf16.mul[wh];
    const uint8_t* rowNine = kGf16.mul[kGf16.mul[kTowerY2Constant][wh]];
    const uint8_t* rowSum = kGf16.mul[wl ^ wh];
    ConstantTables t{};
    for (int32_t j = 0; j < 16; ++j) {
        t.lo[j] = static_cast<uint8_t>(rowLo[j] | (rowHi[j] << 4));
        t.hi[j] = static_cast<uint8_t>(rowNine[j] | (rowSum[j] << 4));
    }
    return t;
}

ZANDI_KERNEL_INLINE uint8_t mulByTables(const ConstantTables& t, uint8_t v) {
    return t.lo[v & 15u] ^ t.hi[v >> 4];
}

void convertScalar(uint8_t* dst, const uint8_t* src, int32_t len, const uint8_t* matrix) {
    // Nibble tables of the linear map: entry j of the low table is the
    // image of j, of the high table the image of j << 4.
    uint8_t lo[16] = {}, hi[16] = {};
    for (int32_t j = 0; j < 16; ++j)
        for (int32_t bit = 0; bit < 4; ++bit)
            if ((j >> bit) & 1) {
                lo[j] ^= matrix[16 * bit + j];
                hi[j] ^= matrix[16 * (bit + 4) + j];
            }
    const int32_t bytes = 16 * kernelBlocks(len);
    for (int32_t i = 0; i < bytes; ++i) dst[i] = lo[src[i] & 15u] ^ hi[src[i] >> 4];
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

void eval16Scalar(uint8_t* out, const uint8_t* coeffs, int32_t count, const uint8_t* points) {
    uint8_t lo[16], hi[16];
    const uint8_t top = coeffs[count - 1];
    for (int32_t j = 0; j < 16; ++j) {
        lo[j] = top & 15u;
        hi[j] = top >> 4;
    }
    for (int32_t i = count - 2; i >= 0; --i) {
        const uint8_t uLo = coeffs[i] & 15u, uHi = coeffs[i] >> 4;
        for (int32_t j = 0; j < 16; ++j) {
            const uint8_t laLo = kGf16.log[lo[j]], laHi = kGf16.log[hi[j]];
            lo[j] = expOfLogSum(static_cast<uint8_t>(laLo + points[j])) ^
                    expOfLogSum(static_cast<uint8_t>(laHi + points[32 + j])) ^ uLo;
            hi[j] = expOfLogSum(static_cast<uint8_t>(laLo + points[16 + j])) ^
                    expOfLogSum(static_cast<uint8_t>(laHi + points[48 + j])) ^ uHi;
        }
    }
    for (int32_t j = 0; j < 16; ++j) out[j] = static_cast<uint8_t>((hi[j] << 4) | lo[j]);
}

void mulCScalar(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t bytes = 16 * kernelBlocks(len);
    for (int32_t i = 0; i < bytes; ++i) dst[i] = mulByTables(t, src[i]);
}

void mulAddCScalar(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantTables t = constantTables(w);
    const int32_t bytes = 16 * kernelBlocks(len);
    for (int32_t i = 0; i < bytes; ++i) dst[i] ^= mulByTables(t, src[i]);
}

void polyMulScalar(uint8_t* dst, const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen) {
    std::memset(dst, 0, static_cast<size_t>(16 * kernelBlocks(aLen + bLen - 1)));
    for (int32_t j = 0; j < bLen; ++j)
        if (b[j] != 0) mulAddCScalar(dst + j, a, aLen, b[j]);
}

void mulLinearScalar(uint8_t* p, int32_t d, uint8_t w) {
    const ConstantTables t = constantTables(w);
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

}  // namespace

const TowerKernels kScalarKernels = {convertScalar, expandScalar,  eval16Scalar,   mulCScalar,
                                     mulAddCScalar, polyMulScalar, mulLinearScalar};

}  // namespace zandi
