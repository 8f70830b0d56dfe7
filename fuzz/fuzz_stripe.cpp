// SPDX-License-Identifier: Apache-2.0 OR MIT
// Differential fuzz target for the stripe codec. The input chooses a code
// (one of the 30 fields of degree 8, n, k, first root), a shard length and
// misalignment, an erasure list (valid or not), the data and the damage.
// Two contexts run everything: the scalar set and the best set the machine
// has; they must agree byte for byte. Against the single-codeword encoder:
// encoded columns are codewords, verify flags exactly the columns that are
// not, rebuild restores the erased shards, and correct leaves every column
// it does not list as failed a codeword and every failed column untouched.
// Every shard is an allocation of its exact size, so the sanitizers see any
// access past it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zandi.h"
#include "zandi_stripe.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Aborting, rather than returning an error, is what makes the fuzzing engine record the current
// input as a crash.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_stripe: %s\n", what);
    std::abort();
}
// Unlike assert, this stays active when NDEBUG is defined. It evaluates the condition exactly
// once, so a condition may have a side effect such as next++, and the do/while form makes it a
// single statement after an if.
#define CHECK(cond) \
    do { \
        if (!(cond)) fail(#cond); \
    } while (0)

struct Input {
    const uint8_t* data;
    size_t size;
    // Reads little-endian, at most 4 bytes: 34 12 gives 0x1234. Bytes missing at the end of the
    // input count as 0, so even an empty input yields a full set of parameters.
    uint32_t take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes && size > 0; ++i, ++data, --size) v |= static_cast<uint32_t>(*data) << (8 * i);
        return v;
    }
};

// Finds the irreducible polynomials of degree 8 over GF(2) by trial division, once per process.
// Divisors 2..31 are all the polynomials of degree 1 to 4, which is enough because a reducible
// polynomial of degree 8 has a factor of degree 4 or less.
const std::vector<uint32_t>& fieldPolynomials() {
    static const std::vector<uint32_t> polys = [] {
        std::vector<uint32_t> out;
        // Stepping by 2 keeps the constant term at 1; an even value would be divisible by x.
        for (uint32_t poly = 0x101; poly < 0x200; poly += 2) {
            bool irreducible = true;
            for (uint32_t d = 2; d < 32 && irreducible; ++d) {
                // dd becomes the degree of d, for example 4 for 0x13.
                int dd = 0;
                while ((d >> (dd + 1)) != 0) ++dd;
                uint32_t r = poly;
                // Long division with XOR as subtraction: each step clears bit i, leaving the
                // remainder in r. For 0x101 and d = 3 the remainder is 0, so 0x101 is rejected.
                for (int i = 8; i >= dd; --i)
                    if ((r >> i) & 1u) r ^= d << (i - dd);
                irreducible = r != 0;
            }
            if (irreducible) out.push_back(poly);
        }
        return out;
    }();
    return polys;
}

// The context must stay at the address where it was initialised. Returning the vector keeps its
// heap block, so the context does not move; copying the vector would break that.
Bytes makeField(uint32_t poly) {
    int32_t size = 0;
    zansGFGetSize_8u(8, &size);
    Bytes field(static_cast<size_t>(size));
    uint8_t c[9];
    for (int i = 0; i <= 8; ++i) c[i] = static_cast<uint8_t>((poly >> i) & 1u);
    CHECK(zansGFInit_8u(8, c, reinterpret_cast<GFContext_8u*>(field.data())) == StatusOk);
    return field;
}

// Null removes the variable. The setting is process-wide, so it has to be made right before the
// Init call it is meant for.
void setCap(const char* cap) {
    if (cap)
        setenv("ZANDI_KERNELS", cap, 1);
    else
        unsetenv("ZANDI_KERNELS");
}

// n shards, each starting `skew` bytes into an allocation that ends with it.
struct Stripe {
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<uint8_t*> ptr;
    size_t length;
    Stripe(int32_t n, size_t len, size_t skew) : length(len) {
        for (int32_t i = 0; i < n; ++i) {
            // The block ends exactly at the shard's last byte; only a zero total is raised to one
            // byte. The contents start uninitialised, so shards must be filled or copied into
            // before they are read.
            blocks.emplace_back(new uint8_t[len + skew == 0 ? 1 : len + skew]);
            ptr.push_back(blocks.back().get() + skew);
        }
    }
    // Both stripes need the same n and length; their skews may differ, since only shard bytes are
    // copied.
    void copyFrom(const Stripe& o) {
        for (size_t i = 0; i < ptr.size(); ++i)
            if (length) std::memcpy(ptr[i], o.ptr[i], length);
    }
    bool same(const Stripe& o) const {
        for (size_t i = 0; i < ptr.size(); ++i)
            if (length && std::memcmp(ptr[i], o.ptr[i], length) != 0) return false;
        return true;
    }
    // Takes one byte from each shard in shard order, so the k data symbols come first and the
    // parity symbols follow.
    Bytes column(size_t c) const {
        Bytes col;
        for (uint8_t* p : ptr) col.push_back(p[c]);
        return col;
    }
};

