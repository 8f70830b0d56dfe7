// SPDX-License-Identifier: Apache-2.0 OR MIT
// ZANDI_KERNEL_INLINE: the kernels' small helpers are inlined even in
// unoptimised builds, which keeps debug and sanitizer test runs fast. It
// also keeps a helper of a header that several sets share from being
// emitted once per set's instruction-set flags and then linked for all.
#pragma once

#define ZANDI_KERNEL_INLINE inline __attribute__((always_inline))
