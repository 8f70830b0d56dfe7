// SPDX-License-Identifier: Apache-2.0 OR MIT
// Differential fuzz target for the decoders. The input chooses a code over
// one of the 30 fields of degree 8 (parity length, first root), an erasure
// list and a received word (a codeword with errors, or raw bytes). Both
// decoders run on the general path and on the accelerated path with every
// kernel set the machine runs, and through the exports; every run must
// give the same status and bytes, failures must leave the word untouched,
// and successes must leave a codeword. Buffers have their exact sizes and
// sit at input-chosen misalignments, so the sanitizers see any access past
// them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "field/gf.hpp"
#include "frame/records.hpp"
#include "rs/decode_general.hpp"
#include "rs/decode_stages.hpp"
#include "rs/decoder_context.hpp"
#include "kernels/tower_kernels.hpp"
#include "tower/known_fields.hpp"
#include "rs/decode_tower.hpp"
#include "zancore.h"
#include "zandi.h"

using namespace zandi;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_decoders: %s\n", what);
    std::abort();
}

// Reads the input front to back; once it runs out, bytes from a generator
// seeded by the whole input, so that short inputs still make full words.
struct Input {
    const uint8_t* data;
    size_t size;
    uint32_t state;
    Input(const uint8_t* d, size_t s) : data(d), size(s), state(2166136261u) {
        for (size_t i = 0; i < s; ++i) state = (state ^ d[i]) * 16777619u;
        state |= 1u;
    }
    uint8_t byte() {
        if (size != 0) {
            --size;
            return *data++;
        }
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<uint8_t>(state >> 24);
    }
};

// A heap block of exactly `size` bytes placed `offset` bytes into its
// allocation, so that the end of the block is the end of the allocation.
class Block {
public:
    Block(size_t size, size_t offset) : storage_(new uint8_t[size + offset]), offset_(offset) {}
    ~Block() { delete[] storage_; }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* data() { return storage_ + offset_; }

private:
    uint8_t* storage_;
    size_t offset_;
};

struct Outcome {
    Status status;
    std::vector<uint8_t> word;
};

enum class Path { General, Tower, Export };

Outcome run(Path path, Solver solver, const DecodeRecord* d, const int32_t* list, int32_t count,
            const std::vector<uint8_t>& received, size_t workOffset, uint8_t garbage) {
    const int32_t n = d->codewordLength, k = d->messageLength;
    const int32_t size = solver == Solver::Euclid ? eeWorkBufferSize(n, k) : bmWorkBufferSize(n, k);
    Block work(static_cast<size_t>(size), workOffset);
    std::memset(work.data(), garbage, static_cast<size_t>(size));
    Block word(static_cast<size_t>(n), 0);
    std::memcpy(word.data(), received.data(), static_cast<size_t>(n));
    Status s;
    switch (path) {
        case Path::General:
            s = decodeGeneral(solver, list, count, word.data(), d, work.data());
            break;
        case Path::Tower:
            s = decodeTower(solver, list, count, word.data(), d, work.data());
            break;
        default: {
            const auto* c = reinterpret_cast<const RSDecodeContext_8u*>(d);
            s = solver == Solver::Euclid ? zansRSDecodeEE_8u(list, count, word.data(), c, work.data())
                                         : zansRSDecodeBM_8u(list, count, word.data(), c, work.data());
        }
    }
    return {s, std::vector<uint8_t>(word.data(), word.data() + n)};
}

// a * b modulo the degree-8 field polynomial `poly`, bit by bit: the
// target's own arithmetic, so that the codeword check does not rest on the
// library's tables.
uint8_t bitwiseProduct(uint8_t a, uint8_t b, uint32_t poly) {
    uint32_t r = 0, x = a;
    for (int32_t bit = 0; bit < 8; ++bit) {
        if ((b >> bit) & 1u) r ^= x;
        x <<= 1;
        if (x & 0x100u) x ^= poly;
    }
    return static_cast<uint8_t>(r);
}

