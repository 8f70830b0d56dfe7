// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe codec's functions (libzandistripe) beside ISA-L on a stripe of
// 255 shards, 223 of data, one core: encode, verify of a clean stripe,
// rebuild of 8 and 32 lost shards from a plan (and the plan's making), and
// correct with 1% of the columns holding 16 errors each. ISA-L rebuilds
// the way its users do: invert 223 surviving rows of its generator once,
// then encode the survivors with the lost rows of that inverse.
//
// Output lines as the kernel bench's: <op> <k>+<m> <shard bytes> <impl> <MB/s>
// (MB/s of data, k x shard bytes per pass); plan lines give microseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_rounds.hpp"
#include "zandi.h"
#include "zandi_stripe.h"

extern "C" {
#include <isa-l/erasure_code.h>
}

namespace {

constexpr int kN = 255, kK = 223, kP = kN - kK;

using bench::Impl;
using bench::Shards;

void report(const char* op, size_t len, std::vector<Impl>& impls) {
    bench::report(op, kK, kP, len, impls, double(kK) * double(len), 0.05);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

void check(Status s, const char* what) {
    if (s != StatusOk) {
        std::fprintf(stderr, "%s: status %d\n", what, int(s));
        std::exit(1);
    }
}

void benchCodec(size_t len, const StripeContext_8u* ctx, std::vector<uint8_t>& work) {
    // The stripe, ISA-L's parity and the rebuild outputs in one buffer,
    // apart (bench::Shards).
    Shards arena(kN + 2 * kP, len);
    std::vector<uint8_t*> s = arena.slice(0, kN), isal = arena.slice(kN, kP);
    std::mt19937_64 rng(len);
    for (int i = 0; i < kK; ++i)
        for (size_t j = 0; j < len; ++j) s[i][j] = uint8_t(rng());
    std::vector<const uint8_t*> data(s.begin(), s.begin() + kK), all(s.begin(), s.end());
    check(zansStripeEncode_8u(data.data(), s.data() + kK, len, ctx), "encode");
    std::vector<std::vector<uint8_t>> clean;
    for (uint8_t* p : s) clean.emplace_back(p, p + len);

    // ISA-L's generator: identity over its Cauchy rows, and its parity.
    std::vector<uint8_t> g(size_t(kN) * kK), tables(32 * size_t(kK) * kP);
    gf_gen_cauchy1_matrix(g.data(), kN, kK);
    ec_init_tables(kK, kP, g.data() + size_t(kK) * kK, tables.data());
    std::vector<uint8_t*> dataMut(s.begin(), s.begin() + kK);

    std::vector<Impl> enc;
    enc.push_back({"isal-2.32", [&] { ec_encode_data(int(len), kK, kP, tables.data(), dataMut.data(), isal.data()); }, {}});
    enc.push_back({"zandistripe", [&] { check(zansStripeEncode_8u(data.data(), s.data() + kK, len, ctx), "encode"); }, {}});
    report("codec-encode", len, enc);

    std::vector<Impl> ver;
    ver.push_back(enc[0]);
    ver[0].mbs.clear();
    ver[0].name = "isal-2.32-encode";
    ver.push_back({"zandistripe-verify", [&] {
                       uint64_t bad = 1;
                       check(zansStripeVerify_8u(all.data(), len, nullptr, 0, &bad, ctx, work.data()), "verify");
                       if (bad != 0) fail("verify: stripe not clean");
                   }, {}});
    report("codec-verify", len, ver);

    for (int lost : {8, 32}) {
        // Lost: data shards spread over the stripe (the costly case).
        std::vector<int32_t> erased;
        for (int i = 0; i < lost; ++i) erased.push_back(int32_t(i * (kK / lost)));
        int32_t planSize = 0;
        check(zansStripePlanGetSize_8u(kN, kK, lost, &planSize), "plan size");
        std::vector<uint8_t> plan(static_cast<size_t>(planSize));
        auto* p = reinterpret_cast<StripePlan_8u*>(plan.data());
        // The plan's making: the median of many, each timed alone (a plan
        // is made once per erasure pattern, so no run warms the next one's
        // caches more than a real caller's would).
        std::vector<double> planTimes;
        for (int rep = 0; rep < 41; ++rep) {
            const auto t0 = std::chrono::steady_clock::now();
            check(zansStripePlanInit_8u(erased.data(), lost, nullptr, 0, ctx, p), "plan");
            planTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e6);
        }
        std::sort(planTimes.begin(), planTimes.end());
        const double planUs = planTimes[planTimes.size() / 2];

        // ISA-L: 223 survivors' rows inverted, then the lost rows of it.
        std::vector<uint8_t> sub(size_t(kK) * kK), inv(sub.size()), dec(size_t(lost) * kK),
            dtab(32 * size_t(kK) * lost);
        std::vector<int> survivors;
        for (int i = 0; i < kN && int(survivors.size()) < kK; ++i)
            if (std::find(erased.begin(), erased.end(), i) == erased.end()) survivors.push_back(i);
        const auto t1 = std::chrono::steady_clock::now();
        for (int r = 0; r < kK; ++r) std::memcpy(&sub[size_t(r) * kK], &g[size_t(survivors[r]) * kK], kK);
        if (gf_invert_matrix(sub.data(), inv.data(), kK) != 0) fail("ISA-L: singular");
        for (int r = 0; r < lost; ++r) std::memcpy(&dec[size_t(r) * kK], &inv[size_t(erased[r]) * kK], kK);
        ec_init_tables(kK, lost, dec.data(), dtab.data());
        const double isalUs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count() * 1e6;
        std::vector<uint8_t*> src;
        for (int i : survivors) src.push_back(s[i]);
        std::vector<uint8_t*> out = arena.slice(kN + kP, lost);

        std::vector<Impl> rb;
        rb.push_back({"isal-2.32", [&] { ec_encode_data(int(len), kK, lost, dtab.data(), src.data(), out.data()); }, {}});
        rb.push_back({"zandistripe", [&] { check(zansStripeRebuild_8u(s.data(), len, p), "rebuild"); }, {}});
        for (int32_t e : erased) std::memset(s[e], 0xee, len);
        check(zansStripeRebuild_8u(s.data(), len, p), "rebuild");
        for (int32_t e : erased)
            if (std::memcmp(s[e], clean[e].data(), len) != 0)
                fail("rebuild differs");
        const std::string op = "codec-rebuild" + std::to_string(lost);
        report(op.c_str(), len, rb);
        std::printf("plan%d %d+%d %zu isal-2.32-us %.0f\nplan%d %d+%d %zu zandistripe-us %.0f\n", lost, kK, kP, len,
                    isalUs, lost, kK, kP, len, planUs);
    }

    // Correct: 1% of the columns with 16 errors each (the radius), against
    // verify of the same stripe clean. Every pass corrects what the stripe
    // holds; the errors are planted again before each one.
    std::vector<uint64_t> cols;
    for (size_t c = 0; c < len; c += 100) cols.push_back(c + size_t(rng() % 100) % (len - c));
    struct Hit {
        uint64_t col;
        int shard;
        uint8_t value;
    };
    std::vector<Hit> hits;
    for (uint64_t c : cols) {
        std::vector<int> rows(kN);
        for (int i = 0; i < kN; ++i) rows[i] = i;
        std::shuffle(rows.begin(), rows.end(), rng);
        for (int e = 0; e < 16; ++e) hits.push_back({c, rows[e], uint8_t(1 + rng() % 255)});
    }
    std::vector<StripeFix> fixes(hits.size());
    std::vector<Impl> co;
    co.push_back(ver[1]);
    co[0].mbs.clear();
    co.push_back({"zandistripe-correct", [&] {
                      for (const Hit& h : hits) s[h.shard][h.col] ^= h.value;
                      uint64_t fixed = 0, failed = 0;
                      check(zansStripeCorrect_8u(nullptr, 0, s.data(), len, fixes.data(), int32_t(fixes.size()),
                                                 &fixed, nullptr, 0, &failed, ctx, work.data()),
                            "correct");
                      if (fixed != hits.size()) fail("correct: not every error fixed");
                  }, {}});
    report("codec-correct", len, co);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--paged") bench::layout() = bench::Layout::Paged;
        else if (std::string(argv[i]) == "--alone") bench::layout() = bench::Layout::Alone;
    int32_t size = 0;
    check(zansGFGetSize_8u(8, &size), "field size");
    std::vector<uint8_t> fieldStore(static_cast<size_t>(size));
    const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};  // 0x11d
    auto* field = reinterpret_cast<GFContext_8u*>(fieldStore.data());
    check(zansGFInit_8u(8, poly, field), "field");
    check(zansStripeGetSize_8u(kN, kK, &size), "context size");
    std::vector<uint8_t> ctxStore(static_cast<size_t>(size));
    auto* ctx = reinterpret_cast<StripeContext_8u*>(ctxStore.data());
    check(zansStripeInit_8u(kN, kK, field, 2, ctx), "context");
    check(zansStripeGetBufferSize_8u(ctx, &size), "buffer size");
    std::vector<uint8_t> work(static_cast<size_t>(size));
    for (size_t len : {size_t(4096), size_t(65536)}) benchCodec(len, ctx, work);
    return 0;
}
