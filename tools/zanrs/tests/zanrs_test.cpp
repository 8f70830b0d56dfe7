// SPDX-License-Identifier: Apache-2.0 OR MIT
// zanrs: checksums, the header copies and the layout, the engine on buffers
// (round trips, a damage table with the honesty invariant, random damage),
// the older format, and the command line on real files (exit statuses,
// outputs that are never lost, interruption and a full disk on POSIX).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "checksum.hpp"
#include "cli.hpp"
#include "codeword_codec.hpp"
#include "engine.hpp"
#include "format.hpp"
#include "large_buffer.hpp"
#include "legacy/v1.hpp"
#include "little_endian.hpp"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#define XXH_INLINE_ALL
#include "xxhash.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(size);
    for (std::uint8_t& v : b) v = static_cast<std::uint8_t>(random());
    return b;
}

// Data as files hold it: text, zeros (a sparse region) and random bytes.
Bytes mixedData(std::size_t size, unsigned seed) {
    Bytes b = randomBytes(size, seed);
    const std::string line = "line of text, the same again and again; ";
    for (std::size_t i = 0; i < size / 3; ++i) b[i] = static_cast<std::uint8_t>(line[i % line.size()]);
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(size / 3), b.begin() + static_cast<std::ptrdiff_t>(size / 2), 0);
    return b;
}

zanrs::ProtectOptions options(int n = 255, int k = 223, int depth = 0, unsigned threads = 0) {
    zanrs::ProtectOptions o;
    o.code.n = n;
    o.code.k = k;
    o.depth = depth;
    o.threads = threads;
    return o;
}

// ---- Checksums --------------------------------------------------------------

TEST(ZanrsChecksum, Crc32cKnownValueAndInstructionAgreesWithTable) {
    const std::string text = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(zanrs::crc32c(0, p, text.size()), 0xE3069283u);
    EXPECT_EQ(zanrs::crc32cPortable(0, p, text.size()), 0xE3069283u);
    // Continuation, every length and alignment up to 64.
    const Bytes data = randomBytes(200, 3);
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t size = 0; size <= 64; ++size) {
            const std::uint32_t whole = zanrs::crc32cPortable(0, data.data() + start, size);
            EXPECT_EQ(zanrs::crc32c(0, data.data() + start, size), whole);
            const std::size_t half = size / 2;
            EXPECT_EQ(zanrs::crc32c(zanrs::crc32c(0, data.data() + start, half), data.data() + start + half, size - half),
                      whole);
        }
}

// Four interleaved chains give what four separate ones do, from any start
// values, lengths and alignments; and so do the batched unit checks.
TEST(ZanrsChecksum, FourCrcsAtOnceAndBatchedUnitChecks) {
    const Bytes data = randomBytes(4 * 600, 9);
    for (const std::size_t size : {0, 1, 7, 8, 9, 63, 508, 511}) {
        const std::uint8_t* p[4] = {&data[1], &data[600 + 3], &data[1200 + 8], &data[1800 + 5]};
        std::uint32_t crc[4] = {0, 1, 0xFFFFFFFFu, 0x12345678u}, want[4];
        for (int s = 0; s < 4; ++s) want[s] = zanrs::crc32cPortable(crc[s], p[s], size);
        zanrs::crc32cFour(crc, p, size);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(crc[s], want[s]) << size << " " << s;
    }
    const zanrs::UnitKey keys[] = {zanrs::UnitKey::unbound(), zanrs::UnitKey::of(zanrs::Identity{7})};
    for (const zanrs::UnitKey& key : keys) {
        const std::uint64_t numbers[] = {1, 2, 2047, 2049, 5, 1u << 30, 9};
        const std::uint8_t* payloads[7];
        for (int i = 0; i < 7; ++i) payloads[i] = &data[static_cast<std::size_t>(i) * 300];
        std::uint32_t checks[7];
        zanrs::unitChecks(key, numbers, 7, zanrs::Role::parity, payloads, checks);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(checks[i], zanrs::unitCheck(key, numbers[i], zanrs::Role::parity, payloads[i]));
    }
}

