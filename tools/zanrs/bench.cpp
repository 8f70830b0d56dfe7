// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "bench.hpp"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <random>
#include <vector>

#include "codeword_codec.hpp"

namespace zanrs {
namespace {

using Clock = std::chrono::steady_clock;

void line(std::ostream& out, const char* what, double seconds, std::uint64_t bytes, std::uint64_t words) {
    char text[160];
    std::snprintf(text, sizeof text, "  %-24s %9.1f MB/s %10.0f ns/codeword\n", what,
                  static_cast<double>(bytes) / seconds / 1e6, seconds * 1e9 / static_cast<double>(words));
    out << text;
}

}  // namespace

void bench(const CodeSpec& code, std::uint64_t bytes, std::ostream& out) {
    const std::unique_ptr<CodewordCodec> codec = makeCodec(code);
    const std::size_t n = static_cast<std::size_t>(code.n);
    const std::size_t k = static_cast<std::size_t>(code.k);
    const std::uint64_t words = (bytes + k - 1) / k;
    const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(words, (16u << 20) / n + 1));
    const int t = code.parity() / 2;

    std::mt19937 random(12345);
    std::vector<std::uint8_t> data(held * k);
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> codewords(held * n);

    char title[128];
    std::snprintf(title, sizeof title, "RS(%d,%d) over 0x%X, first root alpha^%d, %llu codewords:\n", code.n, code.k,
                  code.polynomial, code.firstRootExponent, static_cast<unsigned long long>(words));
    out << title << std::flush;
    Clock::time_point start = Clock::now();
    for (std::uint64_t w = 0; w < words; ++w) {
        const std::size_t i = static_cast<std::size_t>(w % held);
        codec->encode(zandi::span<const std::uint8_t>(&data[i * k], k), zandi::span<std::uint8_t>(&codewords[i * n], n));
    }
    line(out, "encode", std::chrono::duration<double>(Clock::now() - start).count(), words * k, words);

    std::vector<std::uint8_t> received(n);
    for (const int errors : {0, t / 2, t}) {
        std::uint64_t failures = 0;
        double seconds = 0;
        for (std::uint64_t w = 0; w < words; ++w) {
            const std::size_t i = static_cast<std::size_t>(w % held);
            std::copy(&codewords[i * n], &codewords[i * n] + n, received.begin());
            for (int e = 0; e < errors; ++e)
                received[(static_cast<std::size_t>(e) * n) / static_cast<std::size_t>(t)] ^=
                    static_cast<std::uint8_t>(1 + random() % 255);
            const Clock::time_point begin = Clock::now();
            if (codec->decode(received, {}, -1).uncorrectable()) ++failures;
            seconds += std::chrono::duration<double>(Clock::now() - begin).count();
        }
        char what[96];
        std::snprintf(what, sizeof what, "decode, %d errors%s", errors, failures != 0 ? " (failures!)" : "");
        line(out, what, seconds, words * k, words);
    }
}

}  // namespace zanrs
