// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "tower/tower_context.hpp"

namespace zandi {

void prepareTowerTables(DecodeRecord* d, uint32_t cpuFeatures) {
    const GFRecord* field = loadFieldSlot(d->fieldSlot);
    const int32_t index = field->degree == 8 ? findKnownField(field->polynomial) : -1;
    d->knownFieldIndex = index;
    d->expandedTowerExpOffset = 0;
    d->expandedRootsOffset = 0;
    d->kernelSet = static_cast<uint32_t>(KernelSet::Scalar);
    if (index < 0) return;

    const KnownField& entry = *knownFieldAt(index);
    const KernelSet set = chooseKernelSet(cpuFeatures, kTowerHighestSet);
    const TowerKernels& k = towerKernels(set);
    const int32_t rootBytes = roundUp16(d->codewordLength - d->messageLength);
    d->kernelSet = static_cast<uint32_t>(set);
    d->expandedTowerExpOffset = d->rootsOffset + static_cast<uint32_t>(rootBytes);
    d->expandedRootsOffset = d->expandedTowerExpOffset + 1024;

    uint8_t* base = reinterpret_cast<uint8_t*>(d);
    const uint8_t* roots = base + d->rootsOffset;
    uint8_t* towerExp = base + d->expandedTowerExpOffset;
    uint8_t* towerRoots = base + d->expandedRootsOffset;
    k.expand(towerExp, entry.towerExp, 256);
    // The zero bytes after the roots convert to zero and expand too.
    uint8_t* staged = towerRoots + 3 * rootBytes;
    k.convert(staged, roots, rootBytes, entry.toTowerMatrix);
    k.expand(towerRoots, staged, rootBytes);
}

}  // namespace zandi
