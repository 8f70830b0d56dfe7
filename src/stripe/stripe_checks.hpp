// SPDX-License-Identifier: Apache-2.0 OR MIT
// Argument checks shared by the exported functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stripe/stripe_record.hpp"

namespace zandi::stripe {

inline bool lengthsValid(int32_t n, int32_t k) { return n >= 2 && n <= 255 && k >= 1 && k < n; }

inline bool addressable(uint64_t length) { return length <= static_cast<uint64_t>(SIZE_MAX); }

template <class P>
bool anyNull(const P* const* pointers, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (pointers[i] == nullptr) return true;
    return false;
}

// An erasure list as zandi.h takes it (null or count 0: none), but with
// every position listed once. Fills `erased` (n flags) and `order`.
inline bool readErasures(const int32_t* list, int32_t count, int32_t n, int32_t p, uint8_t* erased,
                         uint8_t* order, int32_t* countOut) {
    for (int32_t i = 0; i < n; ++i) erased[i] = 0;
    *countOut = 0;
    if (list == nullptr || count == 0) return true;
    if (count < 0 || count > p) return false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t s = list[i];
        if (s < 0 || s >= n || erased[s]) return false;
        erased[s] = 1;
        order[i] = static_cast<uint8_t>(s);
    }
    *countOut = count;
    return true;
}

}  // namespace zandi::stripe
