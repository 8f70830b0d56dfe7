// SPDX-License-Identifier: Apache-2.0 OR MIT
// A fixed workload for counting instructions per call under an emulator:
// encodes or decodes one word of RS(n, k) over 0x11D (first root 1)
// `repeats` times through the public interface. Two runs with different
// repeat counts differ only by the calls themselves (and one 255-byte copy
// per decode, which restores the received word), so their difference
// divided by the difference of the counts is the cost of one call.
//   kernel_workload SET encode N K REPEATS
//   kernel_workload SET bm|ee N K ERRORS ERASURES REPEATS
// SET names the kernel set the contexts must have chosen (run it with
// ZANDI_KERNELS set to cap the choice), so that a count never belongs to
// another set than the one it is reported for. Exits non-zero when the
// set differs or a decode does not give the sent codeword back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernels/kernel_set.hpp"
#include "rs/decoder_context.hpp"
#include "rs/encoder.hpp"
#include "zandi.h"

namespace {

uint32_t state = 0x2545F491u;

uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

int usage() {
    std::fprintf(stderr, "usage: kernel_workload SET encode N K REPEATS | SET bm|ee N K ERRORS ERASURES REPEATS\n");
    return 2;
}

bool ranWith(zandi::KernelSet want, zandi::KernelSet set, const char* what) {
    if (set == want) return true;
    std::fprintf(stderr, "kernel_workload: the %s chose %s, not %s\n", what, zandi::kernelSetName(set),
                 zandi::kernelSetName(want));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    zandi::KernelSet want;
    if (argc < 2 || !zandi::kernelSetFromName(argv[1], &want)) return usage();
    --argc;
    ++argv;
    static const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};  // x^8 + x^4 + x^3 + x^2 + 1
    alignas(16) static uint8_t fieldBytes[540], encoderBytes[512], decoderBytes[4096], work[4096];
    uint8_t message[255], codeword[255], received[255], word[255];
    int32_t erasures[255];
    const bool encode = argc == 5 && std::strcmp(argv[1], "encode") == 0;
    const bool bm = argc == 7 && std::strcmp(argv[1], "bm") == 0;
    const bool ee = argc == 7 && std::strcmp(argv[1], "ee") == 0;
    if (!encode && !bm && !ee) return usage();
    const int32_t n = std::atoi(argv[2]), k = std::atoi(argv[3]);
    const int32_t errors = encode ? 0 : std::atoi(argv[4]), erasureCount = encode ? 0 : std::atoi(argv[5]);
    const long repeats = std::atol(argv[encode ? 4 : 6]);
    if (n != 255 || k < 1 || k >= n || errors < 0 || erasureCount < 0 || errors + erasureCount > n) return usage();

    auto* field = reinterpret_cast<GFContext_8u*>(fieldBytes);
    auto* encoder = reinterpret_cast<RSEncodeContext_8u*>(encoderBytes);
    auto* decoder = reinterpret_cast<RSDecodeContext_8u*>(decoderBytes);
    if (zansGFInit_8u(8, poly, field) != StatusOk) return 3;
    if (zansRSEncodeInit_8u(n, k, field, 1, encoder) != StatusOk) return 3;
    if (encode && !ranWith(want, zandi::encoderKernelSet(encoder), "encoder")) return 1;
    for (int32_t i = 0; i < k; ++i) message[i] = static_cast<uint8_t>(next());
    if (zansRSEncode_8u(message, codeword, encoder, work) != StatusOk) return 3;
    if (encode) {
        for (long r = 0; r < repeats; ++r) zansRSEncode_8u(message, word, encoder, work);
        return 0;
    }

    // Errors and erasures at distinct positions, chosen by a fixed
    // generator: the first `errors` of a shuffle take nonzero error values,
    // the next `erasureCount` are listed (and changed too).
    int32_t order[255];
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    for (int32_t i = n - 1; i > 0; --i) {
        const auto j = static_cast<int32_t>(next() % static_cast<uint32_t>(i + 1));
        const int32_t t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    std::memcpy(received, codeword, sizeof received);
    for (int32_t i = 0; i < errors + erasureCount; ++i) {
        received[order[i]] ^= static_cast<uint8_t>(1 + next() % 255);
        if (i >= errors) erasures[i - errors] = order[i];
    }
    if (zansRSDecodeInit_8u(n, k, field, 1, decoder) != StatusOk) return 3;
    if (!ranWith(want, zandi::decoderKernelSet(decoder), "decoder")) return 1;
    const int32_t* list = erasureCount > 0 ? erasures : nullptr;
    for (long r = 0; r < repeats; ++r) {
        std::memcpy(word, received, sizeof word);
        const Status s = bm ? zansRSDecodeBM_8u(list, erasureCount, word, decoder, work)
                            : zansRSDecodeEE_8u(list, erasureCount, word, decoder, work);
        if (r == 0 && (s != StatusOk || std::memcmp(word, codeword, static_cast<size_t>(n)) != 0)) {
            std::fprintf(stderr, "kernel_workload: the decode did not give the codeword back (status %d)\n",
                         static_cast<int>(s));
            return 1;
        }
    }
    return 0;
}
