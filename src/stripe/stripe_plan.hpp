// SPDX-License-Identifier: Apache-2.0 OR MIT
// Building a rebuild plan, shared by the plan functions and correct.
#pragma once

#include <cstdint>

#include "stripe/stripe_record.hpp"

namespace zandi::stripe {

// erased: n flags; rebuild: the rowCount shards to rebuild (each erased).
// At most n - k shards erased. Writes the whole plan record.
void buildPlan(const StripeContext_8u* context, const uint8_t* erased, const uint8_t* rebuild, int32_t rowCount,
               uint8_t* plan);

// Runs a plan on shards whose pointers have been checked; `out` replaces
// the plan's output pointers when not null (correct writes to scratch).
void runPlan(const uint8_t* plan, const uint8_t* const* shards, uint8_t* const* out, size_t offset, size_t length);

}  // namespace zandi::stripe