TEST(ZanrsChecksum, Blake2bKnownDigestsAndIncrementalUpdates) {
    auto hex = [](const zanrs::Digest& d) {
        std::string s;
        char two[3];
        for (const std::uint8_t b : d) {
            std::snprintf(two, sizeof two, "%02x", b);
            s += two;
        }
        return s;
    };
    const std::string abc = "abc";
    EXPECT_EQ(hex(zanrs::blake2b256(reinterpret_cast<const std::uint8_t*>(abc.data()), 3)),
              "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
    // Bytes 7i + 1, lengths around the 128-byte block.
    const struct {
        std::size_t size;
        const char* digest;
    } known[] = {{0, "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
                 {127, "3b03a73c3c02e3eef11be3e2e16c12ccf6090dea00aa861ded320910892e13ac"},
                 {128, "6b89237e0a469a721c700b8bbcb51b6231c48e71ff023e0e3444ec84882ae32e"},
                 {129, "524a9dc9d008a9ce1d9d2a111bcd10d2461a02dadf30ec5a47225501608a87eb"},
                 {1000, "1d16566788d72e44f7c8ca9aaf73edc64bb03fc69322cb735f49974d7c9ce383"}};
    Bytes data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (const auto& k : known) {
        EXPECT_EQ(hex(zanrs::blake2b256(data.data(), k.size)), k.digest) << k.size;
        zanrs::Blake2b h;  // the same bytes in uneven pieces
        for (std::size_t at = 0, piece = 1; at < k.size; at += piece, piece = piece * 3 % 200 + 1)
            h.update(data.data() + at, std::min(piece, k.size - at));
        EXPECT_EQ(hex(h.finish()), k.digest) << k.size;
    }
}

// ---- Header copies and layout ----------------------------------------------

TEST(ZanrsFormat, HeaderCopyRoundTripsAndEverySingleBitFlipIsRefused) {
    zanrs::HeaderCopy h;
    h.code = zanrs::CodeSpec{0x12B, 200, 170, 3, 1, zanrs::Basis::conventional};
    h.depth = 999;
    h.unit = 4096;
    h.dataLength = 0x0123456789ull;
    h.dataHash = zanrs::blake2b256(nullptr, 0);
    const zanrs::UnitBytes bytes = zanrs::writeCopy(h);
    std::string why;
    const std::optional<zanrs::HeaderCopy> read = zanrs::readCopy(bytes.data(), why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->code, h.code);
    EXPECT_EQ(read->depth, 999);
    EXPECT_EQ(read->unit, 4096u);
    EXPECT_EQ(read->dataLength, h.dataLength);
    EXPECT_EQ(read->dataHash, h.dataHash);
    for (std::size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
        zanrs::UnitBytes damaged = bytes;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(zanrs::readCopy(damaged.data(), why)) << bit;
    }
    // A sound checksum over fields no reader may trust is refused too.
    const struct {
        const char* what;
        std::function<void(zanrs::HeaderCopy&)> change;
    } bad[] = {{"k >= n", [](zanrs::HeaderCopy& c) { c.code.k = c.code.n; }},
               {"n > 255", [](zanrs::HeaderCopy& c) { c.code.n = 300; }},
               {"degree 9", [](zanrs::HeaderCopy& c) { c.code.polynomial = 0x211; }},
               {"depth 0", [](zanrs::HeaderCopy& c) { c.depth = 0; }},
               {"group too large", [](zanrs::HeaderCopy& c) { c.code.k = 1, c.depth = 60000; }},
               {"length beyond 2^56", [](zanrs::HeaderCopy& c) { c.dataLength = std::uint64_t{1} << 60; }}};
    for (const auto& b : bad) {
        zanrs::HeaderCopy c = h;
        b.change(c);
        EXPECT_FALSE(zanrs::readCopy(zanrs::writeCopy(c).data(), why)) << b.what;
    }
}

TEST(ZanrsFormat, LayoutGroupsTileTheDataAndTheUnits) {
    const zanrs::CodeSpec code;
    const int depth = 100;
    for (const std::uint64_t length :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{508}, std::uint64_t{509}, std::uint64_t{100 * 508},
          std::uint64_t{100 * 508 + 1}, std::uint64_t{250 * 508}, std::uint64_t{300 * 508 + 7},
          std::uint64_t{5} << 30, std::uint64_t{1} << 45}) {
        const zanrs::Layout layout(code, depth, length);
        std::uint64_t data = 0, unit = 0;
        for (std::uint64_t g = 0; g < layout.groups(); ++g) {
            if (layout.groups() > 100 && g == 2) g = layout.groups() - 3;  // the middle repeats itself
            const zanrs::Layout::Group group = layout.group(g);
            if (layout.groups() > 100 && g == layout.groups() - 3) {
                data = group.dataOffset;
                unit = group.firstUnit;
            }
            EXPECT_EQ(group.dataOffset, data);
            EXPECT_EQ(group.firstUnit, unit);
            EXPECT_GE(group.codewords * std::uint64_t{223}, group.dataUnits * 512);
            EXPECT_LE(group.dataUnits, std::uint64_t{2 * depth - 1});
            if (layout.groups() > 1) EXPECT_GE(group.dataUnits, std::uint64_t{depth});
            data += group.dataBytes;
            unit += group.units();
        }
        EXPECT_EQ(data, length);
        EXPECT_EQ(unit, layout.units());
        EXPECT_EQ(layout.fileSize() % 512, 0u);
    }
}

// A unit's check is the CRC-32C of the identity, the unit number as 7
// bytes, the role and the payload, computed here by concatenation against
// the engine's precomputed identity state; changing any one of them breaks
// it. Version 2 checks stay what they were.
TEST(ZanrsFormat, UnitChecksBindIdentityNumberAndRole) {
    const zanrs::Identity id{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};
    zanrs::Identity other = id;
    other[15] ^= 1;
    const zanrs::UnitKey key = zanrs::UnitKey::of(id);
    Bytes unit = randomBytes(512, 12);
    const std::uint64_t number = 0x0000123456789ABCull;
    zanrs::sealUnit(key, number, zanrs::Role::parity, unit.data());

    Bytes joined(id.begin(), id.end());
    for (int i = 0; i < 7; ++i) joined.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    joined.push_back(1);  // parity
    joined.insert(joined.end(), unit.begin(), unit.begin() + 508);
    const std::uint32_t expected = zanrs::crc32cPortable(0, joined.data(), joined.size());
    EXPECT_EQ(zanrs::unitCheck(key, number, zanrs::Role::parity, unit.data()), expected);
    EXPECT_TRUE(zanrs::unitSound(key, number, zanrs::Role::parity, unit.data()));

    const struct {
        const char* what;
        zanrs::UnitKey key;
        std::uint64_t number;
        zanrs::Role role;
    } wrong[] = {{"another identity", zanrs::UnitKey::of(other), number, zanrs::Role::parity},
                 {"another number", key, number + 1, zanrs::Role::parity},
                 {"another role", key, number, zanrs::Role::data},
                 {"no identity (version 2)", zanrs::UnitKey::unbound(), number, zanrs::Role::parity}};
    for (const auto& w : wrong) EXPECT_FALSE(zanrs::unitSound(w.key, w.number, w.role, unit.data())) << w.what;

    // Version 2: the number as 8 bytes and the payload; the role is not bound.
    zanrs::sealUnit(zanrs::UnitKey::unbound(), 77, zanrs::Role::data, unit.data());
    Bytes v2(8, 0);
    v2[0] = 77;
    v2.insert(v2.end(), unit.begin(), unit.begin() + 508);
    EXPECT_EQ(zanrs::unitCheck(zanrs::UnitKey::unbound(), 77, zanrs::Role::parity, unit.data()),
              zanrs::crc32cPortable(0, v2.data(), v2.size()));
}

TEST(ZanrsFormat, CopiesOfBothVersionsAndWhenTwoDescribeTheSameFile) {
    zanrs::HeaderCopy h;
    h.identity = zanrs::Identity{9, 8, 7};
    h.depth = 300;
    h.unit = 2048;
    h.dataLength = 123456;
    h.dataHash = zanrs::blake2b256(nullptr, 0);
    std::string why;
    const auto v3 = zanrs::readCopy(zanrs::writeCopy(h).data(), why);
    ASSERT_TRUE(v3) << why;
    EXPECT_EQ(v3->version, 3);
    EXPECT_EQ(v3->identity, h.identity);
    zanrs::HeaderCopy old = h;
    old.version = 2;
    old.identity.reset();
    const auto v2 = zanrs::readCopy(zanrs::writeCopy(old).data(), why);
    ASSERT_TRUE(v2) << why;
    EXPECT_EQ(v2->version, 2);
    EXPECT_FALSE(v2->identity);
    // Each version's own fields are its own: an identity in a version 2
    // copy is a reserved byte that is not zero.
    zanrs::UnitBytes forged = zanrs::writeCopy(old);
    forged[80] = 1;
    zanrs::put32(&forged[508], zanrs::crc32c(0, forged.data(), 508));
    EXPECT_FALSE(zanrs::readCopy(forged.data(), why));

    zanrs::HeaderCopy early = h;  // written before the length and hash were known
    early.unit = 0;
    early.dataLength.reset();
    early.dataHash.reset();
    EXPECT_TRUE(zanrs::sameDescription(h, early));
    const struct {
        const char* what;
        std::function<void(zanrs::HeaderCopy&)> change;
        bool same;
    } cases[] = {{"another unit and the last-unit flag", [](zanrs::HeaderCopy& c) { c.unit = 0, c.lastUnit = true; }, true},
                 {"another identity", [](zanrs::HeaderCopy& c) { c.identity = zanrs::Identity{1}; }, false},
                 {"another length", [](zanrs::HeaderCopy& c) { c.dataLength = 123457; }, false},
                 {"another hash", [](zanrs::HeaderCopy& c) { (*c.dataHash)[0] ^= 1; }, false},
                 {"another depth", [](zanrs::HeaderCopy& c) { c.depth = 301; }, false},
                 {"another code", [](zanrs::HeaderCopy& c) { c.code.k = 191; }, false},
                 {"version 2", [](zanrs::HeaderCopy& c) { c.version = 2, c.identity.reset(); }, false}};
    for (const auto& c : cases) {
        zanrs::HeaderCopy changed = h;
        c.change(changed);
        EXPECT_EQ(zanrs::sameDescription(h, changed), c.same) << c.what;
    }
}

// ---- Engine: round trips ----------------------------------------------------

TEST(ZanrsEngine, RoundTripsOfManySizesAndCodes) {
    const struct {
        int n, k, fcr, depth;
    } codes[] = {{255, 223, 0, 0}, {255, 223, 0, 30}, {204, 188, 1, 20}, {40, 20, 120, 7}, {255, 253, 0, 64}};
    for (const auto& c : codes) {
        for (const std::size_t size : {0, 1, 507, 508, 509, 5000, 61 * 508 + 3, 200000}) {
            zanrs::ProtectOptions o = options(c.n, c.k, c.depth, 3);
            o.code.firstRootExponent = c.fcr;
            const Bytes data = mixedData(size, static_cast<unsigned>(size));
            const Bytes file = zanrs::protectBuffer(data, o);
            const int depth = c.depth == 0 ? zanrs::defaultDepth(o.code) : c.depth;
            EXPECT_EQ(file.size(), zanrs::Layout(o.code, depth, size).fileSize());
            Bytes back;
            const zanrs::RepairReport r = zanrs::repairBuffer(file, &back);
            EXPECT_TRUE(r.intact()) << c.n << "," << c.k << " size " << size;
            EXPECT_FALSE(r.damageFound());
            EXPECT_TRUE(r.hashKnown && r.hashMatches);
            EXPECT_EQ(back, data);
            EXPECT_EQ(r.code, o.code);
        }
    }
}

// Input of unknown length is encoded a whole group at a time (the group's
// shape is known only once the data after it have been read); input of
// known length streams through encodePart a batch of data shards at a time.
// Both must give the same bytes, for any batch, whether shard boundaries
// fall inside units or not, with several groups and the deeper last one.
TEST(ZanrsEngine, StreamedEncodeGivesTheWholeGroupBytes) {
    const struct {
        int n, k, depth;
        std::size_t size;
    } cases[] = {
        {255, 223, 148 * 223, 3 * 508 * 223 + 77},  // d not a multiple of 512: boundaries inside units
        {255, 223, 40, 7 * 40 * 508 - 100},   // 6 groups, the last of 80 units minus a part
        {40, 20, 64, 200000},                  // d = 1639
        {12, 8, 3, 508 * 11 + 1},              // tiny shards: several units a shard, parity padded
        {255, 223, 148 * 223, 20u << 20},     // more than one piece of input a group
    };
    for (const auto& c : cases) {
        const Bytes data = mixedData(c.size, static_cast<unsigned>(c.size));
        zanrs::ProtectOptions o = options(c.n, c.k, c.depth, 3);
        o.identity = zanrs::Identity{1, 2, 3};
        zanrs::MemorySource unknown(data);
        zanrs::MemorySink whole;
        zanrs::protect(unknown, std::nullopt, whole, o);
        for (const int batch : {1, 2, 3, 7, 0}) {
            o.batchShards = batch;
            EXPECT_TRUE(zanrs::protectBuffer(data, o) == whole.bytes())
                << c.n << "," << c.k << " depth " << c.depth << " size " << c.size << " batch " << batch;
        }
    }
}

// Codes stated with a root step and a symbol basis (the CCSDS code: roots
// beta^(112 + i), beta = alpha^11 over 0x187, dual-basis symbols, and a
// plain root step): the header records them, decode needs no options, and
// damage is repaired as with the library's own codes.
TEST(ZanrsEngine, RootStepAndDualBasisCodes) {
    const struct {
        unsigned poly;
        int fcr, step;
        zanrs::Basis basis;
    } codes[] = {{0x187, 112, 11, zanrs::Basis::dual}, {0x11D, 1, 7, zanrs::Basis::conventional}};
    for (const auto& c : codes) {
        zanrs::ProtectOptions o = options(255, 223, 0, 2);
        o.code.polynomial = c.poly;
        o.code.firstRootExponent = c.fcr;
        o.code.rootStep = c.step;
        o.code.basis = c.basis;
        ASSERT_EQ(zanrs::checkCode(o.code), "");
        const Bytes data = mixedData(120000, 4);
        Bytes file = zanrs::protectBuffer(data, o);
        for (std::size_t i = 30000; i < 30000 + 4096; ++i) file[i] = 0;
        Bytes back;
        const zanrs::RepairReport r = zanrs::repairBuffer(file, &back);
        EXPECT_TRUE(r.intact()) << c.step;
        EXPECT_TRUE(r.damageFound());
        EXPECT_EQ(back, data);
        EXPECT_EQ(r.code, o.code);
    }
    zanrs::CodeSpec bad = options().code;
    bad.rootStep = 5;  // 255 = 3 * 5 * 17: alpha^5 is not primitive
    EXPECT_NE(zanrs::checkCode(bad).find("shares a factor"), std::string::npos) << zanrs::checkCode(bad);
    bad.rootStep = 1;
    bad.basis = zanrs::Basis::dual;  // the dual basis is defined over 0x187 only
    EXPECT_NE(zanrs::checkCode(bad), "");
}

// The output does not depend on the thread count, nor on whether the length
// was announced or the sink could complete the early copies.
// (With the identity fixed: otherwise every run gives the file a new one.)
TEST(ZanrsEngineConcurrency, SameBytesWithAnyThreadCountAndConcurrentRepairs) {
    const Bytes data = mixedData(3 * 40 * 508 + 99, 5);
    auto fixed = [](zanrs::ProtectOptions o) {
        o.identity = zanrs::Identity{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        return o;
    };
    const Bytes one = zanrs::protectBuffer(data, fixed(options(255, 223, 40, 1)));
    for (const unsigned threads : {2u, 8u, 0u})
        EXPECT_EQ(zanrs::protectBuffer(data, fixed(options(255, 223, 40, threads))), one);
    zanrs::MemorySource in(data);
    zanrs::MemorySink streamed;
    zanrs::protect(in, std::nullopt, streamed, fixed(options(255, 223, 40, 4)));
    EXPECT_EQ(streamed.bytes(), one);

    Bytes damaged = one;
    for (std::size_t i = 2000; i < 2000 + 1024; ++i) damaged[i] = 0;
    std::vector<std::thread> threads;
    std::vector<Bytes> outputs(4);
    std::vector<int> intact(4);
    for (std::size_t t = 0; t < outputs.size(); ++t)
        threads.emplace_back([&, t] {
            zanrs::RepairOptions r;
            r.threads = static_cast<unsigned>(t + 1);
            intact[t] = zanrs::repairBuffer(damaged, &outputs[t], r).intact();
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t t = 0; t < outputs.size(); ++t) {
        EXPECT_TRUE(intact[t]);
        EXPECT_EQ(outputs[t], data);
    }
}

// Each protection gets its own identity unless one is given; the report
// names it, and version 2 files (without one) are written and read.
TEST(ZanrsEngine, IdentityIsFreshUnlessFixedAndVersionTwoStillReads) {
    const Bytes data = mixedData(20000, 6);
    zanrs::ProtectOptions o = options(255, 223, 10, 2);
    const Bytes a = zanrs::protectBuffer(data, o), b = zanrs::protectBuffer(data, o);
    EXPECT_NE(a, b);
    Bytes back;
    const zanrs::RepairReport ra = zanrs::repairBuffer(a, &back), rb = zanrs::repairBuffer(b, nullptr);
    EXPECT_TRUE(ra.intact() && rb.intact());
    EXPECT_EQ(back, data);
    ASSERT_TRUE(ra.identity && rb.identity);
    EXPECT_NE(*ra.identity, *rb.identity);
    EXPECT_EQ(ra.formatVersion, 3);

    o.identity = zanrs::Identity{0xAB};
    const Bytes fixed = zanrs::protectBuffer(data, o);
    EXPECT_EQ(zanrs::protectBuffer(data, o), fixed);
    EXPECT_EQ(zanrs::repairBuffer(fixed, nullptr).identity, o.identity);

    o.formatVersion = 2;
    Bytes old = zanrs::protectBuffer(data, o);
    std::fill(old.begin() + 3072, old.begin() + 3584, std::uint8_t{0});  // one unit
    const zanrs::RepairReport r = zanrs::repairBuffer(old, &back);
    EXPECT_TRUE(r.intact());
    EXPECT_EQ(r.formatVersion, 2);
    EXPECT_FALSE(r.identity);
    EXPECT_EQ(back, data);
    o.formatVersion = 4;
    EXPECT_THROW(zanrs::protectBuffer(data, o), std::invalid_argument);
}

// The data hash as written by default: XXH3-128 of the 1 MiB leaves'
// XXH3-128 digests and then of the length, computed here from the hash
// itself; BLAKE2b files (older version 3 ones) still verify and still see
// damage the unit checks cannot.
TEST(ZanrsEngine, DataHashKindsAreRecordedAndChecked) {
    const Bytes data = mixedData((3u << 20) + 12345, 7);
    zanrs::ProtectOptions o = options(255, 223, 3000, 2);
    Bytes file = zanrs::protectBuffer(data, o);
    std::string why;
    const std::optional<zanrs::HeaderCopy> copy = zanrs::readCopy(file.data(), why);
    ASSERT_TRUE(copy && copy->dataHash) << why;
    EXPECT_EQ(copy->hashKind, zanrs::HashKind::xxh3Leaves);
    XXH3_state_t* root = XXH3_createState();
    XXH3_128bits_reset(root);
    // Leaves restart at every group (3000 data units here).
    const zanrs::Layout layout(o.code, 3000, data.size());
    for (std::uint64_t g = 0; g < layout.groups(); ++g) {
        const zanrs::Layout::Group group = layout.group(g);
        for (std::uint64_t at = 0; at < group.dataBytes; at += std::uint64_t{1} << 20) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(1u << 20, group.dataBytes - at));
            XXH128_canonical_t leaf;
            XXH128_canonicalFromHash(&leaf, XXH3_128bits(&data[group.dataOffset + at], take));
            XXH3_128bits_update(root, leaf.digest, 16);
        }
    }
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(data.size()) >> (8 * i));
    XXH3_128bits_update(root, length, 8);
    XXH128_canonical_t expected;
    XXH128_canonicalFromHash(&expected, XXH3_128bits_digest(root));
    XXH3_freeState(root);
    zanrs::Digest want{};
    std::copy(std::begin(expected.digest), std::end(expected.digest), want.begin());
    EXPECT_EQ(*copy->dataHash, want);

    o.hashKind = zanrs::HashKind::blake2bLeaves;
    Bytes old = zanrs::protectBuffer(data, o);
    ASSERT_EQ(zanrs::readCopy(old.data(), why)->hashKind, zanrs::HashKind::blake2bLeaves);
    Bytes back;
    EXPECT_TRUE(zanrs::repairBuffer(old, &back).intact());
    EXPECT_EQ(back, data);
    // Two data units of the same group swapped with their checks fixed up
    // to their new places pass every unit check; only the hash sees it.
    for (Bytes* f : {&file, &old}) {
        const zanrs::RepairReport before = zanrs::repairBuffer(*f, nullptr);
        const zanrs::Layout l(o.code, 3000, data.size(), zanrs::UnitKey::of(*zanrs::readCopy(f->data(), why)));
        std::uint8_t* a = f->data() + zanrs::Layout::fileUnit(10) * 512;
        std::uint8_t* b = f->data() + zanrs::Layout::fileUnit(11) * 512;
        std::swap_ranges(a, a + 508, b);
        zanrs::sealUnit(l.unitKey(), zanrs::Layout::fileUnit(10), zanrs::Role::data, a);
        zanrs::sealUnit(l.unitKey(), zanrs::Layout::fileUnit(11), zanrs::Role::data, b);
        const zanrs::RepairReport after = zanrs::repairBuffer(*f, nullptr);
        EXPECT_TRUE(before.intact());
        EXPECT_FALSE(after.intact());
        EXPECT_FALSE(after.hashMatches);
    }
}