// Checks a column of n symbols with the full-length encoder of 255 symbols, treating it as a
// shortened code: same parity count, with leading message symbols fixed at zero. The encoder
// context refers to the field context, which must outlive this object.
struct Oracle {
    Bytes encoder;
    int32_t n, k;
    Oracle(const GFContext_8u* field, int32_t n_, int32_t k_, uint32_t root) : n(n_), k(k_) {
        int32_t size = 0;
        zansRSEncodeGetSize_8u(255, 255 - (n - k), &size);
        encoder.resize(static_cast<size_t>(size));
        CHECK(zansRSEncodeInit_8u(255, 255 - (n - k), field, root,
                                  reinterpret_cast<RSEncodeContext_8u*>(encoder.data())) == StatusOk);
    }
    bool isCodeword(const Bytes& col) const {
        // The encoder needs 255 + (n - k) work bytes, at most 509 here. With n = 10 and k = 7 the
        // message is 245 zeros and then the 7 data bytes, and the parity to compare sits at
        // word[252..254].
        uint8_t message[255] = {}, word[255], work[512];
        std::memcpy(message + 255 - n, col.data(), static_cast<size_t>(k));
        zansRSEncode_8u(message, word, reinterpret_cast<const RSEncodeContext_8u*>(encoder.data()), work);
        return std::memcmp(word + 255 - (n - k), col.data() + k, static_cast<size_t>(n - k)) == 0;
    }
};

struct Codec {
    Bytes context, work;
    const StripeContext_8u* get() const { return reinterpret_cast<const StripeContext_8u*>(context.data()); }
};

}  // namespace

