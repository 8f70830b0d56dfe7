// SPDX-License-Identifier: Apache-2.0 OR MIT
// zandi's C++ interface at work: a shortened Reed-Solomon code protects a
// message, damaged symbols are found and repaired, a word beyond the
// code's reach is detected, and the generator polynomial is checked with
// polynomial arithmetic.
#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "zandi.hpp"

namespace {

void show(const char* what, const zandi::DecodeResult& result) {
    switch (result.status) {
    case zandi::DecodeStatus::clean: std::printf("%s: clean\n", what); return;
    case zandi::DecodeStatus::uncorrectable:
        std::printf("%s: uncorrectable, the word is left as received\n", what);
        return;
    case zandi::DecodeStatus::corrected: break;
    }
    std::printf("%s: corrected %d errors and %d erasures\n", what, result.errorCount(), result.erasureCount());
    for (const bool erasures : {false, true}) {
        if ((erasures ? result.erasureCount() : result.errorCount()) == 0) continue;
        std::printf("  %s (position ^ value):", erasures ? "erasures" : "errors");
        for (const zandi::Correction& c : result.corrections)
            if (c.erasure == erasures) std::printf(" %d^%02X", c.position, c.value);
        std::printf("\n");
    }
}

}  // namespace

int main() {
    try {
        // GF(256) from x^8 + x^4 + x^3 + x^2 + 1, and the RS(204,188) code of
        // digital video broadcasting: 16 parity bytes, first root alpha^0,
        // given as its exponent (libfec's fcr = 0); the element form is
        // Code{field, 204, 188, zandi::FirstRoot{1}}. The code, encoder and decoder share the
        // field's record, so they may outlive the `field` variable.
        const zandi::Field field(0x11D);
        const zandi::Code code{field, 204, 188, zandi::FirstRootExponent{0}};
        zandi::Encoder encoder(code);
        zandi::Decoder decoder(code);  // Berlekamp-Massey; Algorithm::euclid also works

        const std::string text = "Reed-Solomon codes correct up to (n-k)/2 damaged symbols per codeword.";
        std::vector<std::uint8_t> message(188, 0);
        std::copy(text.begin(), text.end(), message.begin());
        const std::vector<std::uint8_t> codeword = encoder.encode(message);

        // Eight damaged bytes: as many as 16 parity bytes can locate.
        std::vector<std::uint8_t> word = codeword;
        for (int p : {0, 9, 40, 77, 120, 150, 190, 203}) word[static_cast<std::size_t>(p)] ^= 0xA5;
        show("8 errors", decoder.decode(word));
        std::printf("  restored: %s\n", word == codeword ? "yes" : "no");

        // Known-bad positions (erasures) cost half as much: 10 erasures and
        // 3 errors fit in 16 parity bytes.
        const std::vector<std::int32_t> erased = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11};
        for (const std::int32_t p : erased) word[static_cast<std::size_t>(p)] = 0;
        for (int p : {100, 101, 102}) word[static_cast<std::size_t>(p)] ^= 0x3C;
        show("10 erasures + 3 errors", decoder.decode(word, erased));
        std::printf("  restored: %s\n", word == codeword ? "yes" : "no");

        // Nine errors are beyond the code: reported, nothing changed.
        for (int p = 0; p < 9; ++p) word[static_cast<std::size_t>(20 * p)] ^= 0x11;
        const std::vector<std::uint8_t> received = word;
        show("9 errors", decoder.decode(word));
        std::printf("  untouched: %s\n", word == received ? "yes" : "no");

        // A correction radius trades correction for detection: with at most
        // 2 errors corrected, a word with 3 is refused (the non-throwing
        // form reports argument errors in an error_code instead).
        word = codeword;
        for (int p : {30, 60, 90}) word[static_cast<std::size_t>(p)] ^= 0x01;
        std::error_code ec;
        const zandi::DecodeResult strict = decoder.decode(word, {}, 2, ec);
        show("3 errors, radius 2", strict);
        if (ec) std::printf("  error: %s\n", ec.message().c_str());

        // The generator is the product of (x + alpha^i), i = 0 .. 15; every
        // codeword, read as a polynomial (byte 0 the highest power), is a
        // multiple of it.
        zandi::Poly generator(field, {1});
        for (std::uint32_t i = 0; i < 16; ++i) generator *= zandi::Poly(field, {field.exp(i), 1});
        const std::vector<std::uint8_t> highFirst(codeword.rbegin(), codeword.rend());
        const zandi::Poly c(field, highFirst);
        std::printf("generator degree %d, roots alpha^0 .. alpha^15: %zu; codeword mod generator is %s\n",
                    generator.degree(), generator.roots().size(), (c % generator).isZero() ? "zero" : "not zero");
    } catch (const zandi::Error& e) {
        std::fprintf(stderr, "zandi: %s\n", e.what());
        return 1;
    }
    return 0;
}
