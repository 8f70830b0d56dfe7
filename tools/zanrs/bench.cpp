#include "bench.hpp"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <random>
#include <vector>

#include "zandi.hpp"

namespace zanrs {
namespace {

using Clock = std::chrono::steady_clock;

void line(std::ostream& out, const char* what, double seconds, std::uint64_t bytes, std::uint64_t words) {
    char text[160];
    std::snprintf(text, sizeof text, "  %-34s %9.1f MB/s %10.0f ns/codeword\n", what,
                  static_cast<double>(bytes) / seconds / 1e6, seconds * 1e9 / static_cast<double>(words));
    out << text;
}

}  // namespace

void bench(const Parameters& p, std::uint64_t bytes, std::ostream& out) {
    const zandi::Field field(p.polynomial);
    const zandi::Code code(field, p.n, p.k, p.firstRoot);
    zandi::Encoder encoder(code);
    const std::size_t n = static_cast<std::size_t>(p.n);
    const std::size_t k = static_cast<std::size_t>(p.k);
    const std::size_t words = static_cast<std::size_t>((bytes + k - 1) / k);
    const int t = (p.n - p.k) / 2;

    std::mt19937 random(12345);
    std::vector<std::uint8_t> data(words * k);
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> codewords(words * n);

    char title[128];
    std::snprintf(title, sizeof title, "RS(%d,%d) over 0x%X, first root %u, %zu codewords:\n", p.n, p.k,
                  p.polynomial, p.firstRoot, words);
    out << title;
    Clock::time_point start = Clock::now();
    for (std::size_t w = 0; w < words; ++w)
        encoder.encode(zandi::span<const std::uint8_t>(&data[w * k], k), zandi::span<std::uint8_t>(&codewords[w * n], n));
    line(out, "encode", std::chrono::duration<double>(Clock::now() - start).count(), words * k, words);

    const int errorCounts[] = {0, t / 2, t};
    const zandi::Algorithm algorithms[] = {zandi::Algorithm::berlekampMassey, zandi::Algorithm::euclid};
    std::vector<std::uint8_t> received(codewords.size());
    for (const zandi::Algorithm algorithm : algorithms) {
        zandi::Decoder decoder(code, algorithm);
        for (const int errors : errorCounts) {
            received = codewords;
            for (std::size_t w = 0; w < words; ++w)
                for (int e = 0; e < errors; ++e)
                    received[w * n + (static_cast<std::size_t>(e) * n) / static_cast<std::size_t>(t > 0 ? t : 1)] ^=
                        static_cast<std::uint8_t>(1 + random() % 255);
            std::uint64_t failures = 0;
            start = Clock::now();
            for (std::size_t w = 0; w < words; ++w)
                if (decoder.decode(zandi::span<std::uint8_t>(&received[w * n], n)).uncorrectable()) ++failures;
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            char what[96];
            std::snprintf(what, sizeof what, "decode %s, %d errors%s",
                          algorithm == zandi::Algorithm::euclid ? "Euclid" : "Berlekamp-Massey", errors,
                          failures != 0 ? " (failures!)" : "");
            line(out, what, seconds, words * k, words);
        }
    }
}

}  // namespace zanrs
