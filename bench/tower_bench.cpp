// SPDX-License-Identifier: Apache-2.0 OR MIT
// Accelerated (tower-field) decoding beside the general path and libfec on
// the same words, over 0x11D with first root 1: RS(255, 223) clean, with 8
// and 16 errors, 32 erasures, and 8 errors with 16 erasures; RS(255, 239)
// clean and with 8 errors; RS(255, 127) with 64 errors; both decoders. Rows report ns per codeword; a
// table of ratios follows (speedup of the accelerated path over libfec and
// over the general path).
//
//   zandi_tower_bench                      timings (Google Benchmark flags apply)
//                                          accelerated = the exports (fastest set)
//   zandi_tower_bench --instructions       one batch per row between callgrind
//                                          client requests; run it through
//                                          bench/tower_instructions.sh
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench_kernel_sets.hpp"
#include "kernels/tower_kernels.hpp"
#include "rs/decode_general.hpp"
#include "rs/decode_tower.hpp"
#include "rs/decoder_context.hpp"
#include "zancore.h"
#include "zandi.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS_AT(label) (void)(label)
#endif

#ifdef ZANDI_HAVE_LIBFEC
extern "C" {
#include <fec.h>
}
#endif

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kN = 255;
constexpr int32_t kBatch = 64;  // distinct words per row, cycled through

// The code, with one decoder context on the fastest kernel set and one
// each forced to the SSSE3 and the scalar kernels.
struct Setup {
    int32_t k;
    Bytes field, encoder, fastDecoder, avx2Decoder, ssse3Decoder, scalarDecoder, encodeWork, bmWork, eeWork;
    std::vector<Bytes> codewords;
#ifdef ZANDI_HAVE_LIBFEC
    void* fec = nullptr;
#endif

    explicit Setup(int32_t messageLength) : k(messageLength) {
        const int32_t twoT = kN - k;
        int32_t size = 0;
        zansGFGetSize_8u(8, &size);
        field.resize(static_cast<size_t>(size));
        const uint8_t coefficients[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};  // 0x11D
        check(zansGFInit_8u(8, coefficients, gf()), "field");
        zansRSEncodeGetSize_8u(kN, k, &size);
        encoder.resize(static_cast<size_t>(size));
        check(zansRSEncodeInit_8u(kN, k, gf(), 1, enc()), "encoder");
        zansRSDecodeGetSize_8u(kN, k, &size);
        fastDecoder.resize(static_cast<size_t>(size));
        avx2Decoder.resize(static_cast<size_t>(size));
        ssse3Decoder.resize(static_cast<size_t>(size));
        scalarDecoder.resize(static_cast<size_t>(size));
        check(zansRSDecodeInit_8u(kN, k, gf(), 1, context(fastDecoder)), "decoder");
        // The other sets through the user's cap, as a user would choose
        // them; a set this processor lacks leaves its rows unregistered.
        const auto initWith = [&](Bytes& decoder, zandi::KernelSet set) {
            if (zandi::bestKernelSet(zanGetEnabledCpuFeatures(), set) != set) return;
            bench_support::initWithSet(
                set, [&] { check(zansRSDecodeInit_8u(kN, k, gf(), 1, context(decoder)), "decoder"); },
                [&] { return zandi::decoderKernelSet(context(decoder)); });
        };
        initWith(avx2Decoder, zandi::KernelSet::Avx2);
        initWith(ssse3Decoder, zandi::KernelSet::Ssse3);
        initWith(scalarDecoder, zandi::KernelSet::Scalar);
        zansRSEncodeGetBufferSize_8u(enc(), &size);
        encodeWork.resize(static_cast<size_t>(size));
        zansRSDecodeBMGetBufferSize_8u(context(fastDecoder), &size);
        bmWork.resize(static_cast<size_t>(size));
        zansRSDecodeEEGetBufferSize_8u(context(fastDecoder), &size);
        eeWork.resize(static_cast<size_t>(size));
#ifdef ZANDI_HAVE_LIBFEC
        fec = init_rs_char(8, 0x11D, 0, 1, twoT, 0);
#endif
        std::mt19937 rng(static_cast<uint32_t>(255000 + k));
        for (int32_t i = 0; i < kBatch; ++i) {
            Bytes message(static_cast<size_t>(k)), codeword(static_cast<size_t>(kN));
            for (auto& b : message) b = static_cast<uint8_t>(rng());
            zansRSEncode_8u(message.data(), codeword.data(), enc(), encodeWork.data());
            codewords.push_back(codeword);
        }
    }
    static void check(Status s, const char* what) {
        if (s != StatusOk) {
            std::fprintf(stderr, "bench setup failed: %s (%d)\n", what, s);
            std::abort();
        }
    }
    GFContext_8u* gf() {
        return reinterpret_cast<GFContext_8u*>(field.data());
    }
    RSEncodeContext_8u* enc() {
        return reinterpret_cast<RSEncodeContext_8u*>(encoder.data());
    }
    static RSDecodeContext_8u* context(Bytes& b) {
        return reinterpret_cast<RSDecodeContext_8u*>(b.data());
    }
};

