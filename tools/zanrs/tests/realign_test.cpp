// SPDX-License-Identifier: Apache-2.0 OR MIT
// Realignment of containers after insertions, deletions and moved stretches.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "checksum.hpp"
#include "unit_scan.hpp"

namespace zanrs {
namespace {

std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(size);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// Every window's CRC, rolled, against the CRC computed afresh at every
// offset; both the instruction and the table form.
TEST(WindowCrcs, MatchCrcAtEveryOffset) {
    std::mt19937 rng(7);
    std::vector<std::size_t> windows = {1, 2, 508, 4096, std::size_t{1} << 20};
    for (int i = 0; i < 6; ++i) windows.push_back(1 + rng() % 70000);
    for (const std::size_t window : windows) {
        // Few windows for the long one; enough for four chains and their
        // uneven parts for the others.
        const std::size_t count = window > 100000 ? 1001 : 3 * 1024 + 7;
        const std::vector<std::uint8_t> data = randomBytes(window + count - 1, static_cast<std::uint32_t>(window));
        const WindowCrc rolling(window);
        for (const bool portable : {false, true}) {
            std::vector<std::uint32_t> out(count + 1, 0xDEADBEEFu);
            rolling.run(data.data(), data.size(), out.data(), portable);
            for (std::size_t at = 0; at < count; ++at)
                ASSERT_EQ(out[at], crc32c(0, data.data() + at, window))
                    << "window " << window << " offset " << at << " portable " << portable;
            EXPECT_EQ(out[count], 0xDEADBEEFu) << "wrote past the last window";
        }
    }
}

TEST(WindowCrcs, ShortInputsAndTheFreeFunction) {
    const std::vector<std::uint8_t> data = randomBytes(600, 3);
    std::uint32_t sentinel = 0x12345678u;
    windowCrcs(data.data(), 507, 508, &sentinel);  // shorter than the window: nothing
    EXPECT_EQ(sentinel, 0x12345678u);
    for (const std::size_t size : {std::size_t{508}, std::size_t{509}, std::size_t{600}}) {
        std::vector<std::uint32_t> out(size - 508 + 1);
        windowCrcs(data.data(), size, 508, out.data());
        for (std::size_t at = 0; at < out.size(); ++at) EXPECT_EQ(out[at], crc32c(0, data.data() + at, 508));
    }
}

// The definition, on random starting values, data and lengths, including
// lengths whose shift spans the high powers of x.
TEST(Crc32cShift, MatchesTheDefinition) {
    std::mt19937 rng(11);
    const std::vector<std::uint8_t> data = randomBytes(70000, 5);
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t length = trial < 4 ? static_cast<std::size_t>(trial) : rng() % data.size();
        const std::uint32_t crc = static_cast<std::uint32_t>(rng());
        ASSERT_EQ(crc32c(crc, data.data(), length), crc32c(0, data.data(), length) ^ crc32cShift(crc, length))
            << "length " << length;
    }
    // Linear in the starting value, and shifts compose.
    for (int trial = 0; trial < 50; ++trial) {
        const std::uint32_t a = static_cast<std::uint32_t>(rng()), b = static_cast<std::uint32_t>(rng());
        const std::uint64_t m = (std::uint64_t{rng()} << 32) | rng(), n = rng();
        EXPECT_EQ(crc32cShift(a ^ b, m), crc32cShift(a, m) ^ crc32cShift(b, m));
        EXPECT_EQ(crc32cShift(crc32cShift(a, m), n), crc32cShift(a, m + n));
    }
    EXPECT_EQ(crc32cShift(0x9E3779B9u, 0), 0x9E3779B9u);
}

// A block whose check binds a prefix is recognised at its offset by one
// comparison with the window's CRC.
TEST(Crc32cShift, RecognisesABlockByItsCheck) {
    std::vector<std::uint8_t> file = randomBytes(20000, 9);
    const std::uint8_t prefix[] = {'k', 'e', 'y', 7};
    const std::size_t length = 4096, at = 5555;
    const std::uint32_t check = crc32c(crc32c(0, prefix, sizeof prefix), file.data() + at, length);
    const std::uint32_t expected = crc32cShift(crc32c(0, prefix, sizeof prefix), length);
    std::vector<std::uint32_t> windows(file.size() - length + 1);
    windowCrcs(file.data(), file.size(), length, windows.data());
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < windows.size(); ++i)
        if ((check ^ windows[i]) == expected) found.push_back(i);
    EXPECT_EQ(found, std::vector<std::size_t>{at});
}

}  // namespace
}  // namespace zanrs
