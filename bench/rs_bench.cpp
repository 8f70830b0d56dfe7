// SPDX-License-Identifier: Apache-2.0 OR MIT
// Reed–Solomon encoding and decoding, ours beside libfec on the same words:
// RS(15, 11) over x^4 + x + 1 and RS(255, 223) over 0x11D, first root 1,
// with no errors, t/2 and t errors, and 2t erasures. Every row reports ns
// per codeword and MB/s (codeword bytes); a table of ratios follows.
// Degree-8 codes also get rows that call the general decoding path
// directly (zandi_general_*), since the exported decoders may take the
// accelerated path there.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "rs/decode_general.hpp"
#include "zandi.h"

#ifdef ZANDI_HAVE_LIBFEC
extern "C" {
#include <fec.h>
}
#endif

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kBatch = 64;  // distinct words per row, cycled through

// One code: field, encoder and decoder contexts, work buffers, and a batch
// of messages with their codewords.
struct Code {
    int32_t m, n, k;
    Bytes field, encoder, decoder, encodeWork, bmWork, eeWork;
    std::vector<Bytes> messages, codewords;
#ifdef ZANDI_HAVE_LIBFEC
    void* fec = nullptr;
#endif

    Code(int32_t degree, uint32_t poly, int32_t messageLength) : m(degree), n((1 << degree) - 1), k(messageLength) {
        int32_t size = 0;
        zansGFGetSize_8u(m, &size);
        field.resize(static_cast<size_t>(size));
        Bytes coefficients;
        for (int32_t i = 0; i <= m; ++i) coefficients.push_back(static_cast<uint8_t>((poly >> i) & 1));
        check(zansGFInit_8u(m, coefficients.data(), gf()), "field");
        zansRSEncodeGetSize_8u(n, k, &size);
        encoder.resize(static_cast<size_t>(size));
        check(zansRSEncodeInit_8u(n, k, gf(), 1, enc()), "encoder");
        zansRSDecodeGetSize_8u(n, k, &size);
        decoder.resize(static_cast<size_t>(size));
        check(zansRSDecodeInit_8u(n, k, gf(), 1, dec()), "decoder");
        zansRSEncodeGetBufferSize_8u(enc(), &size);
        encodeWork.resize(static_cast<size_t>(size));
        zansRSDecodeBMGetBufferSize_8u(dec(), &size);
        bmWork.resize(static_cast<size_t>(size));
        zansRSDecodeEEGetBufferSize_8u(dec(), &size);
        eeWork.resize(static_cast<size_t>(size));
#ifdef ZANDI_HAVE_LIBFEC
        fec = init_rs_char(m, static_cast<int>(poly), 0, 1, n - k, 0);
#endif
        std::mt19937 rng(static_cast<uint32_t>(n * 1000 + k));
        for (int32_t i = 0; i < kBatch; ++i) {
            Bytes message(static_cast<size_t>(k));
            for (auto& b : message) b = static_cast<uint8_t>(rng() & static_cast<uint32_t>(n));
            Bytes codeword(static_cast<size_t>(n));
            zansRSEncode_8u(message.data(), codeword.data(), enc(), encodeWork.data());
            messages.push_back(message);
            codewords.push_back(codeword);
        }
    }
    ~Code() {
#ifdef ZANDI_HAVE_LIBFEC
        if (fec != nullptr) free_rs_char(fec);
#endif
    }
    static void check(Status s, const char* what) {
        if (s != StatusOk) {
            std::fprintf(stderr, "bench setup failed: %s (%d)\n", what, s);
            std::abort();
        }
    }
    const GFContext_8u* gf() const { return reinterpret_cast<const GFContext_8u*>(field.data()); }
    GFContext_8u* gf() { return reinterpret_cast<GFContext_8u*>(field.data()); }
    RSEncodeContext_8u* enc() { return reinterpret_cast<RSEncodeContext_8u*>(encoder.data()); }
    RSDecodeContext_8u* dec() { return reinterpret_cast<RSDecodeContext_8u*>(decoder.data()); }
};