// One setup per message length, built on first use.
Setup& setup(int32_t k) {
    static std::map<int32_t, Setup> setups;
    auto it = setups.find(k);
    if (it == setups.end()) it = setups.emplace(std::piecewise_construct, std::forward_as_tuple(k),
                                                std::forward_as_tuple(k)).first;
    return it->second;
}

struct Case {
    int32_t k;
    const char* name;
    int32_t errors, erasures;
};
const Case kCases[] = {{223, "clean", 0, 0},       {223, "8_errors", 8, 0},
                       {223, "16_errors", 16, 0},  {223, "32_erasures", 0, 32},
                       {223, "8_err_16_era", 8, 16}, {239, "clean", 0, 0},
                       {239, "8_errors", 8, 0},    {127, "64_errors", 64, 0}};

// Each codeword of the batch with `errors` random errors and `erasures`
// erased (zeroed and listed) positions.
struct Received {
    std::vector<Bytes> words;
    std::vector<std::vector<int32_t>> erasures;
};

Received corrupt(const Case& c) {
    Received r;
    std::mt19937 rng(static_cast<uint32_t>(c.errors * 97 + c.erasures));
    for (const Bytes& codeword : setup(c.k).codewords) {
        std::vector<int32_t> positions(kN);
        for (int32_t i = 0; i < kN; ++i) positions[static_cast<size_t>(i)] = i;
        std::shuffle(positions.begin(), positions.end(), rng);
        Bytes w = codeword;
        for (int32_t i = 0; i < c.errors; ++i)
            w[static_cast<size_t>(positions[static_cast<size_t>(i)])] ^=
                static_cast<uint8_t>(1 + rng() % 255);
        std::vector<int32_t> list(positions.begin() + c.errors, positions.begin() + c.errors + c.erasures);
        for (int32_t p : list) w[static_cast<size_t>(p)] = 0;
        r.words.push_back(w);
        r.erasures.push_back(list);
    }
    return r;
}

// Implementations, named as in the rows.
enum class Impl { Accelerated, Avx2Kernels, Ssse3Kernels, ScalarKernels, General, Libfec };
const struct {
    Impl impl;
    zandi::Solver solver;
    const char* name;
} kImpls[] = {{Impl::Accelerated, zandi::Solver::BerlekampMassey, "accelerated_bm"},
              {Impl::Accelerated, zandi::Solver::Euclid, "accelerated_ee"},
              {Impl::Avx2Kernels, zandi::Solver::BerlekampMassey, "avx2_kernels_bm"},
              {Impl::Avx2Kernels, zandi::Solver::Euclid, "avx2_kernels_ee"},
              {Impl::Ssse3Kernels, zandi::Solver::BerlekampMassey, "ssse3_kernels_bm"},
              {Impl::Ssse3Kernels, zandi::Solver::Euclid, "ssse3_kernels_ee"},
              {Impl::ScalarKernels, zandi::Solver::BerlekampMassey, "scalar_kernels_bm"},
              {Impl::ScalarKernels, zandi::Solver::Euclid, "scalar_kernels_ee"},
              {Impl::General, zandi::Solver::BerlekampMassey, "general_bm"},
              {Impl::General, zandi::Solver::Euclid, "general_ee"},
#ifdef ZANDI_HAVE_LIBFEC
              {Impl::Libfec, zandi::Solver::BerlekampMassey, "libfec"}
#endif
};

// False for the rows of a kernel set this processor does not run.
bool implRuns(Impl impl) {
    const auto runs = [](zandi::KernelSet set) {
        return zandi::bestKernelSet(zanGetEnabledCpuFeatures(), set) == set;
    };
    return impl == Impl::Avx2Kernels    ? runs(zandi::KernelSet::Avx2)
           : impl == Impl::Ssse3Kernels ? runs(zandi::KernelSet::Ssse3)
                                        : true;
}

