// SPDX-License-Identifier: Apache-2.0 OR MIT
// Bulk data through zandi beside two open-source peers, on one core, in
// one run, over the same message bytes: 223 * 4096 = 913,408 bytes of data
// protected by 32 parity symbols per 223 data symbols. Every row reports
// bytes per second of DATA (message bytes), whatever else it writes.
//
//  - zandi (the shipped shared library through its C interface) and libfec
//    both run RS(255,223) over 0x11D with the roots alpha^1 .. alpha^32
//    (libfec fcr 1, prim 1): 4096 codewords, each taking the next 223
//    message bytes. The two give the same parity; the setup checks that on
//    every codeword and stops the program if they differ.
//  - ISA-L is an erasure code, not a decoder: k = 223 data fragments and
//    p = 32 parity fragments of 4 KiB each, its natural layout, with a
//    systematic Cauchy matrix over GF(2^8). Fragment j is message bytes
//    4096 j .. 4096 j + 4095. That is a different code from the RS code
//    above but of the same redundancy (any 223 of the 255 rebuild the rest),
//    so its rows are labelled as such. Byte j of each RS codeword plays the
//    part of fragment j: the same 32 lost positions are lost everywhere.
//
// Rows: encode; recover 32 erasures per 255; verify clean words; correct
// 16 unknown errors per codeword. ISA-L has no verify and cannot locate
// unknown errors, so it has rows only for the first two. Recovering, zandi
// and libfec copy each received word to the output and repair it there (the
// same copy for both); ISA-L reads the 223 surviving fragments in place and
// writes the 32 lost ones, with and without the one-time decoding matrix
// (inversion and tables) counted in each pass over the 913,408 bytes.
// A narrow stripe, 10 data + 4 parity, adds encode and recover rows.
// bench/peers_table.sh builds, runs and tabulates this.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zandi.h"
#include "zandi.hpp"

extern "C" {
#include <fec.h>
}
#include <isa-l/erasure_code.h>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kN = 255, kK = 223, kP = kN - kK;  // 32 parity per 223 data
constexpr int kWords = 4096;                     // RS codewords per pass
constexpr int kFragment = 4096;                  // ISA-L fragment bytes
constexpr int kErrors = 16;
constexpr int64_t kDataBytes = int64_t{kK} * kWords;
static_assert(kDataBytes == int64_t{kK} * kFragment, "both layouts carry the same data");

const char* const kRsLabel = "RS(255,223) 0x11D fcr 1, 4096 codewords";
const char* const kIsalLabel = "k=223 p=32 Cauchy, 4 KiB fragments (other code, same redundancy)";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "peers bench setup failed: %s\n", what);
    std::abort();
}

void check(Status s, const char* what) {
    if (s != StatusOk) fail(what);
}

// Everything every row shares: the message, both codes, the damaged words.
struct Setup {
    Bytes message = Bytes(static_cast<size_t>(kDataBytes));

    Bytes field, encoder, decoder, encodeWork, bmWork, eeWork;
    Bytes codewords = Bytes(size_t{kN} * kWords);  // zandi's encoding
    void* fec = nullptr;

    Bytes matrix = Bytes(size_t{kN} * kK);  // ISA-L encoding matrix, identity on top
    Bytes encodeTables = Bytes(size_t{32} * kK * kP);
    Bytes parityFragments = Bytes(size_t{kP} * kFragment);
    std::vector<uint8_t*> dataPointers, parityPointers;

    std::vector<int32_t> lost;       // the 32 positions / fragments lost, ascending
    Bytes erased;                    // codewords with the lost positions zeroed
    Bytes errored;                   // codewords with 16 random errors each

