// SPDX-License-Identifier: Apache-2.0 OR MIT
// zandi's standard codes at work: the Reed–Solomon code of CCSDS space
// telemetry — RS(255,223) over x^8 + x^7 + x^2 + x + 1, roots
// beta^112 .. beta^143 with beta = alpha^11, symbols in the dual basis —
// interleaved to depth 4. A burst and scattered errors are repaired, a
// frame with erased symbols is restored, damage beyond the code's reach is
// reported, and a root step that gives no code is refused.
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "zandi_codes.hpp"

namespace {

void show(const char* what, const std::vector<zandi::DecodeResult>& results) {
    std::printf("%s:", what);
    for (const zandi::DecodeResult& r : results) {
        if (r.uncorrectable())
            std::printf(" uncorrectable");
        else
            std::printf(" %d+%d", r.errorCount(), r.erasureCount());
    }
    std::printf("  (errors+erasures per codeword)\n");
}

}  // namespace

int main() {
    try {
        zandi::StandardCodec ccsds(zandi::codes::ccsds());
        const int depth = 4;
        std::vector<std::uint8_t> message(223 * depth);
        for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 1);

        // The frame: the message unchanged, then 4 x 32 parity symbols.
        std::vector<std::uint8_t> frame(255 * depth);
        ccsds.encodeInterleaved(message, depth, frame);
        const std::vector<std::uint8_t> sent = frame;

        // A burst of 60 symbols costs each codeword 15; three single errors
        // elsewhere bring three codewords to 16, the most each corrects.
        for (std::size_t i = 400; i < 460; ++i) frame[i] ^= 0xA5;
        for (const std::size_t i : {8u, 101u, 1002u}) frame[i] ^= 0x3C;
        show("burst of 60 + 3 errors", ccsds.decodeInterleaved(frame, depth));
        std::printf("restored: %s\n", frame == sent ? "yes" : "no");

        // Symbols known to be lost are erasures: 128 in a row, 32 per codeword.
        std::vector<std::int32_t> erased;
        for (std::int32_t p = 600; p < 728; ++p) {
            erased.push_back(p);
            frame[static_cast<std::size_t>(p)] = 0;
        }
        show("128 erasures", ccsds.decodeInterleaved(frame, depth, erased));
        std::printf("restored: %s\n", frame == sent ? "yes" : "no");

        // 17 errors in every codeword: detected, the frame left as received.
        for (std::size_t i = 0; i < 68; ++i) frame[i * 13] ^= 0x81;
        const std::vector<std::uint8_t> received = frame;
        show("68 scattered errors", ccsds.decodeInterleaved(frame, depth));
        std::printf("untouched: %s\n", frame == received ? "yes" : "no");

        // A code stated by its parameters, each named (C++20 would say
        // CodeSpec{.polynomial = 0x11D, .n = 255, .k = 223, .rootStep = 3});
        // a root step of 3 shares a factor with 255 and gives no code.
        zandi::CodeSpec stepThree;
        stepThree.polynomial = 0x11D;
        stepThree.n = 255;
        stepThree.k = 223;
        stepThree.rootStep = 3;
        std::error_code ec;
        std::string why;
        zandi::StandardCodec::create(stepThree, ec, &why);
        std::printf("root step 3 over 0x11D: %s\n  why: %s\n", ec.message().c_str(), why.c_str());
        try {
            zandi::StandardCodec refused(stepThree);
        } catch (const zandi::Error& e) {
            std::printf("  %s\n", e.what());
        }
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