// ---- Engine: the damage table -----------------------------------------------

using Damage = std::function<void(Bytes&)>;

Damage zero(std::size_t offset, std::size_t count, std::uint8_t value = 0) {
    return [=](Bytes& f) {
        for (std::size_t i = offset; i < offset + count && i < f.size(); ++i) f[i] = value;
    };
}
Damage flipBit(std::size_t offset, int bit) {
    return [=](Bytes& f) { f[offset] ^= static_cast<std::uint8_t>(1u << bit); };
}
Damage cutEnd(std::size_t count) {
    return [=](Bytes& f) { f.resize(f.size() - std::min(count, f.size())); };
}
Damage insert(std::size_t offset, std::size_t count) {
    return [=](Bytes& f) { f.insert(f.begin() + static_cast<std::ptrdiff_t>(offset), count, std::uint8_t{0x55}); };
}
Damage erase(std::size_t offset, std::size_t count) {
    return [=](Bytes& f) {
        f.erase(f.begin() + static_cast<std::ptrdiff_t>(offset), f.begin() + static_cast<std::ptrdiff_t>(offset + count));
    };
}
Damage randomBytesAt(double rate, unsigned seed) {
    return [=](Bytes& f) {
        std::mt19937 random(seed);
        const std::size_t count = static_cast<std::size_t>(static_cast<double>(f.size()) * rate);
        for (std::size_t i = 0; i < count; ++i) f[random() % f.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
    };
}
Damage pages(std::size_t from, std::size_t span, int count, unsigned seed) {
    return [=](Bytes& f) {
        std::mt19937 random(seed);
        for (int i = 0; i < count; ++i) zero(from + random() % span, 4096)(f);
    };
}
Damage duplicate(std::size_t from, std::size_t count, std::size_t to) {
    return [=](Bytes& f) {
        const Bytes copy(f.begin() + static_cast<std::ptrdiff_t>(from),
                         f.begin() + static_cast<std::ptrdiff_t>(from + count));
        f.insert(f.begin() + static_cast<std::ptrdiff_t>(to), copy.begin(), copy.end());
    };
}
Damage swap(std::size_t a, std::size_t b, std::size_t count) {
    return [=](Bytes& f) {
        std::swap_ranges(f.begin() + static_cast<std::ptrdiff_t>(a), f.begin() + static_cast<std::ptrdiff_t>(a + count),
                         f.begin() + static_cast<std::ptrdiff_t>(b));
    };
}
Damage both(Damage a, Damage b) {
    return [=](Bytes& f) {
        a(f);
        b(f);
    };
}

// Every byte where `out` differs from `data` lies in a range the report
// names (or beyond what was written), and the report's verdict is honest.
void expectHonest(const Bytes& data, const Bytes& out, const zanrs::RepairReport& r, const std::string& row) {
    if (r.intact()) {
        EXPECT_EQ(out, data) << row << ": reported intact with different data";
        return;
    }
    std::size_t range = 0;
    for (std::size_t i = 0; i < std::min(out.size(), data.size()); ++i) {
        if (out[i] == data[i]) continue;
        while (range < r.unrepaired.size() && r.unrepaired[range].offset + r.unrepaired[range].length <= i) ++range;
        const bool covered = range < r.unrepaired.size() && r.unrepaired[range].offset <= i;
        if (!covered && r.unrepairedBytes > 0) {
            ADD_FAILURE() << row << ": byte " << i << " differs outside every reported range";
            return;
        }
    }
}

// `longer` is `prefix` followed by zeros only.
void expectPrefixThenZeros(const Bytes& longer, const Bytes& prefix, const std::string& row) {
    ASSERT_GE(longer.size(), prefix.size()) << row;
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), longer.begin())) << row;
    EXPECT_TRUE(std::all_of(longer.begin() + static_cast<std::ptrdiff_t>(prefix.size()), longer.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << row;
}

struct Row {
    const char* kind;
    Damage damage;
    bool repaired;
};

// A sink that takes positional writes from any thread, as an output file
// does: decoding to it takes the path that checks, hashes and writes a
// clean group a leaf at a time (with the default gathered write).
class PositionalSink final : public zanrs::Sink {
public:
    void write(const std::uint8_t* data, std::size_t size) override { writeAt(bytes.size(), data, size); }
    bool parallelWrites() const override { return true; }
    void writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytes.size() < offset + size) bytes.resize(static_cast<std::size_t>(offset + size));
        std::copy(data, data + size, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    // As a file's size: cut, or extended with zeros.
    void truncate(std::uint64_t size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes.resize(static_cast<std::size_t>(size));
    }
    Bytes bytes;

private:
    std::mutex mutex_;
};

void runTable(const Bytes& data, const Bytes& file, const std::vector<Row>& rows,
              const zanrs::RepairOptions& options = {}) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        Bytes damaged = file;
        row.damage(damaged);
        Bytes out;
        zanrs::RepairReport decoded, verified;
        try {
            decoded = zanrs::repairBuffer(damaged, &out, options);
            verified = zanrs::repairBuffer(damaged, nullptr, options);
        } catch (const zanrs::FormatError& e) {
            EXPECT_FALSE(row.repaired) << e.what();
            continue;
        }
        EXPECT_EQ(decoded.intact(), row.repaired) << row.kind << ": " << decoded.unrepairedBytes << " bytes not repaired";
        EXPECT_TRUE(decoded.damageFound()) << row.kind;
        expectHonest(data, out, decoded, row.kind);
        // verify says what decode does
        EXPECT_EQ(verified.intact(), decoded.intact()) << row.kind;
        EXPECT_EQ(verified.unrepairedBytes, decoded.unrepairedBytes) << row.kind;
        EXPECT_EQ(verified.unitsDamaged, decoded.unitsDamaged) << row.kind;
        // and decoding to positional writes gives the same bytes and report
        zanrs::MemoryRandomSource in(damaged);
        PositionalSink positional;
        const zanrs::RepairReport written = zanrs::repair(in, &positional, options);
        // (it has the described length, zeros where the ordered output ends)
        EXPECT_EQ(positional.bytes.size(), written.dataLength) << row.kind;
        expectPrefixThenZeros(positional.bytes, out, row.kind);
        EXPECT_EQ(written.intact(), decoded.intact()) << row.kind;
        EXPECT_EQ(written.unrepairedBytes, decoded.unrepairedBytes) << row.kind;
        EXPECT_EQ(written.unitsDamaged, decoded.unitsDamaged) << row.kind;
        EXPECT_EQ(written.hashMatches, decoded.hashMatches) << row.kind;
    }
}

