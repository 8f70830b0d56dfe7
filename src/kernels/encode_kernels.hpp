// SPDX-License-Identifier: Apache-2.0 OR MIT
// The encoder's parity kernels, one per instruction set. Every kernel
// computes the same remainder; the scalar one is the reference and the only
// one on processors without the vector sets.
#pragma once

#include <cstdint>

#include "kernels/kernel_set.hpp"

namespace zandi {

// The highest set the encoder has in this build: the x86 vector sets stop
// at AVX2 (the Gfni and Avx512 sets encode with it).
#if defined(ZANDI_HAVE_SSSE3)
inline constexpr KernelSet kEncodeHighestSet = KernelSet::Avx2;
#else
inline constexpr KernelSet kEncodeHighestSet = KernelSet::Scalar;
#endif

// One encoding: the field's tables and constants, the generator and the
// message.
struct EncodeJob {
    const uint8_t* exp;  // exp[i] = alpha^i, i = 0 .. n
    const uint8_t* log;  // log[a] for a nonzero element a
    int32_t n;           // q - 1
    uint8_t mask;        // q - 1: the bits a symbol is read with
    uint8_t topBit;      // 2^(m-1)
    uint8_t polyLow;     // the field polynomial without its x^m term
    int32_t k;           // message length
    int32_t parity;      // n - k, at least 1
    const uint8_t* g;    // generator, g[0 .. parity], g[parity] = 1
    const uint8_t* message;  // k bytes, message[0] the highest power
};

// remainder[i] <- coefficient of x^i of x^(n-k) m(x) mod g(x), i < n - k,
// each message byte read as its low m bits. Reads exactly k message bytes
// and writes exactly n - k remainder bytes; remainder must not overlap the
// message.
void encodeRemainderScalar(const EncodeJob& job, uint8_t* remainder);
// Fields of at most this many elements get whole product rows in the
// scalar kernel (one row per symbol value), larger ones nibble rows.
constexpr int32_t kWholeRowOrder = 64;
#if defined(ZANDI_HAVE_SSSE3)
void encodeRemainderSsse3(const EncodeJob& job, uint8_t* remainder);
void encodeRemainderAvx2(const EncodeJob& job, uint8_t* remainder);
#endif

// The kernel of `set`; the scalar one for a set this build lacks or the
// encoder does not have.
void encodeRemainder(KernelSet set, const EncodeJob& job, uint8_t* remainder);

// ---- Helpers the vector kernels share (scalar/encode_scalar.cpp).

// Feedback block of the vector kernels: they take this many message symbols
// per step of the shift register.
constexpr int32_t kEncodeBlock = 8;

// The look-ahead series h[0 .. kEncodeBlock), the power series 1 / (1 +
// g[p-1] z + g[p-2] z^2 + ... + g[0] z^p) truncated: within a block of
// kEncodeBlock symbols whose register-top sums (message symbol plus
// register lane) are w[0..], the feedback symbols are v[j] = sum over
// d <= j of h[d] * w[j - d]. Here packed eight to a word, byte d of a row
// holding h[d] * x: lo[x] for x < 16, hi[x] for 16x. With row(w) =
// lo[w & 15] ^ hi[w >> 4], byte j of the sum over j' of row(w[j']) << 8j'
// is v[j].
void packedLookAhead(const EncodeJob& job, uint64_t* lo, uint64_t* hi);

}  // namespace zandi
