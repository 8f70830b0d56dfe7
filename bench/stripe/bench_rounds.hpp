// SPDX-License-Identifier: Apache-2.0 OR MIT
// What the two stripe benches share: shards laid out apart in one buffer, and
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

// How the shards of one measurement sit in their buffer.
//   Spread (the default): every shard on a 64-byte boundary, at a stride of
//     an odd number of 64-byte lines. Column c of every shard falls in a
//     different set of each cache whose set count is a power of two (L1,
//     L2), whatever the allocator would have done; some inputs then share
//     their address bits 0-11 with an output a few lines ahead, which
//     costs a kernel whose loads follow its stores closely.
//   Paged: every shard at the start of a 4 KiB page, at a stride of an odd
//     number of pages (what separate large allocations get from mmap, but
//     never a multiple of 8 KiB). No input shares bits 0-11 with an output
//     at another offset, but column c of every shard is in one L1 set.
// Strides of a multiple of 8 KiB make all the shards collide in the
// second-level cache's sets and halve the speed of every implementation
// that reads many of them at once; neither layout has them.
//   Alone: every shard an allocation of its own (64-byte aligned), as a
//     caller holding separate buffers has them. For shards far past the
//     caches this was the fastest layout for every implementation: 1 GiB
//     as 223 shards of 4.6 MiB encoded about twice as fast as the same
//     shards carved from one buffer in either layout above, though the
//     addresses within the pages are those of Paged (an effect of how
//     the memory behind one large allocation is laid out, not of the
//     addresses the code sees).
enum class Layout { Spread, Paged, Alone };

inline Layout& layout() {
    static Layout l = Layout::Spread;
    return l;
}

// `count` shards of `len` bytes, zeroed, laid out as layout() says.
struct Shards {
    std::vector<uint8_t*> ptr;
    size_t stride = 0;
    Shards(int count, size_t len) {
        if (layout() == Layout::Alone) {
            const size_t bytes = len < 64 ? 64 : (len + 63) / 64 * 64;
            for (int i = 0; i < count; ++i) {
                auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
                if (!p) std::abort();
                std::memset(p, 0, bytes);
                ptr.push_back(p);
            }
            return;
        }
        if (layout() == Layout::Paged)
            stride = (((len + 4095) / 4096) | 1) * 4096;
        else
            stride = (((len + 63) / 64) | 1) * 64;
        const size_t bytes = (stride * size_t(count > 0 ? count : 1) + 4095) / 4096 * 4096;
        base_ = static_cast<uint8_t*>(std::aligned_alloc(4096, bytes));
        if (!base_) std::abort();
        std::memset(base_, 0, bytes);
        for (int i = 0; i < count; ++i) ptr.push_back(base_ + size_t(i) * stride);
    }
    // Pointers to shards first .. first + n - 1.
    std::vector<uint8_t*> slice(int first, int n) const {
        return std::vector<uint8_t*>(ptr.begin() + first, ptr.begin() + first + n);
    }
    Shards(const Shards&) = delete;
    Shards& operator=(const Shards&) = delete;
    ~Shards() {
        if (layout() == Layout::Alone)
            for (uint8_t* p : ptr) std::free(p);
        std::free(base_);
    }

private:
    uint8_t* base_ = nullptr;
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