// The damage model with the default code and depth. 24 MiB is one group
// (the last takes the rest); 40 MiB is a whole group and the last.
TEST(ZanrsDamage, DefaultsRepairTheDamageModel) {
    const Bytes data = mixedData(24u << 20, 11);
    const Bytes file = zanrs::protectBuffer(data, zanrs::ProtectOptions{});
    const std::size_t size = file.size();
    const std::size_t MiB = std::size_t{1} << 20, KiB = 1024;
    std::vector<Row> rows = {
        {"512-byte sector at the first data unit", zero(512, 512), true},
        {"512-byte sector, unaligned, in the middle", zero(size / 2 + 100, 512), true},
        {"the last data sector before the last copy", zero(size - 1024, 512), true},
        {"4 KiB page at the start", zero(0, 4096), true},
        {"4 KiB page over the copy at 1 MiB", zero(MiB - 1000, 4096), true},
        {"4 KiB page, unaligned, near the end", zero(size - 9000, 4096), true},
        {"64 KiB hole at the start", zero(0, 65536), true},
        {"64 KiB hole, unaligned, in the middle", zero(size / 3 + 77, 65536), true},
        {"10 scattered pages in 16 MiB", pages(1000, 16 * MiB, 10, 1), true},
        {"300 scattered pages over the file", pages(0, size - 4096, 300, 4), true},
        {"random byte errors at 0.1%", randomBytesAt(0.001, 2), true},
        {"one bit flipped in the first header copy", flipBit(14, 3), true},
        {"first 4 KiB zeroed and a bit in the copy at 1 MiB", both(zero(0, 4096), flipBit(MiB, 0)), true},
        {"last 4 KiB cut off", cutEnd(4096), true},
        {"1 byte deleted in the middle", erase(size / 2 + 5, 1), true},
        {"700 bytes inserted and 100 deleted", both(insert(3 * MiB, 700), erase(9 * MiB, 100)), true},
        {"1 MiB hole at the start", zero(2 * MiB, MiB), true},
        {"1 MiB hole near the end", zero(size - 3 * MiB, MiB), true},
        {"2 MiB hole", zero(7 * MiB + 333, 2 * MiB), true},
        {"3 MiB hole", zero(11 * MiB, 3 * MiB), true},
        {"a hole of 10% of the file", zero(size / 5, size / 10), true},
        {"two 1 MiB holes far apart", both(zero(2 * MiB, MiB), zero(17 * MiB + 5, MiB)), true},
        {"the last 1 MiB cut off", cutEnd(MiB), true},
        {"200 KiB inserted", insert(5 * MiB + 1234, 200 * KiB), true},
        {"2 MiB inserted", insert(13 * MiB + 99, 2 * MiB), true},
        {"200 KiB deleted", erase(6 * MiB + 4321, 200 * KiB), true},
        {"2 MiB deleted", erase(9 * MiB + 7, 2 * MiB), true},
        {"1 MiB stretch duplicated", duplicate(4 * MiB, MiB, 5 * MiB), true},
        {"two 1 MiB stretches swapped", swap(3 * MiB, 15 * MiB, MiB), true},
        {"4 MiB hole: beyond the code", zero(5 * MiB, 4 * MiB), false},
        {"everything after the first 2 MiB cut off", cutEnd(size - 2 * MiB), false},
        {"random byte errors at 3%: beyond the code", randomBytesAt(0.03, 3), false},
    };
    runTable(data, file, rows);
}

// A damaged group is repaired a window of columns at a time and its
// repaired units wait in a store: narrow windows end inside units and cut
// units of every shard in two, a small store makes several bands (each
// running the windows again); the outcome must not change.
TEST(ZanrsDamage, NarrowWindowsAndASmallStoreRepairAlike) {
    const Bytes data = mixedData(6u << 20, 21);
    const Bytes file = zanrs::protectBuffer(data, zanrs::ProtectOptions{});
    const std::size_t size = file.size();
    const std::size_t MiB = std::size_t{1} << 20, KiB = 1024;
    const std::vector<Row> rows = {
        {"600 KiB hole", zero(2 * MiB + 77, 600 * KiB), true},
        {"two 300 KiB holes", both(zero(MiB / 2, 300 * KiB), zero(4 * MiB + 5, 300 * KiB)), true},
        {"100 scattered pages", pages(0, size - 4096, 100, 5), true},
        {"random byte errors at 0.1%", randomBytesAt(0.001, 7), true},
        {"200 KiB inserted", insert(3 * MiB + 1234, 200 * KiB), true},
        {"the parity's last 64 KiB", zero(size - 70000, 65536), true},
        {"1 MiB hole: beyond the code", zero(MiB, MiB), false},
    };
    const struct {
        std::uint64_t window, store;
    } limits[] = {{997, 256 * KiB}, {4096, MiB}, {0, 0}};
    for (const auto& l : limits) {
        SCOPED_TRACE("window " + std::to_string(l.window) + " store " + std::to_string(l.store));
        zanrs::RepairOptions o;
        o.windowColumns = l.window;
        o.storeBytes = l.store;
        runTable(data, file, rows, o);
    }
}

// 64 MiB is one group by default: a hole of up to about 12% of its stream
// is repaired anywhere, where groups of 16 MiB lose data to a 6 MiB hole.
// Its stream (73 MiB) is wider than a default window, so repairs of holes
// that cross every column take several windows.
TEST(ZanrsDamage, OneLargeGroupRepairsWhatSixteenMiBGroupsLose) {
    const std::size_t MiB = std::size_t{1} << 20;
    const Bytes data = mixedData(64 * MiB, 31);
    const zanrs::CodeSpec code;
    ASSERT_EQ(zanrs::Layout(code, zanrs::defaultDepth(code), data.size()).groups(), 1u);
    const Bytes file = zanrs::protectBuffer(data, zanrs::ProtectOptions{});
    {
        Bytes small = zanrs::protectBuffer(data, options(255, 223, 148 * 223));
        zero(20 * MiB, 6 * MiB)(small);
        EXPECT_FALSE(zanrs::repairBuffer(small, nullptr).intact());
    }
    const std::vector<Row> rows = {
        {"6 MiB hole", zero(20 * MiB + 333, 6 * MiB), true},
        {"6 MiB hole at the start", zero(0, 6 * MiB), true},
        {"two 3 MiB holes far apart", both(zero(5 * MiB, 3 * MiB), zero(50 * MiB + 7, 3 * MiB)), true},
        {"4 MiB deleted", erase(30 * MiB + 5, 4 * MiB), true},
        {"random byte errors at 0.1%", randomBytesAt(0.001, 9), true},
        {"11 MiB hole: beyond the code", zero(10 * MiB, 11 * MiB), false},
    };
    runTable(data, file, rows);
    // Narrow windows and a store of 2 MiB: a hole takes many windows, and
    // scattered errors many bands.
    zanrs::RepairOptions narrow;
    narrow.windowColumns = 40000;
    narrow.storeBytes = 2 * MiB;
    runTable(data, file, {rows[0], rows[4], rows[5]}, narrow);
}

// Under these identities, the bytes around a deletion hold a window that
// passes by its 32-bit check as one of the units deleted or displaced:
// around 4 MiB deleted from 64 MiB, overlapping the unit after the gap;
// around 200 KiB deleted from 24 MiB, wholly between the units around the
// gap but at a shift no unit there has. Read as sound, either made the
// repair write wrong data that only the data hash caught. A unit alone is
// taken only where it fits between its neighbours, at their shift or a
// run's (or within a narrow band); and the repair is the same on any
// number of threads.
TEST(ZanrsDamage, DeletionWithAChanceWindowBetweenItsEnds) {
    const std::size_t MiB = std::size_t{1} << 20, KiB = 1024;
    const struct {
        std::size_t size;
        unsigned seed;
        zanrs::Identity identity;
        Damage damage;
    } cases[] = {
        {64 * MiB, 31,
         zanrs::Identity{0x4b, 0x87, 0x3c, 0xe8, 0x13, 0xd7, 0x9e, 0xde, 0x2c, 0xa0, 0x4f, 0xa8, 0x26, 0x8f, 0x8d, 0xd4},
         erase(30 * MiB + 5, 4 * MiB)},
        {24 * MiB, 11, zanrs::Identity{64, 0, 0x5a, 0x11}, erase(6 * MiB + 4321, 200 * KiB)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size / MiB) + " MiB");
        const Bytes data = mixedData(c.size, c.seed);
        zanrs::ProtectOptions p;
        p.identity = c.identity;
        Bytes file = zanrs::protectBuffer(data, p);
        c.damage(file);
        std::vector<zanrs::RepairReport> reports;
        for (const unsigned threads : {1u, 15u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            zanrs::RepairOptions o;
            o.threads = threads;
            Bytes out;
            reports.push_back(zanrs::repairBuffer(file, &out, o));
            const zanrs::RepairReport& r = reports.back();
            EXPECT_TRUE(r.intact());
            EXPECT_TRUE(r.hashMatches);
            EXPECT_EQ(r.unrepairedBytes, 0u);
            EXPECT_TRUE(out == data);
        }
        EXPECT_EQ(reports[0].unitsDamaged, reports[1].unitsDamaged);
        EXPECT_EQ(reports[0].notes, reports[1].notes);
    }
}

