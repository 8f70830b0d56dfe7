// SPDX-License-Identifier: Apache-2.0 OR MIT
// Scratch polynomials of the irreducibility and primitivity tests: records
// over the binary field in blocks from the core library's allocator, all
// released when the set goes out of scope.
#pragma once

#include <cstdint>

#include "field/gf.hpp"
#include "frame/records.hpp"
#include "poly/poly_ops.hpp"
#include "zancore.h"

namespace zandi {

// Bytes of a polynomial record of the given maximum degree: maxDegree + 21.
constexpr int64_t polyRecordBytes(int64_t maxDegree) { return maxDegree + kPolyHeaderSize + 1; }

// True when a record of every given maximum degree (maxDegree + 21 bytes)
// can be requested with a 32-bit signed byte count. Degrees are 64-bit so
// that sizes such as 2n + 21 are formed without overflow.
template <int32_t Count>
bool scratchSizesFit(const int64_t (&maxDegrees)[Count]) {
    for (int64_t d : maxDegrees)
        if (d < 0 || polyRecordBytes(d) > INT32_MAX) return false;
    return true;
}

template <int32_t Count>
class ScratchPolys {
public:
    // Requests one block per maximum degree, in the order given, and keeps
    // requesting after a failure so that every call asks for the same
    // blocks. Each block obtained holds the zero polynomial over the binary
    // field. The sizes must have passed scratchSizesFit.
    explicit ScratchPolys(const int64_t (&maxDegrees)[Count]) {
        for (int32_t i = 0; i < Count; ++i) {
            const int32_t maxDegree = static_cast<int32_t>(maxDegrees[i]);
            const auto bytes = static_cast<int32_t>(polyRecordBytes(maxDegree));
            blocks_[i] = static_cast<PolyRecord*>(zanMalloc(bytes));
            if (blocks_[i] != nullptr) initPolyRecord(blocks_[i], binaryField(), maxDegree);
        }
    }
    ~ScratchPolys() {
        for (PolyRecord* r : blocks_) zanFree(r);  // null is ignored
    }
    ScratchPolys(const ScratchPolys&) = delete;
    ScratchPolys& operator=(const ScratchPolys&) = delete;

    bool obtained() const {
        for (const PolyRecord* r : blocks_)
            if (r == nullptr) return false;
        return true;
    }
    PolyView view(int32_t i) const { return viewOf(blocks_[i]); }

private:
    PolyRecord* blocks_[Count] = {};
};

}  // namespace zandi
