// SPDX-License-Identifier: Apache-2.0 OR MIT
// SSSE3 kernels: the 16-byte vector kernels, compiled with the SSSE3 set's
// flags (x86 only).
#include <tmmintrin.h>

#include <cstring>

#include "kernels/tower_kernels.hpp"
#include "kernels/generic/root_list.hpp"
#include "kernels/generic/tower_arith.hpp"

#define ZANDI_VECTOR_TARGET

namespace zandi {
namespace ssse3 {
namespace {
#include "kernels/generic/tower_vector_kernels.inl"
}  // namespace
}  // namespace ssse3

const TowerKernels kSsse3Kernels = {ssse3::convert, ssse3::expand,  ssse3::eval16,  ssse3::eval32, ssse3::evalPair,
                                    ssse3::mulC,    ssse3::mulAddC, ssse3::polyMul, ssse3::syndromes, ssse3::chien, ssse3::mulLinear,
                                    ssse3::convertReversed, ssse3::zeroPowers,
                                    ssse3::mulLinears, ssse3::linearStep,
                                    ssse3::mulAddCExchange};

}  // namespace zandi