// What repair reserves is a window, the store and a few bytes a unit,
// not the group: a sink that discards takes the positional path.
TEST(ZanrsDamage, RepairReservesAWindowNotTheGroup) {
    class Discard final : public zanrs::Sink {
    public:
        void write(const std::uint8_t*, std::size_t) override {}
        bool parallelWrites() const override { return true; }
        void writeAt(std::uint64_t, const std::uint8_t*, std::size_t) override {}
    };
    const std::size_t MiB = std::size_t{1} << 20;
    const Bytes data = mixedData(64 * MiB, 32);
    const zanrs::CodeSpec code;
    const Bytes file = zanrs::protectBuffer(data, zanrs::ProtectOptions{});
    Bytes damaged = file;
    zero(20 * MiB, 6 * MiB)(damaged);
    const zanrs::Layout layout(code, zanrs::defaultDepth(code), data.size());
    const std::uint64_t stream = static_cast<std::uint64_t>(layout.group(0).codewords) * 255;
    struct Case {
        std::uint64_t window, store, most;
    } cases[] = {
        {20000, MiB, 16 * MiB},
        {0, 0, zanrs::decodeMemoryForDepth(code, zanrs::defaultDepth(code))},
    };
    for (const Case& c : cases) {
        zanrs::RepairOptions o;
        o.threads = 2;
        o.windowColumns = c.window;
        o.storeBytes = c.store;
        zanrs::MemoryRandomSource in(damaged);
        Discard out;
        const std::uint64_t before = zanrs::largeBytesReserved();
        const zanrs::RepairReport r = zanrs::repair(in, &out, o);
        const std::uint64_t reserved = zanrs::largeBytesReserved() - before;
        EXPECT_TRUE(r.intact());
        EXPECT_LE(reserved, c.most) << "window " << c.window;
        EXPECT_LT(reserved, stream) << "window " << c.window;
    }
}

// Groups of 16 MiB, as files were written before groups took what memory
// allows: 40 MiB is a whole group and the last.
TEST(ZanrsDamage, SixteenMiBGroupsRepairAcrossAGroupBoundary) {
    const Bytes data = mixedData(40u << 20, 12);
    const zanrs::CodeSpec code;
    const int depth = 148 * code.k;
    const Bytes file = zanrs::protectBuffer(data, options(255, 223, depth));
    const zanrs::Layout layout(code, depth, data.size());
    ASSERT_EQ(layout.groups(), 2u);
    const std::size_t boundary = zanrs::Layout::fileUnit(layout.group(1).firstUnit) * 512;
    const std::size_t MiB = std::size_t{1} << 20;
    std::vector<Row> rows = {
        {"4 KiB page across the group boundary", zero(boundary - 2048, 4096), true},
        {"64 KiB of 0xFF across the group boundary", zero(boundary - 30000, 65536, 0xFF), true},
        {"2 MiB hole across the group boundary", zero(boundary - MiB, 2 * MiB), true},
        {"1 byte inserted at the group boundary", insert(boundary, 1), true},
    };
    runTable(data, file, rows);
}

// Weak codes, small groups and short files: whatever the outcome, never a
// wrong output reported intact.
TEST(ZanrsDamage, WeakCodesAndShortFilesNeverLie) {
    for (const int k : {253, 250, 239}) {
        const Bytes data = mixedData(100000, static_cast<unsigned>(k));
        const Bytes file = zanrs::protectBuffer(data, options(255, k, 0, 2));
        std::vector<Row> rows = {
            {"2 errors in one codeword", both(flipBit(3000, 1), flipBit(3000 + 450, 2)), true},
            {"one sector", zero(5000, 512), k <= 250},
            {"a 4 KiB page", zero(20000, 4096), k <= 239},
            {"random bytes at 1%", randomBytesAt(0.01, 9), false},
        };
        for (Row& row : rows) {
            Bytes damaged = file;
            row.damage(damaged);
            Bytes out;
            zanrs::RepairReport r;
            try {
                r = zanrs::repairBuffer(damaged, &out);
            } catch (const zanrs::FormatError&) {
                EXPECT_FALSE(row.repaired) << "k " << k << ": " << row.kind << ": no header copy left";
                continue;
            }
            expectHonest(data, out, r, row.kind);
            if (row.repaired) EXPECT_TRUE(r.intact()) << "k " << k << ": " << row.kind;
        }
    }
}

// Random damage of every kind on a small container, many times over.
TEST(ZanrsDamage, RandomDamageNeverGivesWrongDataReportedIntact) {
    const Bytes data = mixedData(30000, 21);
    const Bytes file = zanrs::protectBuffer(data, options(255, 223, 16, 2));
    std::mt19937 random(77);
    for (int trial = 0; trial < 300; ++trial) {
        Bytes damaged = file;
        const int kind = static_cast<int>(random() % 5);
        const std::size_t at = random() % damaged.size();
        const std::size_t count = 1 + random() % (kind == 0 ? 8 : 3000);
        switch (kind) {
        case 0: randomBytesAt(static_cast<double>(count) / 10000.0, random())(damaged); break;
        case 1: zero(at, count, static_cast<std::uint8_t>(random()))(damaged); break;
        case 2: insert(at, count % 40 + 1)(damaged); break;
        case 3: erase(at, std::min(count % 40 + 1, damaged.size() - at))(damaged); break;
        default: cutEnd(count)(damaged); break;
        }
        Bytes out;
        zanrs::RepairReport r;
        try {
            r = zanrs::repairBuffer(damaged, &out);
        } catch (const zanrs::FormatError&) {
            continue;  // no usable header copy: nothing written, nothing claimed
        }
        expectHonest(data, out, r, "trial " + std::to_string(trial));
    }
}

TEST(ZanrsDamage, AnnouncedLengthIsCheckedAgainstTheFile) {
    // A sound copy announcing 2^50 bytes, alone in a tiny file: repair ends
    // at once, writes nothing it cannot have read, and says so.
    zanrs::HeaderCopy h;
    h.dataLength = std::uint64_t{1} << 50;
    h.depth = zanrs::defaultDepth(h.code);
    const zanrs::UnitBytes copy = zanrs::writeCopy(h);
    const Bytes file(copy.begin(), copy.end());
    Bytes out;
    const zanrs::RepairReport r = zanrs::repairBuffer(file, &out);
    EXPECT_FALSE(r.intact());
    EXPECT_EQ(r.unrepairedBytes, h.dataLength);
    EXPECT_LE(out.size(), file.size());
    EXPECT_LE(r.copiesFound + r.copiesDamaged, 1u);  // counted where the file holds them

    EXPECT_THROW(zanrs::repairBuffer(randomBytes(5000, 1), nullptr), zanrs::FormatError);
    Bytes noCopies = zanrs::protectBuffer(mixedData(5000, 2), options());
    for (std::size_t u = 0; u < noCopies.size(); u += 512)
        if (u == 0 || u + 512 == noCopies.size()) zero(u, 512)(noCopies);
    EXPECT_THROW(zanrs::repairBuffer(noCopies, nullptr), zanrs::FormatError);
}

// Rewrites the data length in every header copy of a container, each copy
// still passing its own check: what anyone can do to a file.
Bytes withForgedLength(Bytes file, std::uint64_t length) {
    const std::size_t units = file.size() / zanrs::kUnitSize;
    for (std::size_t u = 0; u < units; ++u) {
        if (!zanrs::isCopyUnit(u) && u + 1 != units) continue;
        std::uint8_t* at = file.data() + u * zanrs::kUnitSize;
        std::string why;
        std::optional<zanrs::HeaderCopy> c = zanrs::readCopy(at, why);
        if (!c) continue;
        c->dataLength = length;
        const zanrs::UnitBytes bytes = zanrs::writeCopy(*c);
        std::copy(bytes.begin(), bytes.end(), at);
    }
    return file;
}

// A sink with positional writes, as an output file, that counts what is
// written and keeps only the first `kept` bytes.
class CountingSink final : public zanrs::Sink {
public:
    explicit CountingSink(std::size_t kept) : head(kept) {}
    void write(const std::uint8_t*, std::size_t) override { ADD_FAILURE() << "written in order"; }
    bool parallelWrites() const override { return true; }
    void writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        written += size;
        for (std::size_t i = 0; i < size && offset + i < head.size(); ++i) head[static_cast<std::size_t>(offset + i)] = data[i];
    }
    void preallocate(std::uint64_t size) override { preallocated = size; }
    void truncate(std::uint64_t size) override { length = size; }
    std::uint64_t written = 0, preallocated = 0, length = 0;
    Bytes head;

private:
    std::mutex mutex_;
};

// A forged length puts most of what the copies describe beyond the end of
// the file: that part holds no symbol, so it is reported lost at once and
// never read, decoded or written. The work stays that of the file (the one
// column window holding its units, not the 2.5 million columns of the
// group described; its first hash leaf written) and the result is that of
// a file cut short: one range lost, from the true end to the described end.
TEST(ZanrsDamage, AForgedLengthCostsOnlyWhatTheFileHolds) {
    const Bytes data = mixedData(100000, 31);
    const Bytes file = zanrs::protectBuffer(data, zanrs::ProtectOptions{});
    const std::uint64_t trueEnd = (data.size() + zanrs::kPayloadSize - 1) / zanrs::kPayloadSize * zanrs::kPayloadSize;
    for (const int bits : {40, 55}) {
        SCOPED_TRACE(bits);
        const std::uint64_t length = std::uint64_t{1} << bits;
        const Bytes forged = withForgedLength(file, length);
        zanrs::MemoryRandomSource in(forged);
        const zanrs::RepairReport verified = zanrs::repair(in, nullptr, {});
        CountingSink out(data.size());
        const zanrs::RepairReport decoded = zanrs::repair(in, &out, {});
        for (const zanrs::RepairReport* r : {&verified, &decoded}) {
            EXPECT_EQ(r->dataLength, length);
            EXPECT_FALSE(r->intact());
            ASSERT_EQ(r->unrepaired.size(), 1u);
            EXPECT_EQ(r->unrepaired[0].offset, trueEnd);
            EXPECT_EQ(r->unrepaired[0].length, length - trueEnd);
            EXPECT_EQ(r->unrepairedBytes, length - trueEnd);
            EXPECT_LE(r->codewordsDecoded, zanrs::kRepairWindowBytes / 255);
        }
        EXPECT_EQ(out.length, length);  // extended to it, not written
        EXPECT_LE(out.preallocated, forged.size());
        EXPECT_LE(out.written, forged.size() + (std::uint64_t{1} << 20));
        EXPECT_TRUE(out.head == data);
    }
}