    Setup() {
        std::mt19937 rng(223);
        for (uint8_t& b : message) b = static_cast<uint8_t>(rng());

        int32_t size = 0;
        zansGFGetSize_8u(8, &size);
        field.resize(static_cast<size_t>(size));
        const uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};  // 0x11D
        check(zansGFInit_8u(8, poly, gf()), "field");
        uint8_t alpha = 0;
        check(zansGFExpAlpha_8u(1, &alpha, gf()), "alpha");
        zansRSEncodeGetSize_8u(kN, kK, &size);
        encoder.resize(static_cast<size_t>(size));
        check(zansRSEncodeInit_8u(kN, kK, gf(), alpha, enc()), "encoder");
        zansRSDecodeGetSize_8u(kN, kK, &size);
        decoder.resize(static_cast<size_t>(size));
        check(zansRSDecodeInit_8u(kN, kK, gf(), alpha, dec()), "decoder");
        zansRSEncodeGetBufferSize_8u(enc(), &size);
        encodeWork.resize(static_cast<size_t>(size));
        zansRSDecodeBMGetBufferSize_8u(dec(), &size);
        bmWork.resize(static_cast<size_t>(size));
        zansRSDecodeEEGetBufferSize_8u(dec(), &size);
        eeWork.resize(static_cast<size_t>(size));

        fec = init_rs_char(8, 0x11D, 1, 1, kP, 0);
        if (fec == nullptr) fail("libfec init_rs_char");
        uint8_t parity[kP];
        for (int w = 0; w < kWords; ++w) {
            check(zansRSEncode_8u(msg(w), word(codewords, w), enc(), encodeWork.data()), "encode");
            encode_rs_char(fec, const_cast<uint8_t*>(msg(w)), parity);
            if (std::memcmp(parity, word(codewords, w) + kK, kP) != 0)
                fail("zandi and libfec give different parity for the same RS(255,223) code");
        }

        gf_gen_cauchy1_matrix(matrix.data(), kN, kK);
        ec_init_tables(kK, kP, matrix.data() + size_t{kK} * kK, encodeTables.data());
        for (int j = 0; j < kK; ++j) dataPointers.push_back(message.data() + size_t{kFragment} * j);
        for (int j = 0; j < kP; ++j) parityPointers.push_back(parityFragments.data() + size_t{kFragment} * j);
        ec_encode_data(kFragment, kK, kP, encodeTables.data(), dataPointers.data(), parityPointers.data());

        std::vector<int32_t> positions(kN);
        for (int i = 0; i < kN; ++i) positions[static_cast<size_t>(i)] = i;
        std::shuffle(positions.begin(), positions.end(), rng);
        lost.assign(positions.begin(), positions.begin() + kP);
        std::sort(lost.begin(), lost.end());
        erased = codewords;
        for (int w = 0; w < kWords; ++w)
            for (int32_t p : lost) word(erased, w)[p] = 0;