// One decode of word i of the batch into w: our exports (which take the
// accelerated path for this field), the accelerated path with the scalar
// kernels, the general path, or libfec.
bool decodeOne(Impl impl, zandi::Solver solver, const Received& r, size_t i, const Case& c, Bytes& w,
               std::vector<int>& fecErasures) {
    Setup& s = setup(c.k);
    std::memcpy(w.data(), r.words[i].data(), kN);
    const int32_t* list = r.erasures[i].data();
    uint8_t* work = solver == zandi::Solver::Euclid ? s.eeWork.data() : s.bmWork.data();
    switch (impl) {
        case Impl::Accelerated:
            return (solver == zandi::Solver::Euclid
                        ? zansRSDecodeEE_8u(list, c.erasures, w.data(), Setup::context(s.fastDecoder), work)
                        : zansRSDecodeBM_8u(list, c.erasures, w.data(), Setup::context(s.fastDecoder),
                                            work)) == StatusOk;
        case Impl::Avx2Kernels:
        case Impl::Ssse3Kernels:
        case Impl::ScalarKernels: {
            const Bytes& d = impl == Impl::Avx2Kernels    ? s.avx2Decoder
                             : impl == Impl::Ssse3Kernels ? s.ssse3Decoder
                                                          : s.scalarDecoder;
            return zandi::decodeTower(solver, list, c.erasures, w.data(),
                                      reinterpret_cast<const zandi::DecodeRecord*>(d.data()),
                                      work) == StatusOk;
        }
        case Impl::General:
            return zandi::decodeGeneral(solver, list, c.erasures, w.data(),
                                        reinterpret_cast<const zandi::DecodeRecord*>(s.fastDecoder.data()),
                                        work) == StatusOk;
        default:
#ifdef ZANDI_HAVE_LIBFEC
            std::copy(r.erasures[i].begin(), r.erasures[i].end(), fecErasures.begin());
            return decode_rs_char(s.fec, w.data(), fecErasures.data(), c.erasures) >= 0;
#else
            (void)fecErasures;
            return false;
#endif
    }
}

void decodeRow(benchmark::State& state, Impl impl, zandi::Solver solver, const Case& c) {
    const Received r = corrupt(c);
    Bytes w(kN);
    std::vector<int> fecErasures(static_cast<size_t>(kN - c.k + 1));
    size_t i = 0;
    int32_t failures = 0;
    for (auto _ : state) {
        failures += !decodeOne(impl, solver, r, i, c, w, fecErasures);
        benchmark::DoNotOptimize(w.data());
        i = (i + 1) % kBatch;
    }
    if (failures != 0) state.SkipWithError("a decode failed");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kN);
}

std::string rowName(const Case& c, const char* impl) {
    return "tower/RS(255," + std::to_string(c.k) + ")/" + c.name + "/" + impl;
}

// Console output as usual, and ns per codeword kept for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Single runs, or the median of repeated ones.
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const double ns = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
            if (r.run_type == Run::RT_Aggregate || ns_.count(r.run_name.str()) == 0)
                ns_[r.run_name.str()] = ns;
        }
    }
    void printRatios() const {
        std::printf("\n%-4s %-12s %-3s %10s %10s %10s %10s %10s %10s %10s %10s\n", "k", "case", "dec", "accel ns",
                    "avx2 ns", "ssse3 ns", "scalar ns", "general ns", "libfec ns", "vs libfec", "vs general");
        for (const Case& c : kCases) {
            for (const char* dec : {"bm", "ee"}) {
                const double accel = get(rowName(c, (std::string("accelerated_") + dec).c_str()));
                const double avx2 = get(rowName(c, (std::string("avx2_kernels_") + dec).c_str()));
                const double ssse3 = get(rowName(c, (std::string("ssse3_kernels_") + dec).c_str()));
                const double scalar = get(rowName(c, (std::string("scalar_kernels_") + dec).c_str()));
                const double general = get(rowName(c, (std::string("general_") + dec).c_str()));
                const double fec = get(rowName(c, "libfec"));
                std::printf("%-4d %-12s %-3s %10.0f %10.0f %10.0f %10.0f %10.0f %10.0f %9.2fx %9.2fx\n", c.k, c.name,
                            dec, accel, avx2, ssse3, scalar, general, fec, fec / accel, general / accel);
            }
        }
    }

private:
    double get(const std::string& name) const {
        const auto it = ns_.find(name);
        return it == ns_.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> ns_;
};

// Instruction counts: each row's batch decoded kRounds times between
// callgrind client requests, one dump per row (labelled with the row name
// and the number of decodes).
int countInstructions() {
    constexpr int32_t kRounds = 4;
    for (const Case& c : kCases) {
        const Received r = corrupt(c);
        for (const auto& impl : kImpls) {
            if (!implRuns(impl.impl)) continue;
            Bytes w(kN);
            std::vector<int> fecErasures(static_cast<size_t>(kN - c.k + 1));
            decodeOne(impl.impl, impl.solver, r, 0, c, w, fecErasures);  // warm up
            int32_t failures = 0;
            CALLGRIND_START_INSTRUMENTATION;
            for (int32_t round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < kBatch; ++i)
                    failures += !decodeOne(impl.impl, impl.solver, r, i, c, w, fecErasures);
            CALLGRIND_STOP_INSTRUMENTATION;
            const std::string label = rowName(c, impl.name) + " decodes=" + std::to_string(kRounds * kBatch);
            CALLGRIND_DUMP_STATS_AT(label.c_str());
            if (failures != 0) std::fprintf(stderr, "%s: %d failed decodes\n", label.c_str(), failures);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--instructions") == 0) return countInstructions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const Case& c : kCases)
        for (const auto& impl : kImpls)
            if (implRuns(impl.impl))
                benchmark::RegisterBenchmark(rowName(c, impl.name).c_str(), [&c, &impl](benchmark::State& s) {
                    decodeRow(s, impl.impl, impl.solver, c);
                });
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