// ---- Engine: copies and units of other files and versions -------------------

// Copies `count` bytes at `from` of `other` over the file at `to` (offsets
// from the end when negative): a lost or misdirected write that left valid
// bytes of another protected file or version.
Damage transplant(const Bytes& other, std::ptrdiff_t from, std::ptrdiff_t to, std::size_t count = 512) {
    return [=, &other](Bytes& f) {
        const std::size_t a = static_cast<std::size_t>(from < 0 ? static_cast<std::ptrdiff_t>(other.size()) + from : from);
        const std::size_t b = static_cast<std::size_t>(to < 0 ? static_cast<std::ptrdiff_t>(f.size()) + to : to);
        std::copy(other.begin() + static_cast<std::ptrdiff_t>(a), other.begin() + static_cast<std::ptrdiff_t>(a + count),
                  f.begin() + static_cast<std::ptrdiff_t>(b));
    };
}

enum class Expect { repaired, damaged, honest };  // honest: either, but never a wrong output called intact

// A file of 3.2 MiB (header copies at the start, at 1, 2 and 3 MiB and at
// the end) given copies and units of: an older, shorter version; an older
// version of the same length; the same data under another depth and under
// another code; another file entirely. In format 3 every such unit fails
// its check and every such copy is outvoted, so all are repaired; in
// format 2 units carry no identity, and a unit of another file at the same
// number is taken as sound: the data hash then refuses the output.
TEST(ZanrsDamage, StaleAndForeignCopiesAndUnitsAreNeverTrusted) {
    const std::size_t mib = 1u << 20;
    const Bytes data = mixedData(3 * mib + 200000, 31);
    Bytes changed = data;
    for (std::size_t i = 0; i < changed.size(); i += 4096) changed[i] ^= 0x5A;
    const Bytes shorter(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(2 * mib + 12345));
    const Bytes unrelated = randomBytes(mib + 5000, 32);
    for (const std::uint16_t version : {std::uint16_t{3}, std::uint16_t{2}}) {
        SCOPED_TRACE("format version " + std::to_string(version));
        auto protect = [&](const Bytes& d, int k, int depth) {
            zanrs::ProtectOptions o = options(255, k, depth, 2);
            o.formatVersion = version;
            return zanrs::protectBuffer(d, o);
        };
        const Bytes file = protect(data, 223, 0);
        const struct {
            const char* name;
            Bytes bytes;
        } others[] = {{"an older, shorter version", protect(shorter, 223, 0)},
                      {"an older version of the same length", protect(changed, 223, 0)},
                      {"the same data with another depth", protect(data, 223, 3000)},
                      {"the same data with another code", protect(data, 191, 0)},
                      {"another file", protect(unrelated, 223, 0)}};
        const bool v3 = version == 3;
        const Expect units = v3 ? Expect::repaired : Expect::honest;
        struct Case {
            std::string kind;
            Damage damage;
            Expect expect;
            std::uint64_t stale;  // copies reported stale or foreign (~0: not checked)
        };
        const std::uint64_t any = ~std::uint64_t{0};
        std::vector<Case> cases;
        for (const auto& o : others) {
            const std::string of = std::string(" of ") + o.name;
            const Bytes& b = o.bytes;
            cases.push_back({"the first copy" + of, transplant(b, 0, 0), Expect::repaired, 1});
            cases.push_back({"the copy at 1 MiB" + of, transplant(b, mib, mib), Expect::repaired, 1});
            cases.push_back({"the last copy" + of, transplant(b, -512, -512), Expect::repaired, 1});
            cases.push_back({"8 units at the front" + of, transplant(b, 512, 512, 8 * 512), units, 0});
            cases.push_back({"16 units in the middle" + of, transplant(b, mib + 1536, mib + 1536, 16 * 512), units, 0});
            cases.push_back({"8 units before the end" + of, transplant(b, -9 * 512, -9 * 512, 8 * 512), units, 0});
        }
        const Bytes& sameLength = others[1].bytes;
        const Bytes& otherDepth = others[2].bytes;
        cases.push_back({"two of five copies of an older version",
                         both(transplant(sameLength, 0, 0), transplant(sameLength, 2 * mib, 2 * mib)), Expect::repaired, 2});
        // No copy left at its place: those found at any offset vote.
        cases.push_back({"3 bytes inserted at the front and a stale copy after them",
                         both(insert(100, 3), transplant(sameLength, mib, mib + 3)), Expect::repaired, 1});
        cases.push_back({"the first copy and 64 KiB at the front of an older version",
                         transplant(sameLength, 0, 0, 65536), units, any});
        // A majority of stale copies: in format 3 the units' checks outweigh
        // them and the file is repaired; in format 2 the units cannot tell
        // the versions apart, the majority wins, and the data hash refuses.
        cases.push_back({"three of five copies of an older version",
                         both(transplant(sameLength, 0, 0), both(transplant(sameLength, mib, mib),
                                                                 transplant(sameLength, 2 * mib, 2 * mib))),
                         v3 ? Expect::repaired : Expect::damaged, v3 ? 3 : any});
        cases.push_back({"three of five copies with another depth",
                         both(transplant(otherDepth, 0, 0), both(transplant(otherDepth, mib, mib),
                                                                 transplant(otherDepth, 2 * mib, 2 * mib))),
                         v3 ? Expect::repaired : Expect::honest, v3 ? 3 : any});

        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            Bytes damaged = file;
            c.damage(damaged);
            Bytes out;
            const zanrs::RepairReport r = zanrs::repairBuffer(damaged, &out);
            expectHonest(data, out, r, c.kind);
            if (c.expect != Expect::honest) EXPECT_EQ(r.intact(), c.expect == Expect::repaired);
            if (c.stale != any) EXPECT_EQ(r.copiesStale, c.stale);
            EXPECT_LE(r.copiesFound + r.copiesDamaged, 5u);
            // (A format 2 parity unit of another version at the same number
            // passes its check: the data is right, the stale parity unseen.)
            if (v3 && damaged != file) EXPECT_TRUE(r.damageFound());
            for (const std::string& note : r.notes)
                if (!r.intact()) EXPECT_EQ(note.find("suffice"), std::string::npos) << note;
        }
    }
}

// A file longer than its description by more than appended noise could
// be (here: a whole protected file appended) is not vouched for; a few
// stray bytes at the end are damage that is repaired.
TEST(ZanrsDamage, TheFileSizeMustBeExplained) {
    const Bytes data = mixedData(300000, 33);
    const Bytes file = zanrs::protectBuffer(data, options());
    const struct {
        const char* kind;
        std::size_t appended;
        bool repaired;
    } rows[] = {{"100 bytes appended", 100, true}, {"64 KiB appended", 65536, true}, {"1 MiB appended", 1u << 20, false}};
    for (const auto& row : rows) {
        Bytes longer = file;
        const Bytes tail = randomBytes(row.appended, 34);
        longer.insert(longer.end(), tail.begin(), tail.end());
        Bytes out;
        const zanrs::RepairReport r = zanrs::repairBuffer(longer, &out);
        EXPECT_EQ(r.intact(), row.repaired) << row.kind;
        EXPECT_TRUE(r.damageFound()) << row.kind;
        EXPECT_EQ(out, data) << row.kind;
        EXPECT_EQ(r.unexplainedBytes, row.appended) << row.kind;
    }
}

// ---- The older format --------------------------------------------------------

TEST(ZanrsLegacy, FormatVersionOneFilesAreStillRepaired) {
    const Bytes data = mixedData(50000, 4);
    std::istringstream in(std::string(data.begin(), data.end()));
    std::ostringstream out;
    zanrs::legacy::Failure failure;
    ASSERT_TRUE(zanrs::legacy::protect(in, data.size(), out, zanrs::legacy::Parameters{}, failure));
    const std::string text = out.str();
    Bytes file(text.begin(), text.end());
    file[1000] ^= 0x40;
    Bytes back;
    const zanrs::RepairReport r = zanrs::repairBuffer(file, &back);
    EXPECT_TRUE(r.legacyFormat);
    EXPECT_TRUE(r.intact());
    EXPECT_EQ(back, data);
    EXPECT_EQ(r.symbolsCorrected, 1u);

    // A version 1 header announcing far more than the file holds.
    zanrs::legacy::Header header;
    header.dataLength = std::uint64_t{1} << 50;
    const zanrs::legacy::HeaderBytes head = zanrs::legacy::writeHeader(header);
    const zanrs::RepairReport huge = zanrs::repairBuffer(Bytes(head.begin(), head.end()), &back);
    EXPECT_FALSE(huge.intact());
    EXPECT_TRUE(back.empty());
}

// ---- Command line ------------------------------------------------------------