// All 2t syndromes zero at the roots firstRoot * alpha^i (Horner).
bool isCodeword(uint32_t poly, uint8_t alpha, uint8_t firstRoot, int32_t twoT, const std::vector<uint8_t>& word) {
    uint8_t root = firstRoot;
    for (int32_t i = 0; i < twoT; ++i, root = bitwiseProduct(root, alpha, poly)) {
        uint8_t acc = 0;
        for (uint8_t b : word) acc = static_cast<uint8_t>(bitwiseProduct(acc, root, poly) ^ b);
        if (acc != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const KnownField& entry = *knownFieldAt(in.byte() % kKnownFieldCount);
    const int32_t n = 255;
    // Mostly short parity (fast runs, frequent words just beyond the
    // capacity), sometimes any length up to 254.
    const uint8_t lengthByte = in.byte();
    const int32_t twoT = 1 + (lengthByte < 192 ? lengthByte % 64 : lengthByte % 254);
    const int32_t k = n - twoT;
    const uint8_t firstRoot = static_cast<uint8_t>(1 + in.byte() % 255);
    const uint8_t layout = in.byte();  // misalignments and work-buffer garbage
    const uint8_t mode = in.byte();

    // Field, encoder and decoder contexts through the exports.
    uint8_t coefficients[9];
    for (int32_t i = 0; i <= 8; ++i) coefficients[i] = (entry.polynomial >> i) & 1u;
    std::vector<uint8_t> fieldBytes(2 * 256 + 28);
    auto* field = reinterpret_cast<GFContext_8u*>(fieldBytes.data());
    if (zansGFInit_8u(8, coefficients, field) != StatusOk) fail("field initialisation");

    int32_t contextSize = 0;
    if (zansRSDecodeGetSize_8u(n, k, &contextSize) != StatusOk) fail("decoder size");
    // One context per kernel set, at the same misalignment (its tables sit
    // at aligned addresses found from its own address).
    const size_t contextOffset = layout & 15u;
    std::vector<const DecodeRecord*> contexts;
    std::vector<Block*> contextBlocks;
    // Every decoder set this processor runs, each chosen at Init through the
    // user's cap as a user would choose it.
    const uint32_t features = zanGetEnabledCpuFeatures();
    for (uint32_t v = 0; v < kKernelSetCount; ++v) {
        const auto set = static_cast<KernelSet>(v);
        if (capKernelSet(kTowerHighestSet, set) != set || bestKernelSet(features, set) != set) continue;
        contextBlocks.push_back(new Block(static_cast<size_t>(contextSize), contextOffset));
        auto* c = reinterpret_cast<RSDecodeContext_8u*>(contextBlocks.back()->data());
        setenv(kKernelCapVariable, kernelSetName(set), 1);
        const Status init = zansRSDecodeInit_8u(n, k, field, firstRoot, c);
        unsetenv(kKernelCapVariable);
        if (init != StatusOk) fail("decoder init");
        const auto* record = reinterpret_cast<const DecodeRecord*>(c);
        if (!hasTowerTables(record)) fail("no tower tables for a degree-8 field");
        if (decoderKernelSet(c) != set) fail("the cap did not select its kernel set");
        contexts.push_back(record);
    }

    // The received word: a codeword with errors chosen by the input, or the
    // input's bytes themselves.
    std::vector<uint8_t> received(static_cast<size_t>(n), 0);
    if (mode & 1u) {
        int32_t encoderSize = 0, encoderWork = 0;
        zansRSEncodeGetSize_8u(n, k, &encoderSize);
        std::vector<uint8_t> encoder(static_cast<size_t>(encoderSize));
        auto* e = reinterpret_cast<RSEncodeContext_8u*>(encoder.data());
        if (zansRSEncodeInit_8u(n, k, field, firstRoot, e) != StatusOk) fail("encoder init");
        zansRSEncodeGetBufferSize_8u(e, &encoderWork);
        std::vector<uint8_t> message(static_cast<size_t>(k)), work(static_cast<size_t>(encoderWork));
        for (auto& b : message) b = in.byte();
        if (zansRSEncode_8u(message.data(), received.data(), e, work.data()) != StatusOk) fail("encode");
        const int32_t errors = in.byte() % (twoT + 2);
        for (int32_t i = 0; i < errors; ++i) {
            const uint8_t position = in.byte() % 255;
            received[position] ^= in.byte();
        }
    } else {
        for (auto& b : received) b = in.byte();
    }

    // The erasure list: exactly `count` entries in their own block; a null
    // list (with any count) when the mode says so. Positions outside 0..n-1
    // or a count above 2t are refused by the entry checks, which the
    // exports must report with the word untouched.
    int32_t count = in.byte() % (twoT + 1);
    if (mode & 2u) count = static_cast<int32_t>(static_cast<int8_t>(in.byte()));
    Block listBlock(static_cast<size_t>(count > 0 ? count : 1) * sizeof(int32_t), 0);
    auto* list = reinterpret_cast<int32_t*>(listBlock.data());
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t p = in.byte();
        list[i] = (mode & 4u) && p >= 250 ? 250 + static_cast<int32_t>(p) : p % 255;
    }
    const int32_t* listOrNull = (mode & 8u) ? nullptr : list;

    const size_t workOffset = (layout >> 4) & 15u;
    const uint8_t garbage = in.byte();
    const bool listValid = checkErasureList(listOrNull, count, n, twoT);
    const uint32_t poly = entry.polynomial;
    const uint8_t alpha = reinterpret_cast<const GFRecord*>(field)->primitiveElement;

    for (Solver solver : {Solver::BerlekampMassey, Solver::Euclid}) {
        // The exports take the accelerated path, here with the last kernel
        // set; the other sets are run on that path directly.
        const Outcome viaExport =
            run(Path::Export, solver, contexts.back(), listOrNull, count, received, workOffset, garbage);
        if (!listValid) {
            if (viaExport.status != StatusBadArgument || viaExport.word != received)
                fail("bad list accepted");
            continue;
        }
        const Outcome general =
            run(Path::General, solver, contexts.front(), listOrNull, count, received, workOffset, garbage);
        if (general.status != viaExport.status || general.word != viaExport.word) fail("export differs");
        for (size_t i = 0; i + 1 < contexts.size(); ++i) {
            const DecodeRecord* d = contexts[i];
            const Outcome tower = run(Path::Tower, solver, d, listOrNull, count, received, workOffset,
                                      static_cast<uint8_t>(~garbage));
            if (tower.status != general.status) fail("status differs between the paths");
            if (tower.word != general.word) fail("word differs between the paths");
        }
        if (general.status == StatusDecodeFailure && general.word != received) fail("written on failure");
        if (general.status == StatusOk && !isCodeword(poly, alpha, firstRoot, twoT, general.word))
            fail("success without a codeword");
        if (general.status != StatusOk && general.status != StatusDecodeFailure) fail("unexpected status");
    }

    for (Block* b : contextBlocks) delete b;
    return 0;
}
