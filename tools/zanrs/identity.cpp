// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "identity.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>

#include "checksum.hpp"

namespace zanrs {

// Makes, reads and prints the identity of a file. A new one is the leading part of a BLAKE2b
// digest over a 64-byte seed: 32 bytes from the random device, then 32 from two clocks, a
// process-wide atomic counter and a stack address. The text form has two digits per byte, high
// half first; it is printed in lower case and read in either case.
Identity newIdentity() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint8_t seed[64] = {};
    std::size_t at = 0;
    auto add = [&](std::uint64_t v) {
        std::memcpy(seed + at, &v, sizeof v);
        at += sizeof v;
    };
    try {
        std::random_device device;
        for (int i = 0; i < 4; ++i)
            add(static_cast<std::uint64_t>(device()) << 32 ^ static_cast<std::uint64_t>(device()));
    } catch (...) {
        // No random device: the time, the counter and the address below
        // still differ from run to run.
    }
    // The position is set, not carried on, so the four values below fill bytes 32 to 63 even when
    // the device threw partway.
    at = 32;
    add(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    add(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    add(counter.fetch_add(1));
    add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&at)));
    const Digest d = blake2b256(seed, sizeof seed);
    Identity id;
    std::memcpy(id.data(), d.data(), id.size());
    return id;
}

std::optional<Identity> parseIdentity(const std::string& text) {
    if (text.size() != 32) return std::nullopt;
    Identity id{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        unsigned v;
        if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // The first digit of a pair moves up when the second arrives: "a7" gives 0x0a, then 0xa7.
        id[i / 2] = static_cast<std::uint8_t>(id[i / 2] << 4 | v);
    }
    return id;
}

std::string hexIdentity(const Identity& identity) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t b : identity) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace zanrs