class ZanrsCli : public ::testing::Test {
protected:
    void SetUp() override {
        // A name of this run's own, so test runs from several build trees
        // at once never share a folder.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir_ = fs::temp_directory_path() /
               ("zanrs_cli_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(stamp));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    int zanrs(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int status = zanrs::run(args, out, err, false);
        out_ = out.str();
        err_ = err.str();
        return status;
    }
    void writeFile(const std::string& name, const Bytes& b) {
        std::ofstream f(path(name), std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    Bytes readFile(const std::string& name) {
        std::ifstream f(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Only the named files are in the directory (no temporary left behind).
    void expectOnly(std::vector<std::string> names) {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir_)) found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names);
    }

    fs::path dir_;
    std::string out_, err_;
};

TEST_F(ZanrsCli, EncodeVerifyDecodeAndTheExitStatuses) {
    const Bytes data = mixedData(300000, 8);
    writeFile("data", data);
    EXPECT_EQ(zanrs({"encode", path("data"), path("data.zrs")}), 0) << err_;
    EXPECT_NE(err_.find("% more"), std::string::npos) << err_;
    EXPECT_EQ(zanrs({"verify", path("data.zrs")}), 0) << err_;
    EXPECT_NE(err_.find("clean"), std::string::npos) << err_;
    EXPECT_EQ(zanrs({"decode", "-j", "2", path("data.zrs"), path("back")}), 0) << err_;
    EXPECT_EQ(readFile("back"), data);

    Bytes file = readFile("data.zrs");
    zero(0, 4096)(file);                // the first copy and the first units
    zero(file.size() / 2, 4096)(file);  // a page
    writeFile("damaged.zrs", file);
    EXPECT_EQ(zanrs({"verify", "--json", path("damaged.zrs")}), 0) << err_;
    EXPECT_NE(out_.find("\"outcome\":\"repaired\""), std::string::npos) << out_;
    EXPECT_NE(out_.find("\"headerCopiesDamaged\":1"), std::string::npos) << out_;
    EXPECT_EQ(zanrs({"decode", "--quiet", path("damaged.zrs"), path("back")}), 0);
    EXPECT_TRUE(err_.empty()) << err_;
    EXPECT_EQ(readFile("back"), data);

    zero(100000, 150000)(file);  // beyond the code's reach
    writeFile("lost.zrs", file);
    EXPECT_EQ(zanrs({"decode", "--json", path("lost.zrs"), path("partial")}), 1) << err_;
    EXPECT_NE(err_.find("NOT REPAIRED"), std::string::npos) << err_;
    EXPECT_NE(out_.find("\"unrepaired\":[["), std::string::npos) << out_;
    EXPECT_EQ(readFile("partial").size(), data.size());

    writeFile("random", randomBytes(5000, 3));
    EXPECT_EQ(zanrs({"verify", path("random")}), 3);
    EXPECT_NE(err_.find("not a protected file"), std::string::npos) << err_;
    EXPECT_EQ(zanrs({"verify", path("missing")}), 2);
    EXPECT_NE(err_.find("missing: cannot open: "), std::string::npos) << err_;
    EXPECT_EQ(zanrs({"encode", "-k", "300", path("data"), path("x")}), 2);
    EXPECT_EQ(zanrs({"frobnicate"}), 2);
    EXPECT_EQ(zanrs({"--help"}), 0);
    EXPECT_NE(out_.find("3 not a protected file"), std::string::npos);
    expectOnly({"data", "data.zrs", "back", "damaged.zrs", "lost.zrs", "partial", "random"});
}

// A decode to a file writes each group at its place (space given at once)
// and has the described length: the bytes of the decode to memory, which
// writes in order and ends where the groups the file holds stop, then
// zeros where no unit could give anything.
TEST_F(ZanrsCli, DecodeToAFileGivesWhatTheOrderedDecodeGives) {
    const Bytes data = mixedData(300000, 9);
    writeFile("data", data);
    ASSERT_EQ(zanrs({"encode", "--depth", "100", path("data"), path("data.zrs")}), 0) << err_;
    const Bytes file = readFile("data.zrs");
    struct Case {
        const char* kind;
        std::size_t keep;  // bytes of the container left
        int status;
    };
    for (const Case& c : {Case{"whole", file.size(), 0}, Case{"cut after a third", file.size() / 3, 1},
                          Case{"cut in the first group", 20000, 1}}) {
        SCOPED_TRACE(c.kind);
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.keep));
        writeFile("cut.zrs", cut);
        Bytes ordered;
        zanrs::repairBuffer(cut, &ordered);
        EXPECT_EQ(zanrs({"decode", "--quiet", path("cut.zrs"), path("back")}), c.status) << err_;
        const Bytes back = readFile("back");
#ifndef _WIN32
        EXPECT_EQ(back.size(), data.size());
#endif
        expectPrefixThenZeros(back, ordered, c.kind);
    }
}

#ifndef _WIN32
// The same through the command line. The output file gets the described
// length as a sparse file (only what the file held is written); a length
// the file system cannot hold fails at once, in one line, and leaves
// nothing behind. (On Windows the output is written in order, zeros
// included, up to the end of the group the file starts.)
TEST_F(ZanrsCli, AForgedLengthIsReportedNotWritten) {
    const Bytes data = mixedData(100000, 32);
    writeFile("data", data);
    ASSERT_EQ(zanrs({"encode", path("data"), path("data.zrs")}), 0) << err_;
    const std::uint64_t length = std::uint64_t{1} << 40;
    writeFile("forged.zrs", withForgedLength(readFile("data.zrs"), length));
    const std::string lost = "NOT REPAIRED: " + std::to_string(length - 100076) + " bytes of the original at 100076-" +
                             std::to_string(length - 1);
    EXPECT_EQ(zanrs({"verify", path("forged.zrs")}), 1) << err_;
    EXPECT_NE(err_.find(lost), std::string::npos) << err_;
    const int status = zanrs({"decode", path("forged.zrs"), path("back")});
    if (status == 2) {  // a file system without room for such a file, even sparse
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    } else {
        EXPECT_EQ(status, 1) << err_;
        EXPECT_NE(err_.find(lost), std::string::npos) << err_;
        struct stat st {};
        ASSERT_EQ(stat(path("back").c_str(), &st), 0);
        EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), length);
        EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{16} << 20);
        Bytes head(data.size());
        std::ifstream f(path("back"), std::ios::binary);
        f.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        EXPECT_TRUE(head == data);
        fs::remove(path("back"));
    }

    writeFile("beyond.zrs", withForgedLength(readFile("data.zrs"), std::uint64_t{1} << 55));
    const int beyond = zanrs({"decode", "--quiet", path("beyond.zrs"), path("back")});
    if (beyond == 2) {
        EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
        expectOnly({"data", "data.zrs", "forged.zrs", "beyond.zrs"});
    } else {
        EXPECT_EQ(beyond, 1) << err_;
        EXPECT_EQ(fs::file_size(path("back")), std::uint64_t{1} << 55);
    }
}
#endif

// --memory sets the depth to the deepest groups that fit it (and the
// format), and refuses a --depth beyond it or a bound that holds no group.
TEST_F(ZanrsCli, MemoryBoundsTheGroups) {
    const zanrs::CodeSpec code;
    const int byDefault = zanrs::defaultDepth(code);
    EXPECT_EQ(zanrs::depthForMemory(code, zanrs::kDefaultMemory), byDefault);
    EXPECT_LE(zanrs::memoryForDepth(code, byDefault), zanrs::kDefaultMemory);
    // A file of 1 GiB is one group, and the largest group still encodes
    // within the bound.
    EXPECT_EQ(zanrs::Layout(code, byDefault, std::uint64_t{1} << 30).groups(), 1u);
    EXPECT_GE(2 * static_cast<std::uint64_t>(byDefault) - 1, (std::uint64_t{1} << 30) / 508);
    // However much memory encoding may take, decoding fits the default.
    const int deepest = zanrs::depthForMemory(code, std::uint64_t{1} << 40);
    EXPECT_TRUE(zanrs::checkDepth(code, deepest).empty());
    EXPECT_FALSE(zanrs::checkDepth(code, deepest + 1).empty());
    EXPECT_LE(zanrs::decodeMemoryForDepth(code, deepest), zanrs::kDefaultMemory);
    // Input of unknown length is encoded a group at a time: 16 MiB groups.
    EXPECT_EQ(zanrs::defaultDepth(code, false), 148 * code.k);
    EXPECT_LE(zanrs::memoryForDepth(code, 148 * code.k, false), zanrs::kDefaultMemory);
    writeFile("data", mixedData(300000, 2));
    struct Case {
        std::vector<std::string> options;
        int status;
        int depth;  // expected in the header, when encoded
    };
    const Case cases[] = {
        {{"--memory", "96"}, 0, zanrs::depthForMemory(code, 96u << 20)},
        {{"--memory", "1024"}, 0, zanrs::depthForMemory(code, 1024u << 20)},
        {{"--memory", "96", "--depth", "100"}, 0, 100},
        {{"--memory", "16", "--depth", "9000"}, 2, 0},
        {{"--memory", "0"}, 2, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"encode"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path("data"));
        args.push_back(path("m.zrs"));
        ASSERT_EQ(zanrs(args), c.status) << c.options[1] << " " << err_;
        if (c.status != 0) continue;
        std::string why;
        const Bytes file = readFile("m.zrs");
        EXPECT_EQ(zanrs::readCopy(file.data(), why)->depth, c.depth);
        EXPECT_EQ(zanrs({"decode", path("m.zrs"), path("back")}), 0) << err_;
        EXPECT_EQ(readFile("back"), readFile("data"));
    }
}

TEST_F(ZanrsCli, WeakCodesAreWarnedAboutOrRefused) {
    writeFile("data", mixedData(1000, 1));
    EXPECT_EQ(zanrs({"encode", "-k", "250", path("data"), path("a.zrs")}), 0);
    EXPECT_NE(err_.find("warning"), std::string::npos) << err_;
    EXPECT_EQ(zanrs({"encode", "-k", "254", path("data"), path("b.zrs")}), 2);
    EXPECT_NE(err_.find("--force"), std::string::npos) << err_;
    EXPECT_EQ(zanrs({"encode", "-k", "254", "--force", path("data"), path("b.zrs")}), 0) << err_;
    EXPECT_EQ(zanrs({"encode", "--poly", "0x101", path("data"), path("c.zrs")}), 2);  // reducible
    EXPECT_EQ(zanrs({"encode", "--root-step", "5", path("data"), path("c.zrs")}), 2);
    EXPECT_NE(err_.find("shares a factor"), std::string::npos) << err_;
    EXPECT_EQ(zanrs({"encode", "--root-step", "11", "--first-root", "2", path("data"), path("c.zrs")}), 2);
    EXPECT_EQ(zanrs({"encode", "--basis", "sideways", path("data"), path("c.zrs")}), 2);
    EXPECT_EQ(zanrs({"encode", "--poly", "0x187", "--fcr", "112", "--root-step", "11", "--basis", "dual",
                     path("data"), path("ccsds.zrs")}),
              0)
        << err_;
    EXPECT_EQ(zanrs({"decode", path("ccsds.zrs"), path("back")}), 0) << err_;
    EXPECT_EQ(readFile("back"), readFile("data"));
    EXPECT_EQ(zanrs({"decode", path("b.zrs"), path("back")}), 0) << err_;
    EXPECT_EQ(readFile("back"), readFile("data"));
}

