// SPDX-License-Identifier: Apache-2.0 OR MIT
// The encoder beside libfec's encoder on identical codewords: the codes of
// common use over several degree-8 fields and first roots, once per kernel
// set this machine runs (each chosen at Init through the user's cap, and
// checked to have been chosen), and one code of each
// smaller degree with the set Init chooses. Every row reports ns per
// codeword; a table of ratios to libfec's row of the same code follows.
//   cmake --preset bench && cmake --build build/bench --target bench_encoder
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_kernel_sets.hpp"
#include "kernels/encode_kernels.hpp"
#include "rs/encoder.hpp"
#include "zancore.h"
#include "zandi.h"

#ifdef ZANDI_HAVE_LIBFEC
extern "C" {
#include <fec.h>
}
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using zandi::KernelSet;
constexpr int32_t kBatch = 64;  // distinct messages per row, cycled through

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench setup failed: %s\n", what);
        std::abort();
    }
}

// One code: field and encoder contexts, a work buffer, a batch of messages,
// and libfec's twin (alpha = x, first root alpha^fcr).
struct Code {
    int32_t m, n, k, fcr;
    uint32_t poly;
    Bytes field, work;
    std::vector<Bytes> encoders;  // one per kernel set, by the set's value
    std::vector<Bytes> messages;
#ifdef ZANDI_HAVE_LIBFEC
    void* fec = nullptr;
#endif

    Code(int32_t degree, uint32_t polynomial, int32_t messageLength, int32_t firstRootLog)
        : m(degree), n((1 << degree) - 1), k(messageLength), fcr(firstRootLog), poly(polynomial) {
        int32_t size = 0;
        zansGFGetSize_8u(m, &size);
        field.resize(static_cast<size_t>(size));
        Bytes coefficients;
        for (int32_t i = 0; i <= m; ++i) coefficients.push_back(static_cast<uint8_t>((poly >> i) & 1));
        check(zansGFInit_8u(m, coefficients.data(), gf()) == StatusOk, "field");
        uint8_t root = 0;
        check(zansGFExpAlpha_8u(fcr, &root, gf()) == StatusOk, "first root");
        zansRSEncodeGetSize_8u(n, k, &size);
        encoders.resize(zandi::kKernelSetCount);
        for (KernelSet set : bench_support::runnableSets(zandi::kEncodeHighestSet)) {
            encoders[static_cast<size_t>(set)].resize(static_cast<size_t>(size));
            bench_support::initWithSet(
                set, [&] { check(zansRSEncodeInit_8u(n, k, gf(), root, enc(set)) == StatusOk, "encoder"); },
                [&] { return zandi::encoderKernelSet(enc(set)); });
        }
        zansRSEncodeGetBufferSize_8u(enc(KernelSet::Scalar), &size);
        work.resize(static_cast<size_t>(size));
        std::mt19937 rng(static_cast<uint32_t>(poly * 1000 + static_cast<uint32_t>(k)));
        for (int32_t i = 0; i < kBatch; ++i) {
            Bytes message(static_cast<size_t>(k));
            for (auto& b : message) b = static_cast<uint8_t>(rng() & static_cast<uint32_t>(n));
            messages.push_back(message);
        }
#ifdef ZANDI_HAVE_LIBFEC
        fec = init_rs_char(m, static_cast<int>(poly), fcr, 1, n - k, 0);
        check(fec != nullptr, "libfec");
        // The same codewords from both, for every set measured.
        for (KernelSet set : bench_support::runnableSets(zandi::kEncodeHighestSet)) {
            for (const Bytes& message : messages) {
                Bytes ours(static_cast<size_t>(n)), theirs = message;
                theirs.resize(static_cast<size_t>(n));
                zansRSEncode_8u(message.data(), ours.data(), enc(set), work.data());
                encode_rs_char(fec, theirs.data(), theirs.data() + k);
                check(ours == theirs, "codewords differ from libfec's");
            }
        }
#endif
    }
    ~Code() {
#ifdef ZANDI_HAVE_LIBFEC
        if (fec != nullptr) free_rs_char(fec);
#endif
    }
    GFContext_8u* gf() { return reinterpret_cast<GFContext_8u*>(field.data()); }
    RSEncodeContext_8u* enc(KernelSet set) {
        return reinterpret_cast<RSEncodeContext_8u*>(encoders[static_cast<size_t>(set)].data());
    }
    std::string name() const {
        char buf[64];
        std::snprintf(buf, sizeof buf, "RS(%d,%d)/0x%X/fcr%d", n, k, poly, fcr);
        return buf;
    }
};