// Parameters are read first, then the erasure list; what remains serves both as shard data and as
// damage. Each stage relies on the state left by the one before: encode, erase and rebuild,
// damage, verify, correct.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const std::vector<uint32_t>& polys = fieldPolynomials();
    const uint32_t poly = polys[in.take(1) % polys.size()];
    // Small codes mostly, all of them reachable.
    const uint32_t nByte = in.take(1);
    const int32_t n = static_cast<int32_t>(nByte < 200 ? 2 + nByte % 30 : 2 + nByte % 254);
    // n is at least 2, so the modulus is never 0 and k lies in 1..n-1, leaving at least one parity
    // shard.
    const int32_t k = static_cast<int32_t>(1 + in.take(1) % static_cast<uint32_t>(n - 1));
    const int32_t p = n - k;
    const uint32_t root = in.take(1);
    const size_t length = in.take(2) % 700;
    const size_t skew = in.take(1) % 8;

    const Bytes fieldBytes = makeField(poly);
    const auto* field = reinterpret_cast<const GFContext_8u*>(fieldBytes.data());
    int32_t contextSize = 0;
    CHECK(zansStripeGetSize_8u(n, k, &contextSize) == StatusOk);
    Codec codecs[2];
    const char* caps[2] = {"scalar", nullptr};
    for (int i = 0; i < 2; ++i) {
        // The nonzero fill shows that Init does not depend on zeroed memory.
        codecs[i].context.assign(static_cast<size_t>(contextSize), 0xA5);
        setCap(caps[i]);
        const Status s =
            zansStripeInit_8u(n, k, field, root, reinterpret_cast<StripeContext_8u*>(codecs[i].context.data()));
        // A zero first root must be refused, and there is then no codec to test further.
        if ((root & 0xFF) == 0) {
            CHECK(s == StatusBadArgument);
            return 0;
        }
        CHECK(s == StatusOk);
        int32_t workSize = 0;
        CHECK(zansStripeGetBufferSize_8u(codecs[i].get(), &workSize) == StatusOk);
        codecs[i].work.assign(static_cast<size_t>(workSize), 0x5A);
    }
    setCap(nullptr);
    const Oracle oracle(field, n, k, root & 0xFF);

    // Erasures: the raw list, which may be invalid.
    const int32_t listed = static_cast<int32_t>(in.take(1) % static_cast<uint32_t>(p + 2));
    std::vector<int32_t> erasures;
    // Entries run from -2 to 253, which gives negative positions and, for smaller n, positions
    // past the last shard.
    for (int32_t i = 0; i < listed; ++i) erasures.push_back(static_cast<int32_t>(in.take(1)) - 2);
    bool valid = true;
    {
        std::vector<bool> seen(static_cast<size_t>(n), false);
        if (listed > p) valid = false;
        for (int32_t e : erasures) {
            // The range tests come first because they guard the index into seen. A repeated
            // position also makes the list invalid.
            if (e < 0 || e >= n || seen[static_cast<size_t>(e)]) valid = false;
            else seen[static_cast<size_t>(e)] = true;
        }
    }

    // Data from the input (repeated), encoded by both sets.
    Stripe stripes[2] = {Stripe(n, length, skew), Stripe(n, length, (skew + 3) % 8)};
    // This does not consume the input: the same bytes are read again below as damage.
    for (int32_t j = 0; j < k; ++j)
        for (size_t c = 0; c < length; ++c)
            stripes[0].ptr[static_cast<size_t>(j)][c] =
                in.size ? in.data[(static_cast<size_t>(j) * length + c) % in.size] : static_cast<uint8_t>(c);
    stripes[1].copyFrom(stripes[0]);
    for (int i = 0; i < 2; ++i)
        CHECK(zansStripeEncode_8u(stripes[i].ptr.data(), stripes[i].ptr.data() + k, length, codecs[i].get()) ==
              StatusOk);
    CHECK(stripes[0].same(stripes[1]));
    // The step grows with c to limit the encoder runs: columns 0 to 8, then 10, 12, 14, 16, 19 and
    // so on.
    for (size_t c = 0; c < length; c += 1 + c / 8) CHECK(oracle.isCodeword(stripes[0].column(c)));
    Stripe clean(n, length, 0);
    clean.copyFrom(stripes[0]);

    // Rebuild of the pattern, when it is one.
    for (int i = 0; i < 2; ++i) {
        Stripe& s = stripes[i];
        // In-range shards are overwritten even when the list is invalid, so a rebuild that does
        // nothing cannot pass for a valid one.
        for (int32_t e : erasures)
            if (e >= 0 && e < n && length) std::memset(s.ptr[static_cast<size_t>(e)], 0xEE, length);
        int32_t planSize = 0;
        zansStripePlanGetSize_8u(n, k, p, &planSize);
        Bytes work(static_cast<size_t>(planSize));
        const Status st = zansStripeRebuildOnce_8u(erasures.data(), listed, nullptr, 0, s.ptr.data(), length,
                                                   codecs[i].get(), work.data());
        CHECK(st == (valid ? StatusOk : StatusBadArgument));
        // After a refusal the overwritten shards are restored here, because the later stages must
        // start from codewords.
        if (!valid) s.copyFrom(clean);
        CHECK(s.same(clean));
    }

    // Damage from the rest of the input: (column, shard, value) triples.
    while (in.size >= 4 && length > 0) {
        const size_t c = in.take(2) % length;
        const size_t shard = in.take(1) % static_cast<uint32_t>(n);
        const uint8_t v = static_cast<uint8_t>(in.take(1));
        stripes[0].ptr[shard][c] ^= v;
        stripes[1].ptr[shard][c] ^= v;
    }
    Stripe damaged(n, length, 0);
    damaged.copyFrom(stripes[0]);

    uint64_t badCounts[2];
    std::vector<uint64_t> badLists[2];
    for (int i = 0; i < 2; ++i) {
        // The spare entry keeps the list non-empty at length 0. Unused entries hold all ones, so
        // comparing whole lists also covers what lies beyond the count.
        badLists[i].assign(length + 1, ~uint64_t{0});
        CHECK(zansStripeVerify_8u(stripes[i].ptr.data(), length, badLists[i].data(), static_cast<int32_t>(length),
                                  &badCounts[i], codecs[i].get(), codecs[i].work.data()) == StatusOk);
    }
    CHECK(badCounts[0] == badCounts[1] && badLists[0] == badLists[1]);
    {
        size_t next = 0;
        for (size_t c = 0; c < length; ++c) {
            const bool bad = !oracle.isCodeword(stripes[0].column(c));
            // Requires the list to name the bad columns in increasing order. A good column in the
            // list stalls next and fails here or at the final count.
            if (bad) CHECK(next < badCounts[0] && badLists[0][next++] == c);
        }
        CHECK(next == badCounts[0]);
    }

    // Correct with the erasure list (valid or not).
    std::vector<StripeFix> fixes[2];
    std::vector<uint64_t> failed[2];
    uint64_t fixCounts[2] = {}, failedCounts[2] = {};
    Status statuses[2];
    for (int i = 0; i < 2; ++i) {
        fixes[i].resize(64);
        failed[i].resize(length + 1);
        statuses[i] = zansStripeCorrect_8u(erasures.data(), listed, stripes[i].ptr.data(), length, fixes[i].data(), 64,
                                           &fixCounts[i], failed[i].data(), static_cast<int32_t>(length),
                                           &failedCounts[i], codecs[i].get(), codecs[i].work.data());
    }
    CHECK(statuses[0] == statuses[1] && stripes[0].same(stripes[1]));
    if (!valid) {
        // A refused call must leave the damaged shards exactly as they were.
        CHECK(statuses[0] == StatusBadArgument && stripes[0].same(damaged));
        return 0;
    }
    CHECK(fixCounts[0] == fixCounts[1] && failedCounts[0] == failedCounts[1]);
    CHECK((statuses[0] == StatusOk) == (failedCounts[0] == 0));
    CHECK(statuses[0] == StatusOk || statuses[0] == StatusDecodeFailure);
    size_t nextFailed = 0;
    for (size_t c = 0; c < length; ++c) {
        const Bytes col = stripes[0].column(c);
        if (nextFailed < failedCounts[0] && failed[0][nextFailed] == c) {
            ++nextFailed;
            CHECK(col == damaged.column(c));
            continue;
        }
        // Only a codeword is required, not the original column: damage beyond the code's capacity
        // may be corrected to a different codeword.
        CHECK(oracle.isCodeword(col));
    }
    // Fails if a listed column was never matched, as with an entry out of order, repeated or not
    // below length.
    CHECK(nextFailed == failedCounts[0]);
    return 0;
}