        errored = codewords;
        for (int w = 0; w < kWords; ++w) {
            std::shuffle(positions.begin(), positions.end(), rng);
            for (int i = 0; i < kErrors; ++i)
                word(errored, w)[positions[static_cast<size_t>(i)]] ^= static_cast<uint8_t>(1 + rng() % 255);
        }
    }
    ~Setup() { free_rs_char(fec); }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;

    GFContext_8u* gf() { return reinterpret_cast<GFContext_8u*>(field.data()); }
    RSEncodeContext_8u* enc() { return reinterpret_cast<RSEncodeContext_8u*>(encoder.data()); }
    RSDecodeContext_8u* dec() { return reinterpret_cast<RSDecodeContext_8u*>(decoder.data()); }
    const uint8_t* msg(int w) const { return message.data() + size_t{kK} * w; }
    static uint8_t* word(Bytes& words, int w) { return words.data() + size_t{kN} * w; }

    // Fragment j of the ISA-L stripe as it was sent: data, then parity.
    uint8_t* fragment(int j) {
        return j < kK ? dataPointers[static_cast<size_t>(j)] : parityPointers[static_cast<size_t>(j - kK)];
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void finish(benchmark::State& state, const char* label) {
    state.SetBytesProcessed(state.iterations() * kDataBytes);
    state.SetLabel(label);
}

// ---- Encode -----------------------------------------------------------------

void encodeZandi(benchmark::State& state) {
    Setup& s = setup();
    Bytes out(size_t{kN} * kWords);
    for (auto _ : state) {
        for (int w = 0; w < kWords; ++w)
            zansRSEncode_8u(s.msg(w), Setup::word(out, w), s.enc(), s.encodeWork.data());
        benchmark::ClobberMemory();
    }
    if (out != s.codewords) state.SkipWithError("zandi encode gave other codewords");
    finish(state, kRsLabel);
}

void encodeFec(benchmark::State& state) {
    Setup& s = setup();
    Bytes parity(size_t{kP} * kWords);
    for (auto _ : state) {
        for (int w = 0; w < kWords; ++w) encode_rs_char(s.fec, const_cast<uint8_t*>(s.msg(w)), parity.data() + size_t{kP} * w);
        benchmark::ClobberMemory();
    }
    for (int w = 0; w < kWords; ++w)
        if (std::memcmp(parity.data() + size_t{kP} * w, Setup::word(s.codewords, w) + kK, kP) != 0) {
            state.SkipWithError("libfec encode gave other parity");
            break;
        }
    finish(state, kRsLabel);
}

void encodeIsal(benchmark::State& state) {
    Setup& s = setup();
    Bytes parity(size_t{kP} * kFragment);
    std::vector<uint8_t*> out;
    for (int j = 0; j < kP; ++j) out.push_back(parity.data() + size_t{kFragment} * j);
    for (auto _ : state) {
        ec_encode_data(kFragment, kK, kP, s.encodeTables.data(), s.dataPointers.data(), out.data());
        benchmark::ClobberMemory();
    }
    if (parity != s.parityFragments) state.SkipWithError("ISA-L encode gave other parity");
    finish(state, kIsalLabel);
}

// ---- Decode: recover erasures, verify clean words, correct errors ---------

enum class Algo { BM, EE };

Status zandiDecode(Setup& s, Algo a, const int32_t* list, int32_t count, uint8_t* w) {
    return a == Algo::EE ? zansRSDecodeEE_8u(list, count, w, s.dec(), s.eeWork.data())
                         : zansRSDecodeBM_8u(list, count, w, s.dec(), s.bmWork.data());
}

// Each pass copies every received word to the output and repairs it there;
// received == codewords (the clean case) decodes the output in place.
void decodeZandi(benchmark::State& state, Algo a, const Bytes& received, bool withErasures) {
    Setup& s = setup();
    Bytes out = received;
    const bool copy = &received != &s.codewords;
    const int32_t count = withErasures ? kP : 0;
    int64_t failures = 0;
    for (auto _ : state) {
        for (int w = 0; w < kWords; ++w) {
            uint8_t* o = Setup::word(out, w);
            if (copy) std::memcpy(o, received.data() + size_t{kN} * w, kN);
            failures += zandiDecode(s, a, s.lost.data(), count, o) != StatusOk;
        }
        benchmark::ClobberMemory();
    }
    if (failures != 0 || out != s.codewords) state.SkipWithError("zandi did not restore every codeword");
    finish(state, kRsLabel);
}

void decodeFec(benchmark::State& state, const Bytes& received, bool withErasures) {
    Setup& s = setup();
    Bytes out = received;
    const bool copy = &received != &s.codewords;
    const int count = withErasures ? kP : 0;
    int positions[kP];  // decode_rs_char overwrites the list with what it found
    int64_t failures = 0;
    for (auto _ : state) {
        for (int w = 0; w < kWords; ++w) {
            uint8_t* o = Setup::word(out, w);
            if (copy) std::memcpy(o, received.data() + size_t{kN} * w, kN);
            std::copy(s.lost.begin(), s.lost.end(), positions);
            failures += decode_rs_char(s.fec, o, withErasures ? positions : nullptr, count) < 0;
        }
        benchmark::ClobberMemory();
    }
    if (failures != 0 || out != s.codewords) state.SkipWithError("libfec did not restore every codeword");
    finish(state, kRsLabel);
}

// The decoding matrix for the lost fragments: invert the rows of the 223
// first survivors, then a lost data fragment is its row of the inverse and a
// lost parity fragment is its encoding row times the inverse.
void isalDecodeTables(Setup& s, const std::vector<int>& survivors, Bytes& tables) {
    Bytes rows(size_t{kK} * kK), inverse(size_t{kK} * kK), decode(size_t{kP} * kK);
    for (int i = 0; i < kK; ++i)
        std::memcpy(rows.data() + size_t{kK} * i, s.matrix.data() + size_t{kK} * survivors[static_cast<size_t>(i)], kK);
    if (gf_invert_matrix(rows.data(), inverse.data(), kK) != 0) fail("ISA-L: survivors' matrix is singular");
    for (int e = 0; e < kP; ++e) {
        const int j = s.lost[static_cast<size_t>(e)];
        uint8_t* row = decode.data() + size_t{kK} * e;
        if (j < kK) {
            std::memcpy(row, inverse.data() + size_t{kK} * j, kK);
            continue;
        }
        const uint8_t* enc = s.matrix.data() + size_t{kK} * j;
        for (int c = 0; c < kK; ++c) {
            uint8_t acc = 0;
            for (int i = 0; i < kK; ++i) acc ^= gf_mul(enc[i], inverse[size_t{kK} * i + c]);
            row[c] = acc;
        }
    }
    ec_init_tables(kK, kP, decode.data(), tables.data());
}

void recoverIsal(benchmark::State& state, bool setupEachPass) {
    Setup& s = setup();
    std::vector<int> survivors;
    std::vector<uint8_t*> in, out;
    for (int j = 0, e = 0; j < kN; ++j) {
        if (e < kP && s.lost[static_cast<size_t>(e)] == j) {
            ++e;
            continue;
        }
        survivors.push_back(j);
        in.push_back(s.fragment(j));
    }
    survivors.resize(kK);
    in.resize(kK);
    Bytes rebuilt(size_t{kP} * kFragment), tables(size_t{32} * kK * kP);
    for (int e = 0; e < kP; ++e) out.push_back(rebuilt.data() + size_t{kFragment} * e);
    if (!setupEachPass) isalDecodeTables(s, survivors, tables);
    for (auto _ : state) {
        if (setupEachPass) isalDecodeTables(s, survivors, tables);
        ec_encode_data(kFragment, kK, kP, tables.data(), in.data(), out.data());
        benchmark::ClobberMemory();
    }
    for (int e = 0; e < kP; ++e)
        if (std::memcmp(out[static_cast<size_t>(e)], s.fragment(s.lost[static_cast<size_t>(e)]), kFragment) != 0) {
            state.SkipWithError("ISA-L did not rebuild every lost fragment");
            break;
        }
    finish(state, setupEachPass ? "k=223 p=32 Cauchy, 4 KiB fragments, matrix inverted in every pass of 892 KiB"
                                : kIsalLabel);
}

// ---- A narrow stripe: 10 data + 4 parity ----------------------------------
// The same first 40,960 message bytes as 4096 words of RS(14,10) (zandi's
// C++ layer, which shortens RS(255,251) with virtual zeros, since the C
// interface has full-length codes only; libfec with pad 241), and as ISA-L
// k = 10, p = 4 on 4 KiB fragments. Four positions are lost everywhere.

constexpr int kSmallN = 14, kSmallK = 10, kSmallP = kSmallN - kSmallK;
constexpr int64_t kSmallDataBytes = int64_t{kSmallK} * kWords;
const char* const kSmallRsLabel = "RS(14,10) shortened, 0x11D fcr 1, 4096 codewords";
const char* const kSmallIsalLabel = "k=10 p=4 Cauchy, 4 KiB fragments (other code, same redundancy)";

struct SmallSetup {
    zandi::Field field{0x11D};
    zandi::Code code{field, kSmallN, kSmallK, zandi::FirstRootExponent{1}};
    zandi::Encoder encoder{code};
    zandi::Decoder bm{code, zandi::Algorithm::berlekampMassey};
    zandi::Decoder ee{code, zandi::Algorithm::euclid};
    void* fec = nullptr;
    Bytes codewords = Bytes(size_t{kSmallN} * kWords);
    Bytes matrix = Bytes(size_t{kSmallN} * kSmallK);
    Bytes encodeTables = Bytes(size_t{32} * kSmallK * kSmallP);
    Bytes parityFragments = Bytes(size_t{kSmallP} * kFragment);
    std::vector<uint8_t*> dataPointers, parityPointers;
    std::vector<int32_t> lost{1, 6, 9, 12};  // three data, one parity
    Bytes erased;

    SmallSetup() {
        const Setup& s = setup();
        fec = init_rs_char(8, 0x11D, 1, 1, kSmallP, 255 - kSmallN);
        if (fec == nullptr) fail("libfec init_rs_char (10+4)");
        uint8_t parity[kSmallP];
        for (int w = 0; w < kWords; ++w) {
            const uint8_t* m = s.message.data() + size_t{kSmallK} * w;
            encoder.encode(zandi::span<const uint8_t>(m, kSmallK), zandi::span<uint8_t>(word(codewords, w), kSmallN));
            encode_rs_char(fec, const_cast<uint8_t*>(m), parity);
            if (std::memcmp(parity, word(codewords, w) + kSmallK, kSmallP) != 0)
                fail("zandi and libfec give different parity for the same RS(14,10) code");
        }
        gf_gen_cauchy1_matrix(matrix.data(), kSmallN, kSmallK);
        ec_init_tables(kSmallK, kSmallP, matrix.data() + size_t{kSmallK} * kSmallK, encodeTables.data());
        for (int j = 0; j < kSmallK; ++j)
            dataPointers.push_back(const_cast<uint8_t*>(s.message.data()) + size_t{kFragment} * j);
        for (int j = 0; j < kSmallP; ++j) parityPointers.push_back(parityFragments.data() + size_t{kFragment} * j);
        ec_encode_data(kFragment, kSmallK, kSmallP, encodeTables.data(), dataPointers.data(), parityPointers.data());
        erased = codewords;
        for (int w = 0; w < kWords; ++w)
            for (int32_t p : lost) word(erased, w)[p] = 0;
    }
    ~SmallSetup() { free_rs_char(fec); }
    SmallSetup(const SmallSetup&) = delete;
    SmallSetup& operator=(const SmallSetup&) = delete;

    static uint8_t* word(Bytes& words, int w) { return words.data() + size_t{kSmallN} * w; }
    const uint8_t* msg(int w) const { return setup().message.data() + size_t{kSmallK} * w; }
};

SmallSetup& smallSetup() {
    static SmallSetup s;
    return s;
}

void finishSmall(benchmark::State& state, const char* label) {
    state.SetBytesProcessed(state.iterations() * kSmallDataBytes);
    state.SetLabel(label);
}

void encodeSmallZandi(benchmark::State& state) {
    SmallSetup& s = smallSetup();
    Bytes out(size_t{kSmallN} * kWords);
    for (auto _ : state) {
        for (int w = 0; w < kWords; ++w)
            s.encoder.encode(zandi::span<const uint8_t>(s.msg(w), kSmallK),
                             zandi::span<uint8_t>(SmallSetup::word(out, w), kSmallN));
        benchmark::ClobberMemory();
    }
    if (out != s.codewords) state.SkipWithError("zandi encode gave other codewords");
    finishSmall(state, kSmallRsLabel);
}

void encodeSmallFec(benchmark::State& state) {
    SmallSetup& s = smallSetup();
    Bytes parity(size_t{kSmallP} * kWords);
    for (auto _ : state) {
        for (int w = 0; w < kWords; ++w)
            encode_rs_char(s.fec, const_cast<uint8_t*>(s.msg(w)), parity.data() + size_t{kSmallP} * w);
        benchmark::ClobberMemory();
    }
    for (int w = 0; w < kWords; ++w)
        if (std::memcmp(parity.data() + size_t{kSmallP} * w, SmallSetup::word(s.codewords, w) + kSmallK, kSmallP) != 0) {
            state.SkipWithError("libfec encode gave other parity");
            break;
        }
    finishSmall(state, kSmallRsLabel);
}

void encodeSmallIsal(benchmark::State& state) {
    SmallSetup& s = smallSetup();
    Bytes parity(size_t{kSmallP} * kFragment);
    std::vector<uint8_t*> out;
    for (int j = 0; j < kSmallP; ++j) out.push_back(parity.data() + size_t{kFragment} * j);
    for (auto _ : state) {
        ec_encode_data(kFragment, kSmallK, kSmallP, s.encodeTables.data(), s.dataPointers.data(), out.data());
        benchmark::ClobberMemory();
    }
    if (parity != s.parityFragments) state.SkipWithError("ISA-L encode gave other parity");
    finishSmall(state, kSmallIsalLabel);
}

void recoverSmallZandi(benchmark::State& state, Algo a) {
    SmallSetup& s = smallSetup();
    zandi::Decoder& decoder = a == Algo::EE ? s.ee : s.bm;
    Bytes out = s.erased;
    int64_t failures = 0;
    for (auto _ : state) {
        for (int w = 0; w < kWords; ++w) {
            uint8_t* o = SmallSetup::word(out, w);
            std::memcpy(o, s.erased.data() + size_t{kSmallN} * w, kSmallN);
            failures += !decoder.decode(zandi::span<uint8_t>(o, kSmallN), s.lost);
        }
        benchmark::ClobberMemory();
    }
    if (failures != 0 || out != s.codewords) state.SkipWithError("zandi did not restore every codeword");
    finishSmall(state, kSmallRsLabel);
}

void recoverSmallFec(benchmark::State& state) {
    SmallSetup& s = smallSetup();
    Bytes out = s.erased;
    int positions[kSmallP];
    int64_t failures = 0;
    for (auto _ : state) {
        for (int w = 0; w < kWords; ++w) {
            uint8_t* o = SmallSetup::word(out, w);
            std::memcpy(o, s.erased.data() + size_t{kSmallN} * w, kSmallN);
            std::copy(s.lost.begin(), s.lost.end(), positions);
            failures += decode_rs_char(s.fec, o, positions, kSmallP) < 0;
        }
        benchmark::ClobberMemory();
    }
    if (failures != 0 || out != s.codewords) state.SkipWithError("libfec did not restore every codeword");
    finishSmall(state, kSmallRsLabel);
}

void recoverSmallIsal(benchmark::State& state, bool setupEachPass) {
    SmallSetup& s = smallSetup();
    std::vector<uint8_t*> in, out;
    std::vector<int> survivors;
    for (int j = 0; j < kSmallN && static_cast<int>(survivors.size()) < kSmallK; ++j) {
        if (std::find(s.lost.begin(), s.lost.end(), j) != s.lost.end()) continue;
        survivors.push_back(j);
        in.push_back(j < kSmallK ? s.dataPointers[static_cast<size_t>(j)]
                                 : s.parityPointers[static_cast<size_t>(j - kSmallK)]);
    }
    Bytes rebuilt(size_t{kSmallP} * kFragment), tables(size_t{32} * kSmallK * kSmallP);
    for (int e = 0; e < kSmallP; ++e) out.push_back(rebuilt.data() + size_t{kFragment} * e);
    auto build = [&] {
        Bytes rows(size_t{kSmallK} * kSmallK), inverse(size_t{kSmallK} * kSmallK), decode(size_t{kSmallP} * kSmallK);
        for (int i = 0; i < kSmallK; ++i)
            std::memcpy(rows.data() + size_t{kSmallK} * i,
                        s.matrix.data() + size_t{kSmallK} * survivors[static_cast<size_t>(i)], kSmallK);
        if (gf_invert_matrix(rows.data(), inverse.data(), kSmallK) != 0) fail("ISA-L: survivors' matrix is singular");
        for (int e = 0; e < kSmallP; ++e) {
            const int j = s.lost[static_cast<size_t>(e)];
            uint8_t* row = decode.data() + size_t{kSmallK} * e;
            const uint8_t* enc = s.matrix.data() + size_t{kSmallK} * j;
            for (int c = 0; c < kSmallK; ++c) {
                uint8_t acc = 0;
                for (int i = 0; i < kSmallK; ++i) acc ^= gf_mul(enc[i], inverse[size_t{kSmallK} * i + c]);
                row[c] = acc;  // a data row gives back its row of the inverse
            }
        }
        ec_init_tables(kSmallK, kSmallP, decode.data(), tables.data());
    };
    if (!setupEachPass) build();
    for (auto _ : state) {
        if (setupEachPass) build();
        ec_encode_data(kFragment, kSmallK, kSmallP, tables.data(), in.data(), out.data());
        benchmark::ClobberMemory();
    }
    for (int e = 0; e < kSmallP; ++e) {
        const int j = s.lost[static_cast<size_t>(e)];
        const uint8_t* original = j < kSmallK ? s.dataPointers[static_cast<size_t>(j)]
                                              : s.parityPointers[static_cast<size_t>(j - kSmallK)];
        if (std::memcmp(out[static_cast<size_t>(e)], original, kFragment) != 0) {
            state.SkipWithError("ISA-L did not rebuild every lost fragment");
            break;
        }
    }
    finishSmall(state, setupEachPass ? "k=10 p=4 Cauchy, 4 KiB fragments, matrix inverted in every pass of 40 KiB"
                                     : kSmallIsalLabel);
}

// Rows are named operation/implementation; bench/peers_table.sh reads them.
void registerAll() {
    Setup& s = setup();
    benchmark::RegisterBenchmark("encode/zandi", encodeZandi);
    benchmark::RegisterBenchmark("encode/libfec", encodeFec);
    benchmark::RegisterBenchmark("encode/isal", encodeIsal);

    struct Case { const char* name; const Bytes* received; bool erasures; };
    const Case cases[] = {{"recover_32_erasures", &s.erased, true},
                          {"verify_clean", &s.codewords, false},
                          {"correct_16_errors", &s.errored, false}};
    for (const Case& c : cases) {
        const std::string name = c.name;
        benchmark::RegisterBenchmark((name + "/zandi_bm").c_str(), [c](benchmark::State& st) {
            decodeZandi(st, Algo::BM, *c.received, c.erasures);
        });
        benchmark::RegisterBenchmark((name + "/zandi_ee").c_str(), [c](benchmark::State& st) {
            decodeZandi(st, Algo::EE, *c.received, c.erasures);
        });
        benchmark::RegisterBenchmark((name + "/libfec").c_str(),
                                     [c](benchmark::State& st) { decodeFec(st, *c.received, c.erasures); });
        if (c.erasures) {
            benchmark::RegisterBenchmark((name + "/isal").c_str(),
                                         [](benchmark::State& st) { recoverIsal(st, false); });
            benchmark::RegisterBenchmark((name + "/isal_with_setup").c_str(),
                                         [](benchmark::State& st) { recoverIsal(st, true); });
        }
    }

    benchmark::RegisterBenchmark("encode_10+4/zandi", encodeSmallZandi);
    benchmark::RegisterBenchmark("encode_10+4/libfec", encodeSmallFec);
    benchmark::RegisterBenchmark("encode_10+4/isal", encodeSmallIsal);
    benchmark::RegisterBenchmark("recover_4_erasures_10+4/zandi_bm",
                                 [](benchmark::State& st) { recoverSmallZandi(st, Algo::BM); });
    benchmark::RegisterBenchmark("recover_4_erasures_10+4/zandi_ee",
                                 [](benchmark::State& st) { recoverSmallZandi(st, Algo::EE); });
    benchmark::RegisterBenchmark("recover_4_erasures_10+4/libfec", recoverSmallFec);
    benchmark::RegisterBenchmark("recover_4_erasures_10+4/isal", [](benchmark::State& st) { recoverSmallIsal(st, false); });
    benchmark::RegisterBenchmark("recover_4_erasures_10+4/isal_with_setup",
                                 [](benchmark::State& st) { recoverSmallIsal(st, true); });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