void finish(benchmark::State& state, const Code& code) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * code.n);
}

void encodeOurs(benchmark::State& state, Code& code, KernelSet set) {
    RSEncodeContext_8u* encoder = code.enc(set);
    Bytes out(static_cast<size_t>(code.n));
    size_t i = 0;
    for (auto _ : state) {
        zansRSEncode_8u(code.messages[i].data(), out.data(), encoder, code.work.data());
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) % kBatch;
    }
    finish(state, code);
}

#ifdef ZANDI_HAVE_LIBFEC
void encodeFec(benchmark::State& state, Code& code) {
    Bytes parity(static_cast<size_t>(code.n - code.k));
    size_t i = 0;
    for (auto _ : state) {
        encode_rs_char(code.fec, code.messages[i].data(), parity.data());
        benchmark::DoNotOptimize(parity.data());
        i = (i + 1) % kBatch;
    }
    finish(state, code);
}
#endif

// "scalar", "ssse3", "avx2": the set's name as ZANDI_KERNELS takes it.
std::string setName(KernelSet set) {
    std::string name = zandi::kernelSetName(set);
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
}

std::vector<std::unique_ptr<Code>> gCodes;

void registerCode(int32_t m, uint32_t poly, int32_t k, int32_t fcr, bool everySet) {
    gCodes.push_back(std::make_unique<Code>(m, poly, k, fcr));
    Code* code = gCodes.back().get();
    const std::string base = "encode/" + code->name() + "/";
    const uint32_t features = zanGetEnabledCpuFeatures();
    for (KernelSet set : bench_support::runnableSets(zandi::kEncodeHighestSet)) {
        if (!everySet && set != zandi::bestKernelSet(features, zandi::kEncodeHighestSet)) continue;
        benchmark::RegisterBenchmark((base + "zandi_" + setName(set)).c_str(),
                                     [=](benchmark::State& s) { encodeOurs(s, *code, set); });
    }
#ifdef ZANDI_HAVE_LIBFEC
    benchmark::RegisterBenchmark((base + "libfec").c_str(), [=](benchmark::State& s) { encodeFec(s, *code); });
#endif
}

void registerAll() {
    // The codes of the goals over three fields and first roots.
    const struct { uint32_t poly; int32_t fcr; } fields[] = {{0x11D, 0}, {0x187, 112}, {0x171, 1}};
    for (const auto& f : fields)
        for (int32_t k : {223, 239, 191}) registerCode(8, f.poly, k, f.fcr, true);
    // Other rates of degree 8, and one code of each smaller degree.
    registerCode(8, 0x11D, 128, 0, false);
    registerCode(8, 0x11D, 247, 0, false);
    registerCode(7, 0x89, 111, 0, false);
    registerCode(6, 0x43, 55, 0, false);
    registerCode(5, 0x25, 23, 0, false);
    registerCode(4, 0x13, 11, 0, false);
    registerCode(3, 0xB, 5, 0, false);
    registerCode(2, 0x7, 2, 0, false);
}

// Console output as usual, and ns per iteration kept for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            order_.push_back(r.benchmark_name());
            nsPerItem_[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
        }
    }
    void printRatios() const {
        std::printf("\n%-46s %10s %10s %8s\n", "row", "ns", "libfec ns", "speedup");
        for (const std::string& name : order_) {
            const size_t slash = name.rfind('/');
            if (name.substr(slash + 1) == "libfec") continue;
            const double ns = nsPerItem_.at(name);
            const auto twin = nsPerItem_.find(name.substr(0, slash) + "/libfec");
            if (twin == nsPerItem_.end()) {
                std::printf("%-46s %10.0f\n", name.c_str(), ns);
                continue;
            }
            std::printf("%-46s %10.0f %10.0f %7.2fx\n", name.c_str(), ns, twin->second, twin->second / ns);
        }
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, double> nsPerItem_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    gCodes.clear();
    return 0;
}
