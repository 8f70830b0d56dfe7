// SPDX-License-Identifier: Apache-2.0 OR MIT
// What the two stripe benches share: shards on 64-byte boundaries, and
// interleaved timing rounds (every implementation once per round, three
// rounds, the median printed) in MB/s of data.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// `count` shards of `len` bytes, each from a 64-byte boundary, zeroed.
struct Shards {
    std::vector<uint8_t*> ptr;
    Shards(int count, size_t len) {
        for (int i = 0; i < count; ++i) {
            void* p = std::aligned_alloc(64, (len + 63) / 64 * 64 + 64);
            if (!p) std::abort();
            std::memset(p, 0, len);
            ptr.push_back(static_cast<uint8_t*>(p));
        }
    }
    Shards(const Shards&) = delete;
    Shards& operator=(const Shards&) = delete;
    ~Shards() {
        for (uint8_t* p : ptr) std::free(p);
    }
};

// Seconds per call of f, over calls for at least `budget` seconds after a
// warming one.
inline double seconds(const std::function<void()>& f, double budget) {
    using clock = std::chrono::steady_clock;
    f();
    int reps = 0;
    const auto t0 = clock::now();
    double el = 0;
    do {
        f();
        ++reps;
        el = std::chrono::duration<double>(clock::now() - t0).count();
    } while (el < budget);
    return el / reps;
}

struct Impl {
    std::string name;
    std::function<void()> run;
    std::vector<double> mbs;
};

// Three interleaved rounds over impls, `bytes` of data per call; prints
// "<op> <k>+<m> <len> <name> <median MB/s>" for each.
inline void report(const char* op, int k, int m, size_t len, std::vector<Impl>& impls, double bytes,
                   double budget) {
    for (int round = 0; round < 3; ++round)
        for (Impl& i : impls) i.mbs.push_back(bytes / seconds(i.run, budget) / 1e6);
    for (Impl& i : impls) {
        std::sort(i.mbs.begin(), i.mbs.end());
        std::printf("%s %d+%d %zu %s %.0f\n", op, k, m, len, i.name.c_str(), i.mbs[1]);
    }
    std::fflush(stdout);
}

}  // namespace bench
