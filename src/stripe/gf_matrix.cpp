// SPDX-License-Identifier: Apache-2.0 OR MIT
#include <cstring>
#include <initializer_list>

#include "stripe/gf256.hpp"

namespace zandi::stripe {

bool invert(const Gf256& gf, uint8_t* a, uint8_t* inv, int32_t u) {
    std::memset(inv, 0, static_cast<size_t>(u) * static_cast<size_t>(u));
    for (int32_t i = 0; i < u; ++i) inv[i * u + i] = 1;
    uint8_t swap[256];
    for (int32_t col = 0; col < u; ++col) {
        int32_t pivot = col;
        while (pivot < u && a[pivot * u + col] == 0) ++pivot;
        if (pivot == u) return false;
        if (pivot != col) {
            for (uint8_t* m : {a, inv}) {
                std::memcpy(swap, m + pivot * u, static_cast<size_t>(u));
                std::memcpy(m + pivot * u, m + col * u, static_cast<size_t>(u));
                std::memcpy(m + col * u, swap, static_cast<size_t>(u));
            }
        }
        const uint8_t f = gf.inv(a[col * u + col]);
        gf.scale(a + col * u, f, u);
        gf.scale(inv + col * u, f, u);
        for (int32_t r = 0; r < u; ++r) {
            const uint8_t g = a[r * u + col];
            if (r == col || g == 0) continue;
            // Columns before col are already unit columns: zero in the pivot row.
            gf.addScaled(a + r * u + col, a + col * u + col, g, u - col);
            gf.addScaled(inv + r * u, inv + col * u, g, u);
        }
    }
    return true;
}

}  // namespace zandi::stripe
