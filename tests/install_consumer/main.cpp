// SPDX-License-Identifier: Apache-2.0 OR MIT
// A C++ program built against an installed zandi: the encoder and decoder
// come from a factory function whose field is gone when they are used, the
// statuses compare through the library's one error category, and a word
// with too many erasures is uncorrectable rather than an error. Prints the
// version text on success; any other outcome exits nonzero.
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "zandi.hpp"

namespace {

std::pair<zandi::Encoder, zandi::Decoder> makeCoders() {
    const zandi::Field field(0x11D);
    const zandi::Code code{field, 204, 188, zandi::FirstRootExponent{0}};
    return {zandi::Encoder(code), zandi::Decoder(code)};
}

}  // namespace

int main() {
    if (std::string(zandiGetLibVersion()->versionText) != ZANDI_VERSION_TEXT) return 1;
    auto coders = makeCoders();
    std::vector<std::uint8_t> message(188, 0x42);
    const std::vector<std::uint8_t> codeword = coders.first.encode(message);
    std::vector<std::uint8_t> word = codeword;
    word[0] ^= 1;
    word[203] ^= 2;
    if (!coders.second.decode(word).corrected() || word != codeword) return 2;

    std::vector<std::int32_t> erasures;
    for (std::int32_t p = 0; p < 17; ++p) erasures.push_back(p);
    std::error_code ec;
    if (!coders.second.decode(word, erasures, ec).uncorrectable() || ec) return 3;

    const std::error_code failure = zandi::Status::decodeFailure;
    if (failure.category() != zandi::category() || failure != zandi::Status::decodeFailure) return 4;
    std::printf("zandi %s from C++: ok\n", ZANDI_VERSION_TEXT);
    return 0;
}
