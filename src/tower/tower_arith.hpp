// Arithmetic of the tower field GF((2^4)^2) and of its base field GF(16),
// plus the constant GF(16) tables that the vector kernels shuffle with.
//
// GF(16) = GF(2)[z]/(z^4 + z + 1), a nibble holding z^0..z^3 in bits 0..3.
// The tower field is GF(16)[y]/(y^2 + y + 9): a byte t stands for
// hi(t)*y + lo(t). Everything here is constexpr so that the known-field
// table can be derived at compile time from the same definitions.
#pragma once

#include <cstdint>

namespace zandi {

// The GF(16) constant 9 = z^3 + 1 in y^2 = y + 9.
constexpr uint8_t kTowerY2Constant = 9;
// Logarithm marker for 0 in the kernels' tables: adding any logarithm
// (0..14) or the marker itself keeps the byte's top bit set, which a byte
// shuffle turns into 0.
constexpr uint8_t kGf16LogZero = 0xC0;

// a * b in GF(16), shift and add (low nibbles of a and b).
constexpr uint8_t gf16Mul(uint8_t a, uint8_t b) {
    uint32_t r = 0;
    uint32_t x = a & 15u;
    for (int32_t bit = 0; bit < 4; ++bit) {
        if ((b >> bit) & 1u) r ^= x;
        x <<= 1;
        if (x & 16u) x ^= 0x13u;  // z^4 = z + 1
    }
    return static_cast<uint8_t>(r);
}

// The GF(16) tables of the kernels, each 16 bytes on a 16-byte boundary.
struct alignas(16) Gf16Tables {
    uint8_t log[16];         // log[v] = i with z^i = v; log[0] = kGf16LogZero
    uint8_t exp[16];         // exp[i] = z^i, exp[15] = 1
    uint8_t mul[16][16];     // mul[r][j] = r * j
    uint8_t nibbleMask[16];  // sixteen 0x0F bytes
};

constexpr Gf16Tables makeGf16Tables() {
    Gf16Tables t{};
    uint8_t power = 1;
    for (int32_t i = 0; i < 16; ++i) {
        t.exp[i] = power;
        power = gf16Mul(power, 2);
    }
    t.log[0] = kGf16LogZero;
    for (int32_t i = 0; i < 15; ++i) t.log[t.exp[i]] = static_cast<uint8_t>(i);
    for (int32_t r = 0; r < 16; ++r)
        for (int32_t j = 0; j < 16; ++j)
            t.mul[r][j] = gf16Mul(static_cast<uint8_t>(r), static_cast<uint8_t>(j));
    for (auto& b : t.nibbleMask) b = 0x0F;
    return t;
}

inline constexpr Gf16Tables kGf16 = makeGf16Tables();

// a * b in the tower field, with the GF(16) products from the table:
// (ah*y + al)(bh*y + bl) = (al*bh + ah*bl + ah*bh)*y + (al*bl + 9*ah*bh).
constexpr uint8_t towerMul(uint8_t a, uint8_t b) {
    const uint8_t al = a & 15u, ah = a >> 4, bl = b & 15u, bh = b >> 4;
    const uint8_t hh = kGf16.mul[ah][bh];
    const uint8_t lo = kGf16.mul[al][bl] ^ kGf16.mul[kTowerY2Constant][hh];
    const uint8_t hi = kGf16.mul[al][bh] ^ kGf16.mul[ah][bl] ^ hh;
    return static_cast<uint8_t>((hi << 4) | lo);
}

}  // namespace zandi
