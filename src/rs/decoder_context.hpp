// SPDX-License-Identifier: Apache-2.0 OR MIT
// Decoder context: sizes of the context and of the two work buffers, the
// root table, and access to the fields the decoders read.
#pragma once

#include <cstdint>

#include "frame/records.hpp"
#include "kernels/kernel_set.hpp"

namespace zandi {

// Context size: header, up to 15 bytes of alignment, the root table and the
// two expanded tower tables, the same for every field with these lengths.
constexpr int32_t decodeContextSize(int32_t n, int32_t k) { return 5 * roundUp16(n - k) + 1094; }

// Work-buffer sizes; they cover the general path's areas and the
// accelerated path's 16-byte-aligned areas alike.
constexpr int32_t bmWorkBufferSize(int32_t n, int32_t k) {
    const int32_t twoT = n - k;
    return roundUp16(n) + 3 * roundUp16(twoT + 1) + 7 * roundUp16(twoT) + 15;
}
constexpr int32_t eeWorkBufferSize(int32_t n, int32_t k) {
    const int32_t twoT = n - k;
    return roundUp16(n) + roundUp16(2 * twoT + 1) + 2 * roundUp16(twoT + 1) + 7 * roundUp16(twoT) + 15;
}

inline const GFRecord* decodeField(const DecodeRecord* d) { return loadFieldSlot(d->fieldSlot); }
// roots[i] = firstRoot * alpha^i for i < n - k, zero up to roundUp16(n - k).
inline const uint8_t* decodeRoots(const DecodeRecord* d) { return decodeBytes(d, d->rootsOffset); }

// The kernel set an initialised decoder context decodes with: the tower
// kernels' set on the accelerated path, Scalar on the general path (for
// the tests and benchmarks, which assert that the set they asked for ran).
inline KernelSet decoderKernelSet(const RSDecodeContext_8u* context) {
    return static_cast<KernelSet>(reinterpret_cast<const DecodeRecord*>(context)->kernelSet);
}

// Offset from the record's start of the first 16-byte-aligned address at or
// after the header (absolute alignment, so the record may sit anywhere).
uint32_t alignedRootsOffset(const void* record);

// Fills the header and the root table of a checked (n, k, field, firstRoot),
// with no tower tables: knownFieldIndex -1, both expanded offsets 0.
void fillDecodeRecord(DecodeRecord* d, int32_t n, int32_t k, const GFRecord* field, uint8_t firstRoot);

}  // namespace zandi
