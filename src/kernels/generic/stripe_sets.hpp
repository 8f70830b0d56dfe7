// SPDX-License-Identifier: Apache-2.0 OR MIT
// Entry points of each stripe kernel set, called only by the dispatch in
// stripe_dispatch.cpp (which defines their meaning: stripe_kernels.hpp).
// A set's entry points exist when its ZANDI_STRIPE_HAVE_<SET> is defined.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zandi::stripe {

#define ZANDI_STRIPE_DECLARE_SET(name)                                                          \
    void mul##name(const uint8_t* tables, int32_t rows, int32_t cols, const uint8_t* const* in, \
                   uint8_t* const* out, size_t len, bool accumulate);                           \
    size_t firstNonzero##name(const uint8_t* tables, int32_t rows, int32_t cols,                \
                              const uint8_t* const* in, const uint8_t* const* against,          \
                              size_t len, size_t from);                                 \
    void columnFlags##name(const uint8_t* tables, int32_t rows, int32_t cols,                   \
                           const uint8_t* const* in, const uint8_t* const* against, size_t len, \
                           uint8_t* flags);

ZANDI_STRIPE_DECLARE_SET(Scalar)
ZANDI_STRIPE_DECLARE_SET(Ssse3)
ZANDI_STRIPE_DECLARE_SET(Avx2)
ZANDI_STRIPE_DECLARE_SET(Gfni)
ZANDI_STRIPE_DECLARE_SET(Avx512)
ZANDI_STRIPE_DECLARE_SET(Neon)

#undef ZANDI_STRIPE_DECLARE_SET

}  // namespace zandi::stripe
