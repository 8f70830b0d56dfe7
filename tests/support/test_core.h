/* SPDX-License-Identifier: Apache-2.0 OR MIT */
// Test build of the core library: the same three functions as the shipped
// one, plus controls that let tests make allocations fail, count live
// blocks and choose the processor features that decoder contexts see.
#pragma once

#include <cstdint>

// Allocation number `nth` from now (1 = the next one) returns null; 0 turns
// the injection off. Failing one allocation does not disarm later counting.
void zanTestFailAllocation(int32_t nth);
// Blocks obtained and not yet released.
int32_t zanTestLiveBlocks();
// Allocations requested since the last reset.
int32_t zanTestAllocations();
// Clears counters and the failure injection.
void zanTestReset();
// Makes zanGetEnabledCpuFeatures report `mask` (limit = true) or the
// processor's real features (limit = false).
void zanTestSetCpuFeatures(bool limit, uint32_t mask);
// The processor's real features.
uint32_t zanTestRealCpuFeatures();
