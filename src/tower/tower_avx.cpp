// AVX kernels: the same vector kernels with the three-operand (VEX)
// encodings, which save the register copies of the two-operand forms.
// Built on x86 only, with the instruction set named per function (the
// file itself is compiled for the baseline), and chosen only when the
// processor and the operating system enable AVX.
#include "tower/kernels.hpp"

#if defined(ZANDI_HAVE_SSSE3)
#include <immintrin.h>

#include "tower/tower_arith.hpp"

#define ZANDI_VECTOR_TARGET __attribute__((target("avx")))

namespace zandi {
namespace avx {
namespace {
#include "tower/tower_vector_kernels.inl"
}  // namespace
}  // namespace avx

const TowerKernels kAvxKernels = {avx::convert, avx::expand,  avx::eval16,  avx::eval32,
                                  avx::mulC,    avx::mulAddC, avx::polyMul, avx::mulLinear};

}  // namespace zandi
#endif
