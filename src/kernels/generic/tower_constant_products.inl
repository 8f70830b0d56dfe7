// SPDX-License-Identifier: Apache-2.0 OR MIT
// The 256-bit kernels built on products by constants, written once and
// included by two sets: with the nibble-table product by the AVX2 set
// (avx2/tower_avx2.cpp) and with the byte affine transform by the Gfni set
// (gfni/tower_gfni.cpp). The including file defines ZANDI_PRODUCT_TARGET
// (the kernels' function attribute, empty where the file is compiled for
// the set as a whole) and a type ConstantProduct with
//   explicit ConstantProduct(uint8_t w)
//   __m256i wide(__m256i v) const      w times each of 32 bytes
//   __m128i narrow(__m128i v) const    w times each of 16 bytes
// and opens the namespace the kernels go to. 32 bytes per step, a last
// odd block by the 16-byte product.

// Scalar: dst[i] ^= w * src[i].
ZANDI_PRODUCT_TARGET void mulAddC(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w) {
    const ConstantProduct m(w);
    const int32_t blocks = kernelBlocks(len);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        uint8_t* d = dst + 16 * b;
        storeWide(d, _mm256_xor_si256(loadWide(d), m.wide(loadWide(src + 16 * b))));
    }
    if (b < blocks) {
        uint8_t* d = dst + 16 * b;
        storeAny(d, _mm_xor_si128(loadAny(d), m.narrow(loadAny(src + 16 * b))));
    }
}

// Scalar: x = a[i]; a[i] = x ^ w * c[i]; c[i] = v * x.
ZANDI_PRODUCT_TARGET void mulAddCExchange(uint8_t* a, uint8_t* c, int32_t len, uint8_t w, uint8_t v) {
    const ConstantProduct mw(w), mv(v);
    const int32_t blocks = kernelBlocks(len);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        const __m256i x = loadWide(a + 16 * b), y = loadWide(c + 16 * b);
        storeWide(a + 16 * b, _mm256_xor_si256(x, mw.wide(y)));
        storeWide(c + 16 * b, mv.wide(x));
    }
    if (b < blocks) {
        const __m128i x = loadAny(a + 16 * b), y = loadAny(c + 16 * b);
        storeAny(a + 16 * b, _mm_xor_si128(x, mw.narrow(y)));
        storeAny(c + 16 * b, mv.narrow(x));
    }
}

// Scalar: dst[i] = w * dst[i] ^ c0 * src[i] ^ c1 * src[i - 1], src[-1] = 0;
// src shifted up one byte within registers.
ZANDI_PRODUCT_TARGET void linearStep(uint8_t* dst, const uint8_t* src, int32_t len, uint8_t w, uint8_t c0,
                                     uint8_t c1) {
    const ConstantProduct mw(w), m0(c0), m1(c1);
    const int32_t blocks = kernelBlocks(len);
    __m256i below = _mm256_setzero_si256();
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2) {
        uint8_t* d = dst + 16 * b;
        const __m256i s = loadWide(src + 16 * b);
        const __m256i sum = _mm256_xor_si256(mw.wide(loadWide(d)), m0.wide(s));
        storeWide(d, _mm256_xor_si256(sum, m1.wide(shiftedUpOneByte(s, below))));
        below = s;
    }
    if (b < blocks) {
        uint8_t* d = dst + 16 * b;
        const __m128i s = loadAny(src + 16 * b);
        const __m128i shifted = _mm_alignr_epi8(s, _mm256_extracti128_si256(below, 1), 15);
        const __m128i sum = _mm_xor_si128(mw.narrow(loadAny(d)), m0.narrow(s));
        storeAny(d, _mm_xor_si128(sum, m1.narrow(shifted)));
    }
}
