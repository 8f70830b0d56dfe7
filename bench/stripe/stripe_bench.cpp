// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe kernels beside ISA-L (and libfec) on the same bytes, one core.
// Built twice: against Debian's ISA-L 2.30 (with libfec) and against ISA-L
// 2.32 built from source; the two cannot be linked into one program.
//
// Every shape is a systematic Reed-Solomon code over the field 0x11d (the
// field ISA-L and libfec use), first root alpha^1: its parity matrix is
// made column by column from a shift-register encoder, and fed to ISA-L and
// to every zandi set; the parity of all of them (and libfec's, column by
// column) must agree bit for bit before anything is timed. Timings are
// interleaved (every implementation once per round, three rounds) and the
// median is printed, in MB/s of data (k x shard bytes per pass).
//
// Output: one line per measurement,
//   <op> <k>+<m> <shard bytes> <implementation> <MB/s>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_rounds.hpp"
#include "kernels/generic/stripe_kernels.hpp"
#include "zancore.h"

extern "C" {
#include <isa-l/erasure_code.h>
#if ZANDI_BENCH_ISAL_GFNI
void ec_init_tables_base(int k, int rows, unsigned char* a, unsigned char* gftbls);
#endif
#if ZANDI_BENCH_LIBFEC
#include <fec.h>
#endif
}

