// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tower-field part of a decoder context: which known-field entry and
// kernel set it uses, and the two expanded tables that Init builds inside
// the context (at 16-byte-aligned addresses, self-relative offsets).
#pragma once

#include <cstdint>

#include "frame/records.hpp"
#include "kernels/tower_kernels.hpp"
#include "tower/known_fields.hpp"

namespace zandi {

// After the header and root table are filled: for a degree-8 field whose
// polynomial is in the known-field table, records the entry and the kernel
// set that chooseKernelSet gives for `cpuFeatures`, and builds expandedTowerExp (1024 bytes right after
// the L-byte root table) and expandedRoots (4L bytes after it: the roots in
// tower form, staged in the last quarter and expanded in place). Otherwise
// leaves the context on the general path (knownFieldIndex -1).
void prepareTowerTables(DecodeRecord* d, uint32_t cpuFeatures);

// The known-field entry of a context on the accelerated path, or null.
inline const KnownField* towerField(const DecodeRecord* d) {
    return knownFieldAt(d->knownFieldIndex);
}
inline KernelSet towerKernelSet(const DecodeRecord* d) {
    return static_cast<KernelSet>(d->kernelSet);
}
inline const uint8_t* expandedTowerExp(const DecodeRecord* d) {
    return decodeBytes(d, d->expandedTowerExpOffset);
}
inline const uint8_t* expandedRoots(const DecodeRecord* d) {
    return decodeBytes(d, d->expandedRootsOffset);
}

}  // namespace zandi
