// SPDX-License-Identifier: Apache-2.0 OR MIT
// Systematic Reed–Solomon encoding: the generator polynomial and the parity
// register. The exported functions in encoder.cpp check their arguments and
// then call these, which cannot fail.
#pragma once

#include <cstdint>
#include <cstring>

#include "field/gf.hpp"
#include "frame/records.hpp"
#include "kernels/kernel_set.hpp"

namespace zandi {

// The kernel set lives in the generator's embedded record, in the slot where
// a stand-alone polynomial record keeps its field pointer: the encoder header
// holds that pointer already, and nothing reads the generator record's copy.
// The slot is 8 bytes: the set as a 32-bit word, then four zero bytes.
inline void storeEncodeKernelSet(EncodeRecord* e, KernelSet set) {
    const uint64_t v = static_cast<uint32_t>(set);
    std::memcpy(encodeGenerator(e)->fieldSlot, &v, sizeof v);
}
// The set an encoder context uses. Words of sets the encoder does not have
// (a context written by hand) read as the scalar set.
inline KernelSet loadEncodeKernelSet(const EncodeRecord* e) {
    uint32_t v;
    std::memcpy(&v, encodeGenerator(e)->fieldSlot, sizeof v);
    const KernelSet set = static_cast<KernelSet>(v);
    return set == KernelSet::Ssse3 || set == KernelSet::Avx2 ? set : KernelSet::Scalar;
}

// The kernel set an initialised encoder context encodes with (for the tests
// and benchmarks, which assert that the set they asked for ran).
inline KernelSet encoderKernelSet(const RSEncodeContext_8u* context) {
    return loadEncodeKernelSet(reinterpret_cast<const EncodeRecord*>(context));
}

// Messages shorter than kVectorMinimumMessage go to the scalar kernel
// whatever the context's set: the vector kernels build their tables on
// every call, which costs more than it saves there. Except for registers
// wider than kScalarWidestShortRegister over fields above kWholeRowOrder
// elements, where the scalar kernel's nibble rows cost more per symbol.
constexpr int32_t kVectorMinimumMessage = 64;
constexpr int32_t kScalarWidestShortRegister = 16;

// g(x) = prod_{i=0}^{parityLength-1} (x + firstRoot * alpha^i), monic, written
// to g[0 .. parityLength] (constant term first). firstRoot must be nonzero.
void buildGenerator(const FieldView& f, uint8_t firstRoot, int32_t parityLength, uint8_t* g);

// codeword (n bytes) = message (k bytes) followed by the n - k parity bytes,
// the remainder of x^(n-k) m(x) modulo g, highest power first. Symbols are
// read as their low m bits and stored reduced. The remainder is computed by
// the kernels of `set` into workBuffer bytes n .. 2n - k - 1, which are
// written before they are read, so the result never depends on what the
// buffer held. message and codeword may be the same array, and either may
// start at workBuffer.
void encodeSystematic(const FieldView& f, const uint8_t* g, KernelSet set, int32_t n, int32_t k,
                      const uint8_t* message, uint8_t* codeword, uint8_t* workBuffer);

}  // namespace zandi
