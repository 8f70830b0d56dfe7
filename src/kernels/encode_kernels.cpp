// SPDX-License-Identifier: Apache-2.0 OR MIT
// The encoder's parity kernel of a kernel set.
#include "kernels/encode_kernels.hpp"

namespace zandi {

void encodeRemainder(KernelSet set, const EncodeJob& job, uint8_t* remainder) {
#if defined(ZANDI_HAVE_SSSE3)
    if (set == KernelSet::Avx2) return encodeRemainderAvx2(job, remainder);
    if (set == KernelSet::Ssse3) return encodeRemainderSsse3(job, remainder);
#endif
    (void)set;
    encodeRemainderScalar(job, remainder);
}

}  // namespace zandi