Code& code15() {
    static Code c(4, 0x13, 11);
    return c;
}
Code& code255() {
    static Code c(8, 0x11D, 223);
    return c;
}

// Received words: each codeword of the batch with `errors` random errors and
// `erasures` erased (overwritten and listed) positions.
struct Received {
    std::vector<Bytes> words;
    std::vector<std::vector<int32_t>> erasures;
};

Received corrupt(const Code& code, int32_t errors, int32_t erasures) {
    Received r;
    std::mt19937 rng(static_cast<uint32_t>(errors * 97 + erasures));
    for (const Bytes& codeword : code.codewords) {
        std::vector<int32_t> positions(static_cast<size_t>(code.n));
        for (int32_t i = 0; i < code.n; ++i) positions[static_cast<size_t>(i)] = i;
        std::shuffle(positions.begin(), positions.end(), rng);
        Bytes w = codeword;
        for (int32_t i = 0; i < errors; ++i)
            w[static_cast<size_t>(positions[static_cast<size_t>(i)])] ^= static_cast<uint8_t>(1 + rng() % static_cast<uint32_t>(code.n));
        std::vector<int32_t> list(positions.begin() + errors, positions.begin() + errors + erasures);
        for (int32_t p : list) w[static_cast<size_t>(p)] = 0;
        r.words.push_back(w);
        r.erasures.push_back(list);
    }
    return r;
}

void finish(benchmark::State& state, const Code& code) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * code.n);
}

void encodeOurs(benchmark::State& state, Code& code) {
    Bytes out(static_cast<size_t>(code.n));
    size_t i = 0;
    for (auto _ : state) {
        zansRSEncode_8u(code.messages[i].data(), out.data(), code.enc(), code.encodeWork.data());
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) % kBatch;
    }
    finish(state, code);
}

enum class Decoder { BerlekampMassey, Euclid };
enum class Path { Exported, General };

Status decodeWith(Code& code, Decoder which, Path path, const int32_t* list, int32_t count, uint8_t* word) {
    const zandi::Solver solver =
        which == Decoder::Euclid ? zandi::Solver::Euclid : zandi::Solver::BerlekampMassey;
    uint8_t* work = which == Decoder::Euclid ? code.eeWork.data() : code.bmWork.data();
    if (path == Path::General)
        return zandi::decodeGeneral(solver, list, count, word,
                                    reinterpret_cast<const zandi::DecodeRecord*>(code.dec()), work);
    return which == Decoder::Euclid ? zansRSDecodeEE_8u(list, count, word, code.dec(), work)
                                    : zansRSDecodeBM_8u(list, count, word, code.dec(), work);
}