// A failing run leaves an existing OUT as it was and no file of its own.
TEST_F(ZanrsCli, FailuresNeverTouchAnExistingOut) {
    const Bytes precious = randomBytes(1000, 5);
    writeFile("precious", precious);
    writeFile("random", randomBytes(3000, 6));
    fs::create_directories(dir_ / "somedir");
    EXPECT_EQ(zanrs({"encode", path("somedir"), path("precious")}), 2);
    EXPECT_EQ(zanrs({"decode", path("random"), path("precious")}), 3);
    EXPECT_EQ(zanrs({"decode", path("missing"), path("precious")}), 2);
    EXPECT_EQ(readFile("precious"), precious);
    // An OUT that is not a regular file is refused, and left alone.
    writeFile("data", mixedData(2000, 7));
    EXPECT_EQ(zanrs({"encode", path("data"), path("somedir")}), 2);
    EXPECT_NE(err_.find("not a regular file"), std::string::npos) << err_;
    EXPECT_TRUE(fs::is_directory(dir_ / "somedir"));
    expectOnly({"precious", "random", "somedir", "data"});
#ifndef _WIN32
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(zanrs({"encode", path("data"), path("fifo")}), 2);
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
#endif
}

void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value == nullptr ? "" : value);
#else
    if (value == nullptr) unsetenv(name);
    else setenv(name, value, 1);
#endif
}

// A file written by several threads at their offsets (and preallocated) is
// byte for byte what the engine writes in order to memory, for one group
// and for several, whole and partial.
TEST_F(ZanrsCli, FilesWrittenInParallelAreTheBytesWrittenInOrder) {
    setEnvironment("ZANRS_IDENTITY", "00112233445566778899aabbccddeeff");
    zanrs::ProtectOptions o;
    o.identity = zanrs::Identity{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    for (const std::size_t size : {std::size_t{0}, std::size_t{5} << 20, (std::size_t{7} << 20) + 333}) {
        const Bytes data = mixedData(size, 12);
        writeFile("data", data);
        o.depth = 1000;
        EXPECT_EQ(zanrs({"encode", "-j", "4", "--depth", "1000", path("data"), path("p.zrs")}), 0) << err_;
        EXPECT_EQ(readFile("p.zrs"), zanrs::protectBuffer(data, o)) << size;
    }
    setEnvironment("ZANRS_IDENTITY", nullptr);
}

// What the tool says is true: a refusal is one line without the usage
// text; a fixed identity shows in the output; header copies of another
// file are named as such, and "sufficed" only where the run succeeded.
TEST_F(ZanrsCli, MessagesAreTrue) {
    const Bytes data = mixedData(200000, 13);
    writeFile("data", data);
    EXPECT_EQ(zanrs({"encode", path("data"), path("data")}), 2);
    EXPECT_EQ(err_, "zanrs: IN and OUT must be different files\n");
    EXPECT_EQ(zanrs({"decode", "--quiet", path("data"), path("./data")}), 2);
    EXPECT_EQ(err_, "zanrs: IN and OUT must be different files\n");

    setEnvironment("ZANRS_IDENTITY", "00112233445566778899aabbccddeeff");
    EXPECT_EQ(zanrs({"encode", "--json", path("data"), path("a.zrs")}), 0) << err_;
    EXPECT_NE(out_.find("\"identity\":\"00112233445566778899aabbccddeeff\""), std::string::npos) << out_;
    EXPECT_EQ(zanrs({"encode", path("data"), path("b.zrs")}), 0) << err_;
    EXPECT_EQ(readFile("a.zrs"), readFile("b.zrs"));
    setEnvironment("ZANRS_IDENTITY", "0011");
    EXPECT_EQ(zanrs({"encode", path("data"), path("c.zrs")}), 2);
    EXPECT_EQ(err_, "zanrs: ZANRS_IDENTITY must be 32 hexadecimal digits\n");
    setEnvironment("ZANRS_IDENTITY", nullptr);
    EXPECT_EQ(zanrs({"encode", path("data"), path("c.zrs")}), 0) << err_;
    EXPECT_NE(readFile("a.zrs"), readFile("c.zrs"));

    // The last copy of c.zrs at the end of a.zrs (the same data, another
    // identity): outvoted, reported, and the run succeeds.
    Bytes file = readFile("a.zrs");
    const Bytes other = readFile("c.zrs");
    std::copy(other.end() - 512, other.end(), file.end() - 512);
    writeFile("stale.zrs", file);
    EXPECT_EQ(zanrs({"verify", "--json", path("stale.zrs")}), 0) << err_;
    EXPECT_NE(err_.find("1 of them stale or foreign"), std::string::npos) << err_;
    EXPECT_NE(err_.find("sufficed"), std::string::npos) << err_;
    EXPECT_NE(out_.find("\"headerCopiesStale\":1"), std::string::npos) << out_;
    zero(1000, 100000)(file);  // beyond the code's reach
    writeFile("lost.zrs", file);
    EXPECT_EQ(zanrs({"verify", path("lost.zrs")}), 1) << err_;
    EXPECT_NE(err_.find("stale or foreign"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("suffice"), std::string::npos) << err_;
}

#ifndef _WIN32
// Runs the command line in a child process; returns its pid.
pid_t spawn(std::vector<std::string> args, std::function<void()> setup = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setup) setup();
        std::ostringstream out, err;
        const int status = zanrs::run(args, out, err, false);
        std::fputs(err.str().c_str(), stderr);
        _exit(status);
    }
    return pid;
}

int waitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Killed in the middle of writing, a run leaves the previous OUT as it was.
TEST_F(ZanrsCli, KilledMidRunLeavesThePreviousOutUntouched) {
    writeFile("big", mixedData(48u << 20, 9));
    for (const int signal : {SIGKILL, SIGTERM}) {
        const Bytes previous = randomBytes(777, static_cast<unsigned>(signal));
        writeFile("out.zrs", previous);
        const pid_t child = spawn({"encode", "-j", "1", path("big"), path("out.zrs")});
        // Wait until the temporary file has grown, then stop the child.
        bool started = false;
        for (int i = 0; i < 12000 && !started; ++i) {
            for (const auto& e : fs::directory_iterator(dir_))
                if (e.path().filename().string().find(".zanrs-") != std::string::npos && fs::file_size(e.path()) > 0)
                    started = true;
            if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(started);
        kill(child, signal);
        const int status = waitStatus(child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was stopped";
        EXPECT_EQ(readFile("out.zrs"), previous);
        if (signal == SIGTERM) expectOnly({"big", "out.zrs"});  // its temporary file removed too
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().find(".zanrs-") != std::string::npos) fs::remove(e.path());
    }
}

// Waits until a temporary file whose name holds `stem` has grown.
bool waitForTemporary(const fs::path& dir, const std::string& stem) {
    for (int i = 0; i < 12000; ++i) {
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            std::error_code ec;
            if (name.find(stem + ".zanrs-") != std::string::npos && fs::file_size(e.path(), ec) > 0 && !ec) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// No core files from the signals whose default action makes one.
void noCore() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// True when a process that raises `signal` with its default action ends by
// it. User-mode emulators keep some real-time signals for themselves and
// cannot deliver those to the program they run.
bool signalEndsAProcess(int signal) {
    const pid_t child = fork();
    if (child == 0) {
        noCore();
        std::signal(signal, SIG_DFL);
        raise(signal);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// Every signal that ends the process and can be caught: the run removes
// its temporary file, ends by that very signal, and leaves the previous OUT
// byte for byte.
TEST_F(ZanrsCli, EveryCatchableSignalRemovesTheTemporaryFiles) {
    writeFile("big", mixedData(48u << 20, 14));
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1,
                                SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT};
#ifdef SIGPOLL
    signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
    signals.push_back(SIGRTMIN);
    signals.push_back(SIGRTMAX);
#endif
    const Bytes previous = randomBytes(777, 15);
    writeFile("out.zrs", previous);
    for (const int signal : signals) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        if (!signalEndsAProcess(signal)) continue;  // not deliverable here at all
        const pid_t child = spawn({"encode", "-j", "1", path("big"), path("out.zrs")}, noCore);
        EXPECT_TRUE(waitForTemporary(dir_, "out.zrs"));
        kill(child, signal);
        const int status = waitStatus(child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was stopped";
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(readFile("out.zrs"), previous);
        expectOnly({"big", "out.zrs"});
    }
}

// The signals the run brings on itself: a reader that goes away (SIGPIPE,
// as in `zanrs decode - - | head`) and a file size limit (SIGXFSZ); and
// standard input's spool removed with the output's temporary file.
TEST_F(ZanrsCli, SignalsFromPipesLimitsAndInterruptionsLeaveNoSpool) {
    writeFile("data", mixedData(12u << 20, 16));
    ASSERT_EQ(zanrs({"encode", "--quiet", path("data"), path("data.zrs")}), 0) << err_;
    const std::string spoolDir = dir_.string();
    auto fromStandardInput = [&] {
        const int fd = open(path("data.zrs").c_str(), O_RDONLY);
        dup2(fd, 0);
        close(fd);
        setenv("TMPDIR", spoolDir.c_str(), 1);
        noCore();
    };

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = spawn({"decode", "-", "-"}, [&] {
        fromStandardInput();
        close(pipeEnds[0]);  // nobody reads: the first write raises SIGPIPE
        dup2(pipeEnds[1], 1);
        close(pipeEnds[1]);
    });
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    int status = waitStatus(child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    expectOnly({"data", "data.zrs"});

    const Bytes previous = randomBytes(300, 17);
    writeFile("out", previous);
    child = spawn({"decode", path("data.zrs"), path("out")}, [] {
        noCore();
        const rlimit limit{1u << 20, 1u << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    status = waitStatus(child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readFile("out"), previous);
    expectOnly({"data", "data.zrs", "out"});

    child = spawn({"decode", "-j", "1", "-", path("out")}, fromStandardInput);
    EXPECT_TRUE(waitForTemporary(dir_, "out"));
    kill(child, SIGINT);
    status = waitStatus(child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(readFile("out"), previous);
    expectOnly({"data", "data.zrs", "out"});
}

// A full disk (here a file size limit) fails the run with the reason and
// leaves the previous OUT as it was, with no temporary file.
TEST_F(ZanrsCli, DiskFullFailsCleanly) {
    writeFile("data", mixedData(4u << 20, 10));
    const Bytes previous = randomBytes(500, 11);
    writeFile("out.zrs", previous);
    const pid_t child = spawn({"encode", path("data"), path("out.zrs")}, [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1u << 20, 1u << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    const int status = waitStatus(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readFile("out.zrs"), previous);
    expectOnly({"data", "out.zrs"});
}
#endif

}  // namespace