namespace {

using zandi::KernelSet;

struct Field {
    uint8_t exp[255], log[256];
    Field() {
        unsigned x = 1;
        for (unsigned i = 0; i < 255; ++i) {
            exp[i] = uint8_t(x);
            log[x] = uint8_t(i);
            x <<= 1;
            if (x & 0x100) x ^= 0x11d;
        }
    }
    uint8_t mul(uint8_t a, uint8_t b) const {
        return (a && b) ? exp[(log[a] + log[b]) % 255] : 0;
    }
};
const Field gf;

// The m x k parity matrix of the RS code with generator prod (x - alpha^i),
// i = 1..m: column j is the parity of the j-th unit message, in the order
// of libfec's parity bytes.
std::vector<uint8_t> parityMatrix(int k, int m) {
    std::vector<uint8_t> g(size_t(m) + 1, 0);  // g[t] = coefficient of x^t
    g[0] = 1;
    for (int i = 1; i <= m; ++i) {
        const uint8_t root = gf.exp[i % 255];
        for (int t = i; t >= 1; --t) g[t] = uint8_t(g[t - 1] ^ gf.mul(g[t], root));
        g[0] = gf.mul(g[0], root);
    }
    std::vector<uint8_t> a(size_t(m) * k);
    for (int j = 0; j < k; ++j) {
        std::vector<uint8_t> bb(m, 0);
        for (int s = 0; s < k; ++s) {
            const uint8_t fb = uint8_t((s == j ? 1 : 0) ^ bb[0]);
            for (int i = 0; i + 1 < m; ++i) bb[i] = uint8_t(bb[i + 1] ^ gf.mul(fb, g[m - 1 - i]));
            bb[m - 1] = gf.mul(fb, g[0]);
        }
        for (int r = 0; r < m; ++r) a[size_t(r) * k + j] = bb[r];
    }
    return a;
}

using bench::Impl;
using bench::report;
using Buffers = bench::Shards;

const char* setName(KernelSet s) {
    static const char* names[] = {"scalar", "ssse3", "avx2", "gfni", "avx512", "neon"};
    return names[static_cast<unsigned>(s)];
}

std::vector<KernelSet> executableSets() {
    const uint32_t cpu = zanGetEnabledCpuFeatures();
    std::vector<KernelSet> sets{KernelSet::Scalar};
    if (cpu & ZanCpuSSSE3) sets.push_back(KernelSet::Ssse3);
    if (cpu & ZanCpuAVX2) sets.push_back(KernelSet::Avx2);
    if ((cpu & ZanCpuAVX2) && (cpu & ZanCpuGFNI)) sets.push_back(KernelSet::Gfni);
    if ((cpu & ZanCpuAVX512) && (cpu & ZanCpuGFNI)) sets.push_back(KernelSet::Avx512);
    for (KernelSet s : sets)
        if (zandi::stripeBuiltSet(s) != s) {
            std::fprintf(stderr, "set %s is not built\n", setName(s));
            std::exit(1);
        }
    return sets;
}

// ISA-L's kernels return with the upper halves of the vector registers
// in use; legacy SSE code after them (the scalar and SSSE3 sets) then runs
// several times slower on this processor. Clear that state first, as any
// code calling into both would.
void cleanUpperState() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = (zanGetEnabledCpuFeatures() & ZanCpuAVX) != 0;
    if (avx) __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

// Reads every shard of `in` and writes every shard of `out`, 256 bytes of
// each in turn as the encode's steps do: its traffic and order without its
// arithmetic. Shards past the last-level cache are written with
// non-temporal 32-byte stores, as the encode writes them; shorter ones with
// cached stores. Reading one shard after another, or 64 bytes of each,
// with 16-byte operations ran 35-40% slower than the encode itself.
template <bool kStream>
__attribute__((target("avx2"))) void memoryFloorAs(const std::vector<uint8_t*>& in, const std::vector<uint8_t*>& out,
                                                   size_t len) {
    constexpr size_t kStep = 256;
    __m256i fold[kStep / 32] = {};
    for (size_t i = 0; i + kStep <= len; i += kStep) {
        for (const uint8_t* d : in) {
            const auto* v = reinterpret_cast<const __m256i*>(d + i);
            for (size_t j = 0; j < kStep / 32; ++j) fold[j] = _mm256_xor_si256(fold[j], _mm256_loadu_si256(v + j));
        }
        for (uint8_t* p : out)
            for (size_t j = 0; j < kStep / 32; ++j) {
                auto* q = reinterpret_cast<__m256i*>(p + i) + j;
                if constexpr (kStream)
                    _mm256_stream_si256(q, fold[j]);
                else
                    _mm256_storeu_si256(q, fold[j]);
            }
    }
    if constexpr (kStream) _mm_sfence();
}

void memoryFloor(const std::vector<uint8_t*>& in, const std::vector<uint8_t*>& out, size_t len) {
    if ((in.size() + out.size()) * len >= (size_t(32) << 20))
        memoryFloorAs<true>(in, out, len);
    else
        memoryFloorAs<false>(in, out, len);
}

[[noreturn]] void mismatch(const char* who, int k, int m, size_t len) {
    std::fprintf(stderr, "%s differs from ISA-L on %d+%d, %zu bytes\n", who, k, m, len);
    std::exit(1);
}

struct Options {
    bool scalar = true, large = false, verify = true, floor = false;
    double budget = 0.03;
    std::vector<KernelSet> only;
};

void benchShape(int k, int m, size_t len, const Options& opt) {
    const std::vector<uint8_t> a = parityMatrix(k, m);
    std::vector<KernelSet> sets = opt.only.empty() ? executableSets() : opt.only;
    if (!opt.scalar) std::erase(sets, KernelSet::Scalar);
    // Data and every implementation's own parity shards in one buffer,
    // apart (bench::Shards): ISA-L's two, then one set of m per zandi set.
    // Shared outputs would favour whoever writes them the same way as the
    // one before: non-temporal stores into lines another implementation
    // has just written through the caches ran at half speed.
    const int writers = 2 + int(sets.size());
    Buffers shards(k + m * writers, len);
    std::vector<uint8_t*> data = shards.slice(0, k);
    std::vector<std::vector<uint8_t*>> outs;
    for (int w = 0; w < writers; ++w) outs.push_back(shards.slice(k + m * w, m));
    std::vector<uint8_t*>& out = outs[0];
    std::mt19937_64 rng(uint64_t(k) * 1000 + uint64_t(m));
    for (uint8_t* d : data)
        for (size_t i = 0; i < len; i += 8) {
            const uint64_t v = rng();
            std::memcpy(d + i, &v, std::min<size_t>(8, len - i));
        }
    std::vector<uint8_t> gftbls(32 * size_t(k) * m), basetbls(gftbls.size());
    std::vector<uint8_t> acopy = a;
    ec_init_tables(k, m, acopy.data(), gftbls.data());
#if ZANDI_BENCH_ISAL_GFNI
    ec_init_tables_base(k, m, acopy.data(), basetbls.data());
#else
    basetbls = gftbls;
#endif
    const int ilen = int(len);
    std::vector<Impl> impls;
    impls.push_back({ZANDI_BENCH_ISAL_NAME, [&] { ec_encode_data(ilen, k, m, gftbls.data(), data.data(), out.data()); }, {}});
    impls.push_back({ZANDI_BENCH_ISAL_NAME "-avx2", [&] { ec_encode_data_avx2(ilen, k, m, basetbls.data(), data.data(), outs[1].data()); }, {}});
    impls[0].run();
    const auto differs = [&](const std::vector<uint8_t*>& mine) {
        for (int r = 0; r < m; ++r)
            if (std::memcmp(mine[r], out[r], len) != 0) return true;
        return false;
    };

    std::vector<std::vector<uint8_t>> tables;
    for (size_t i = 0; i < sets.size(); ++i) {
        const KernelSet s = sets[i];
        tables.emplace_back(a.size() * zandi::kStripeTableBytes);
        uint8_t* t = tables.back().data();
        uint8_t* const* mine = outs[2 + i].data();
        zandi::stripePrepare(s, gf.exp, gf.log, a.data(), m, k, t);
        for (uint8_t* p : outs[2 + i]) std::memset(p, 0x5a, len);
        zandi::stripeMulMatrix(s, t, m, k, data.data(), outs[2 + i].data(), len, false);
        if (differs(outs[2 + i])) mismatch(setName(s), k, m, len);
        impls.push_back({std::string("zandi-") + setName(s), [&, s, t, mine] {
                             cleanUpperState();
                             zandi::stripeMulMatrix(s, t, m, k, data.data(), mine, len, false);
                         }, {}});
    }
    // Shards far past the caches (or with --floor, any): the floor of the
    // same traffic (memoryFloor), so that the encode's speed can be set
    // against it.
    if ((opt.large && len >= (size_t(64) << 20)) || opt.floor) {
        impls.push_back({"memory-floor", [&] { memoryFloor(data, outs.back(), len); }, {}});
    }
    // The AVX2 kernels of ISA-L, checked like the others.
    for (uint8_t* p : outs[1]) std::memset(p, 0x5a, len);
    ec_encode_data_avx2(ilen, k, m, basetbls.data(), data.data(), outs[1].data());
    if (differs(outs[1])) mismatch("ISA-L avx2", k, m, len);
    report("encode", k, m, len, impls, double(k) * double(len), opt.budget);

    if (!opt.verify || k + m != 255) return;
    // Verify, two ways: parity ^ A * data zero everywhere (the against
    // form), and [A | I] times all 255 shards zero everywhere.
    std::vector<uint8_t> h(size_t(m) * 255, 0);
    for (int r = 0; r < m; ++r) {
        for (int j = 0; j < k; ++j) h[size_t(r) * 255 + j] = a[size_t(r) * k + j];
        h[size_t(r) * 255 + k + r] = 1;
    }
    std::vector<const uint8_t*> all(data.begin(), data.end());
    all.insert(all.end(), out.begin(), out.end());
    std::vector<const uint8_t*> dataIn(data.begin(), data.end()), parityIn(out.begin(), out.end());
    std::vector<Impl> v;
    v.push_back(impls[0]);
    v[0].mbs.clear();
    v[0].name = std::string(ZANDI_BENCH_ISAL_NAME) + "-encode";
    std::vector<uint8_t> ht(h.size() * zandi::kStripeTableBytes), at(a.size() * zandi::kStripeTableBytes);
    for (KernelSet s : sets) {
        if (s == KernelSet::Scalar) continue;
        zandi::stripePrepare(s, gf.exp, gf.log, h.data(), m, 255, ht.data());
        zandi::stripePrepare(s, gf.exp, gf.log, a.data(), m, k, at.data());
        if (zandi::stripeFirstNonzeroBlock(s, ht.data(), m, 255, all.data(), nullptr, len, 0) != len ||
            zandi::stripeFirstNonzeroBlock(s, at.data(), m, k, dataIn.data(), parityIn.data(), len, 0) != len)
            mismatch("verify", k, m, len);
    }
    const KernelSet best = sets.back();
    zandi::stripePrepare(best, gf.exp, gf.log, h.data(), m, 255, ht.data());
    zandi::stripePrepare(best, gf.exp, gf.log, a.data(), m, k, at.data());
    v.push_back({std::string("zandi-") + setName(best) + "-verify", [&, best] {
                     cleanUpperState();
                     if (zandi::stripeFirstNonzeroBlock(best, at.data(), m, k, dataIn.data(), parityIn.data(), len, 0) != len)
                         std::abort();
                 }, {}});
    v.push_back({std::string("zandi-") + setName(best) + "-verify-full", [&, best] {
                     cleanUpperState();
                     if (zandi::stripeFirstNonzeroBlock(best, ht.data(), m, 255, all.data(), nullptr, len, 0) != len)
                         std::abort();
                 }, {}});
    report("verify", k, m, len, v, double(k) * double(len), opt.budget);
}

#if ZANDI_BENCH_LIBFEC
// libfec's single-codeword encoder over the same columns (each column
// gathered once, outside the timing, into the message layout libfec
// takes), beside the scalar set; their parity is compared column by column.
void benchLibfec(int k, int m, size_t len, double budget) {
    const std::vector<uint8_t> a = parityMatrix(k, m);
    Buffers shards(k + m, len);
    std::vector<uint8_t*> data = shards.slice(0, k), out = shards.slice(k, m);
    std::mt19937_64 rng(7);
    for (uint8_t* d : data)
        for (size_t i = 0; i < len; ++i) d[i] = uint8_t(rng());
    std::vector<uint8_t> msgs(size_t(k) * len), par(size_t(m) * len);
    for (size_t c = 0; c < len; ++c)
        for (int j = 0; j < k; ++j) msgs[c * k + j] = data[j][c];
    void* rs = init_rs_char(8, 0x11d, 1, 1, m, 255 - k - m);
    std::vector<uint8_t> t(a.size() * zandi::kStripeTableBytes);
    zandi::stripePrepare(KernelSet::Scalar, gf.exp, gf.log, a.data(), m, k, t.data());
    std::vector<Impl> impls;
    impls.push_back({"libfec", [&] {
                         for (size_t c = 0; c < len; ++c) encode_rs_char(rs, &msgs[c * k], &par[c * m]);
                     }, {}});
    impls.push_back({"zandi-scalar", [&] {
                         cleanUpperState();
                         zandi::stripeMulMatrix(KernelSet::Scalar, t.data(), m, k, data.data(), out.data(), len, false);
                     }, {}});
    impls[0].run();
    impls[1].run();
    for (size_t c = 0; c < len; ++c)
        for (int r = 0; r < m; ++r)
            if (par[c * m + r] != out[r][c]) mismatch("libfec", k, m, len);
    report("encode", k, m, len, impls, double(k) * double(len), budget);
    free_rs_char(rs);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    bool quick = false, fec = true, largeOnly = false;
    std::string onlyShape;
    size_t onlySize = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--quick") quick = true;
        else if (s == "--large") opt.large = true;
        else if (s == "--floor") opt.floor = true;
        else if (s == "--paged") bench::layout() = bench::Layout::Paged;
        else if (s == "--alone") bench::layout() = bench::Layout::Alone;
        else if (s == "--large-only") opt.large = largeOnly = true;
        else if (s == "--no-libfec") fec = false;
        else if (s == "--shape" && i + 1 < argc) onlyShape = argv[++i];
        else if (s == "--size" && i + 1 < argc) onlySize = std::strtoull(argv[++i], nullptr, 10);
        else if (s == "--set" && i + 1 < argc) {
            const std::string want = argv[++i];
            for (KernelSet k : executableSets())
                if (want == setName(k)) opt.only.push_back(k);
        }
    }
    struct Shape {
        int k, m;
        bool small;
    };
    const Shape shapes[] = {{223, 32, false}, {239, 16, false}, {10, 4, true}, {8, 3, true}, {17, 3, true}, {64, 16, false}};
    const size_t sizes[] = {4096, 65536, 1 << 20, 9 << 20};
    std::vector<size_t> lens(std::begin(sizes), std::end(sizes));
    if (onlySize != 0) lens = {onlySize};
    for (const Shape& sh : largeOnly ? std::vector<Shape>{} : std::vector<Shape>(std::begin(shapes), std::end(shapes)))
        for (size_t len : lens) {
            if (len == (9u << 20) && !sh.small && onlySize == 0) continue;
            if (quick && len > 65536) continue;
            if (!onlyShape.empty() && onlyShape != std::to_string(sh.k) + "+" + std::to_string(sh.m)) continue;
            if (onlySize != 0 && onlySize != len) continue;
            benchShape(sh.k, sh.m, len, opt);
        }
#if ZANDI_BENCH_LIBFEC
    if (fec && onlyShape.empty() && !largeOnly)
        for (size_t len : {size_t(4096), size_t(65536)}) benchLibfec(223, 32, len, opt.budget);
#else
    (void)fec;
#endif
    // --large adds stripes far past the caches; --large-only runs just those.
    if (onlyShape.empty() && opt.large) {
        Options big = opt;
        big.verify = false;
        big.budget = 0.3;
        big.scalar = false;
        big.only = {executableSets().back()};
        benchShape(223, 32, 4823424, big);        // 1 GiB of data as 223 shards
        benchShape(10, 4, size_t(100) << 20, big);  // 100 MiB shards
    }
    return 0;
}