// Each iteration copies a received word and decodes the copy; the copy costs
// the same in every row.
void decodeOurs(benchmark::State& state, Code& code, Decoder which, Path path, int32_t errors, int32_t erasures) {
    const Received r = corrupt(code, errors, erasures);
    Bytes w(static_cast<size_t>(code.n));
    size_t i = 0;
    int32_t failures = 0;
    for (auto _ : state) {
        w = r.words[i];
        const Status s = decodeWith(code, which, path, r.erasures[i].data(), erasures, w.data());
        failures += s != StatusOk;
        benchmark::DoNotOptimize(w.data());
        i = (i + 1) % kBatch;
    }
    if (failures != 0) state.SkipWithError("a decode failed");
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

void decodeFec(benchmark::State& state, Code& code, int32_t errors, int32_t erasures) {
    const Received r = corrupt(code, errors, erasures);
    Bytes w(static_cast<size_t>(code.n));
    std::vector<int> positions(static_cast<size_t>(code.n - code.k) + 1);
    size_t i = 0;
    int32_t failures = 0;
    for (auto _ : state) {
        w = r.words[i];
        std::copy(r.erasures[i].begin(), r.erasures[i].end(), positions.begin());
        failures += decode_rs_char(code.fec, w.data(), positions.data(), erasures) < 0;
        benchmark::DoNotOptimize(w.data());
        i = (i + 1) % kBatch;
    }
    if (failures != 0) state.SkipWithError("a decode failed");
    finish(state, code);
}
#endif

// Rows are named operation/code/case/implementation; the ratio table pairs
// each of ours with libfec's row of the same operation, code and case.
void registerAll() {
    struct Entry { const char* name; Code& (*code)(); };
    const Entry codes[] = {{"RS(15,11)", code15}, {"RS(255,223)", code255}};
    for (const Entry& e : codes) {
        const std::string c = e.name;
        benchmark::RegisterBenchmark(("encode/" + c + "/zandi").c_str(),
                                     [=](benchmark::State& s) { encodeOurs(s, e.code()); });
#ifdef ZANDI_HAVE_LIBFEC
        benchmark::RegisterBenchmark(("encode/" + c + "/libfec").c_str(),
                                     [=](benchmark::State& s) { encodeFec(s, e.code()); });
#endif
        const int32_t twoT = e.code().n - e.code().k, t = twoT / 2;
        struct Case { std::string name; int32_t errors, erasures; };
        const Case cases[] = {{"clean", 0, 0},
                              {std::to_string(t / 2) + "_errors", t / 2, 0},
                              {std::to_string(t) + "_errors", t, 0},
                              {std::to_string(twoT) + "_erasures", 0, twoT}};
        for (const Case& k : cases) {
            const std::string base = "/" + c + "/" + k.name;
            benchmark::RegisterBenchmark(("decode" + base + "/zandi_bm").c_str(), [=](benchmark::State& s) {
                decodeOurs(s, e.code(), Decoder::BerlekampMassey, Path::Exported, k.errors, k.erasures);
            });
            benchmark::RegisterBenchmark(("decode" + base + "/zandi_ee").c_str(), [=](benchmark::State& s) {
                decodeOurs(s, e.code(), Decoder::Euclid, Path::Exported, k.errors, k.erasures);
            });
            if (e.code().m == 8) {
                benchmark::RegisterBenchmark(("decode" + base + "/zandi_general_bm").c_str(), [=](benchmark::State& s) {
                    decodeOurs(s, e.code(), Decoder::BerlekampMassey, Path::General, k.errors, k.erasures);
                });
                benchmark::RegisterBenchmark(("decode" + base + "/zandi_general_ee").c_str(), [=](benchmark::State& s) {
                    decodeOurs(s, e.code(), Decoder::Euclid, Path::General, k.errors, k.erasures);
                });
            }
#ifdef ZANDI_HAVE_LIBFEC
            benchmark::RegisterBenchmark(("decode" + base + "/libfec").c_str(),
                                         [=](benchmark::State& s) { decodeFec(s, e.code(), k.errors, k.erasures); });
#endif
        }
    }
}

// Console output as usual, and ns per iteration kept for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            nsPerItem_[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
        }
    }
    void printRatios() const {
        std::printf("\n%-44s %12s %12s %8s\n", "row", "ns", "libfec ns", "speedup");
        for (const auto& [name, ns] : nsPerItem_) {
            const size_t slash = name.rfind('/');
            const std::string impl = name.substr(slash + 1);
            if (impl == "libfec") continue;
            const auto twin = nsPerItem_.find(name.substr(0, slash) + "/libfec");
            if (twin == nsPerItem_.end()) {
                std::printf("%-44s %12.0f %12s %8s\n", name.c_str(), ns, "-", "-");
            } else {
                std::printf("%-44s %12.0f %12.0f %7.2fx\n", name.c_str(), ns, twin->second, twin->second / ns);
            }
        }
    }

private:
    std::map<std::string, double> nsPerItem_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
