// SPDX-License-Identifier: Apache-2.0 OR MIT
// Realignment of containers after insertions, deletions and moved stretches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "checksum.hpp"
#include "container_reader.hpp"
#include "engine.hpp"
#include "format.hpp"
#include "set_engine.hpp"
#include "set_reader.hpp"
#include "unit_scan.hpp"

namespace zanrs {
namespace {

std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(size);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// Every window's CRC, rolled, against the CRC computed afresh at every
// offset; both the instruction and the table form.
TEST(WindowCrcs, MatchCrcAtEveryOffset) {
    std::mt19937 rng(7);
    std::vector<std::size_t> windows = {1, 2, 508, 4096, std::size_t{1} << 20};
    for (int i = 0; i < 6; ++i) windows.push_back(1 + rng() % 70000);
    for (const std::size_t window : windows) {
        // Few windows for the long one; enough for four chains and their
        // uneven parts for the others.
        const std::size_t count = window > 100000 ? 1001 : 3 * 1024 + 7;
        const std::vector<std::uint8_t> data = randomBytes(window + count - 1, static_cast<std::uint32_t>(window));
        const WindowCrc rolling(window);
        for (const bool portable : {false, true}) {
            std::vector<std::uint32_t> out(count + 1, 0xDEADBEEFu);
            rolling.run(data.data(), data.size(), out.data(), portable);
            for (std::size_t at = 0; at < count; ++at)
                ASSERT_EQ(out[at], crc32c(0, data.data() + at, window))
                    << "window " << window << " offset " << at << " portable " << portable;
            EXPECT_EQ(out[count], 0xDEADBEEFu) << "wrote past the last window";
        }
    }
}

TEST(WindowCrcs, ShortInputsAndTheFreeFunction) {
    const std::vector<std::uint8_t> data = randomBytes(600, 3);
    std::uint32_t sentinel = 0x12345678u;
    windowCrcs(data.data(), 507, 508, &sentinel);  // shorter than the window: nothing
    EXPECT_EQ(sentinel, 0x12345678u);
    for (const std::size_t size : {std::size_t{508}, std::size_t{509}, std::size_t{600}}) {
        std::vector<std::uint32_t> out(size - 508 + 1);
        windowCrcs(data.data(), size, 508, out.data());
        for (std::size_t at = 0; at < out.size(); ++at) EXPECT_EQ(out[at], crc32c(0, data.data() + at, 508));
    }
}

// The definition, on random starting values, data and lengths, including
// lengths whose shift spans the high powers of x.
TEST(Crc32cShift, MatchesTheDefinition) {
    std::mt19937 rng(11);
    const std::vector<std::uint8_t> data = randomBytes(70000, 5);
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t length = trial < 4 ? static_cast<std::size_t>(trial) : rng() % data.size();
        const std::uint32_t crc = static_cast<std::uint32_t>(rng());
        ASSERT_EQ(crc32c(crc, data.data(), length), crc32c(0, data.data(), length) ^ crc32cShift(crc, length))
            << "length " << length;
    }
    // Linear in the starting value, and shifts compose.
    for (int trial = 0; trial < 50; ++trial) {
        const std::uint32_t a = static_cast<std::uint32_t>(rng()), b = static_cast<std::uint32_t>(rng());
        const std::uint64_t m = (std::uint64_t{rng()} << 32) | rng(), n = rng();
        EXPECT_EQ(crc32cShift(a ^ b, m), crc32cShift(a, m) ^ crc32cShift(b, m));
        EXPECT_EQ(crc32cShift(crc32cShift(a, m), n), crc32cShift(a, m + n));
    }
    EXPECT_EQ(crc32cShift(0x9E3779B9u, 0), 0x9E3779B9u);
}

// A block whose check binds a prefix is recognised at its offset by one
// comparison with the window's CRC.
TEST(Crc32cShift, RecognisesABlockByItsCheck) {
    std::vector<std::uint8_t> file = randomBytes(20000, 9);
    const std::uint8_t prefix[] = {'k', 'e', 'y', 7};
    const std::size_t length = 4096, at = 5555;
    const std::uint32_t check = crc32c(crc32c(0, prefix, sizeof prefix), file.data() + at, length);
    const std::uint32_t expected = crc32cShift(crc32c(0, prefix, sizeof prefix), length);
    std::vector<std::uint32_t> windows(file.size() - length + 1);
    windowCrcs(file.data(), file.size(), length, windows.data());
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < windows.size(); ++i)
        if ((check ^ windows[i]) == expected) found.push_back(i);
    EXPECT_EQ(found, std::vector<std::size_t>{at});
}

// ---- Units found by their checks -----------------------------------------

using Bytes = std::vector<std::uint8_t>;

Bytes protect(const Bytes& data, int depth = 0, std::uint16_t version = kFormatVersion) {
    ProtectOptions o;
    o.depth = depth;
    o.formatVersion = version;
    o.threads = 4;
    o.identity = Identity{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return protectBuffer(data, o);
}

// Damage to a container as bytes are: insertions, deletions, moves,
// overwrites; offsets in the container as it is at that step.
struct Damage {
    const char* what;
    std::uint64_t unitsHit;  // that hold a changed byte: all that may be lost
    std::function<void(Bytes&)> apply;
};

void insertAt(Bytes& f, std::size_t at, std::size_t n, std::uint32_t seed) {
    const Bytes noise = randomBytes(n, seed);
    f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), noise.begin(), noise.end());
}
void eraseAt(Bytes& f, std::size_t at, std::size_t n) {
    f.erase(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + n));
}
void moveStretch(Bytes& f, std::size_t from, std::size_t n, std::size_t to) {  // `to` after the cut
    const Bytes stretch(f.begin() + static_cast<std::ptrdiff_t>(from), f.begin() + static_cast<std::ptrdiff_t>(from + n));
    eraseAt(f, from, n);
    f.insert(f.begin() + static_cast<std::ptrdiff_t>(to), stretch.begin(), stretch.end());
}
void overwrite(Bytes& f, std::size_t at, std::size_t n, std::uint32_t seed) {
    const Bytes noise = randomBytes(n, seed);
    std::copy(noise.begin(), noise.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
}

constexpr std::size_t MiB = std::size_t{1} << 20;

// Every unit of a container, found at any offset, and nothing else: the
// number computed from the window agrees with the layout everywhere.
TEST(UnitFinder, FindsEveryUnitOfAShiftedContainerAndNothingElse) {
    const Bytes data = randomBytes(300000, 21);
    const Bytes file = protect(data, 100);
    const Layout layout(CodeSpec{}, 100, data.size(), UnitKey::of(Identity{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    ASSERT_EQ(file.size(), layout.fileSize());
    Bytes shifted = randomBytes(333, 4);  // everything 333 bytes on
    shifted.insert(shifted.end(), file.begin(), file.end());
    const UnitFinder finder(layout);
    std::vector<UnitFinder::Found> found;
    std::vector<std::uint32_t> crcs;
    finder.find(shifted.data(), shifted.size(), shifted.size(), 1000, found, crcs);
    ASSERT_EQ(found.size(), layout.units());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::uint64_t fileUnit = Layout::fileUnit(i);
        EXPECT_EQ(found[i].fileUnit, fileUnit);
        EXPECT_EQ(found[i].offset, 1000 + 333 + fileUnit * kUnitSize);
    }
    // Runs: the units between copies, one run of them all here (one MiB
    // is more than this file).
    std::vector<UnitRun> runs;
    RunBuilder builder(runs);
    for (const auto& f : found) builder.add(f);
    builder.finish();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].firstUnit, 1u);
    EXPECT_EQ(runs[0].units, layout.units());
    EXPECT_EQ(runs[0].shift, 1333);
    // Another identity's units are not ours.
    const Layout other(CodeSpec{}, 100, data.size(), UnitKey::of(Identity{9}));
    found.clear();
    UnitFinder(other).find(shifted.data(), shifted.size(), shifted.size(), 0, found, crcs);
    EXPECT_TRUE(found.empty());
}

// Version 2 checks bind only the number: the same search, without roles.
TEST(UnitFinder, FindsTheUnitsOfAVersion2Container) {
    const Bytes data = randomBytes(200000, 22);
    Bytes file = protect(data, 50, 2);
    const Layout layout(CodeSpec{}, 50, data.size(), UnitKey::unbound());
    ASSERT_EQ(file.size(), layout.fileSize());
    file.insert(file.begin() + 7, 5, 0xA5);
    std::vector<UnitFinder::Found> found;
    std::vector<std::uint32_t> crcs;
    UnitFinder(layout).find(file.data(), file.size(), file.size(), 0, found, crcs);
    ASSERT_EQ(found.size(), layout.units());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].fileUnit, Layout::fileUnit(i));
        EXPECT_EQ(found[i].offset, 5 + Layout::fileUnit(i) * kUnitSize);
    }
    // And a repair finds the units after two insertions between two copies.
    Bytes damaged = protect(randomBytes(3 * MiB, 23), 0, 2);
    insertAt(damaged, MiB + 3000, 40, 9);
    insertAt(damaged, MiB + 4100, 3, 10);
    Bytes back;
    const RepairReport r = repairBuffer(damaged, &back);
    EXPECT_EQ(r.unrepairedBytes, 0u);
    EXPECT_LE(r.unitsDamaged, 2u);
    EXPECT_TRUE(back == randomBytes(3 * MiB, 23));
}


// Each of these defeats realignment by header copies alone (two changes
// between two copies, or a stretch whose copy is gone): every byte comes
// back, and the only units lost are those a change hit (the parity would
// restore much more; the count shows that the rest were found).
TEST(Realign, DamageBetweenCopiesIsRepairedByteForByte) {
    const Bytes data = randomBytes(8 * MiB, 33);
    const Damage table[] = {
        {"two insertions 1 KiB apart", 2,
         [](Bytes& f) {
             insertAt(f, 3 * MiB + 1000, 100, 1);
             insertAt(f, 3 * MiB + 2024, 37, 2);
         }},
        {"an insertion and a deletion in one segment", 4,
         [](Bytes& f) {
             insertAt(f, 2 * MiB + 5000, 300, 3);
             eraseAt(f, 2 * MiB + 400000, 777);
         }},
        {"a deletion and an insertion of the same size in one segment", 10,
         [](Bytes& f) {
             eraseAt(f, 5 * MiB + 70001, 4096);
             insertAt(f, 5 * MiB + 600000, 4096, 4);
         }},
        {"50 one-byte insertions spread over 8 MiB", 50,
         [](Bytes& f) {
             for (std::size_t i = 0; i < 50; ++i) insertAt(f, 1000 + i * (8 * MiB / 50) + i * 37, 1, 5 + static_cast<std::uint32_t>(i));
         }},
        {"a moved stretch whose header copy is destroyed", 4,
         [](Bytes& f) {
             // 300 KiB around the copy at 4 MiB, put back 2 MiB later.
             moveStretch(f, 4 * MiB - 100000, 300000, 6 * MiB + 12345);
             overwrite(f, 6 * MiB + 12345 + 100000, kUnitSize, 6);
         }},
        {"two short stretches swapped within one segment", 8,
         [](Bytes& f) {
             const std::size_t a = 1 * MiB + 10007, b = 1 * MiB + 500003, n = 30000;
             const Bytes first(f.begin() + a, f.begin() + a + n), second(f.begin() + b, f.begin() + b + n);
             std::copy(second.begin(), second.end(), f.begin() + a);
             std::copy(first.begin(), first.end(), f.begin() + b);
         }},
        {"a stretch duplicated within one segment", 2, [](Bytes& f) {
             const Bytes stretch(f.begin() + 7 * MiB + 1000, f.begin() + 7 * MiB + 21000);
             f.insert(f.begin() + 7 * MiB + 21000 + 333, stretch.begin(), stretch.end());
         }},
        {"an insertion right before the last copy", 0,
         [](Bytes& f) { insertAt(f, f.size() - kUnitSize, 1000, 7); }},
        {"a deletion spanning a copy", 2, [](Bytes& f) { eraseAt(f, 4 * MiB - 300, 1200); }},
        {"a deletion spanning a copy and an insertion after it in the same segment", 3,
         [](Bytes& f) {
             eraseAt(f, 6 * MiB - 300, 1200);
             insertAt(f, 6 * MiB + 200000, 5000, 8);
         }},
    };
    // One group, and groups of about 1.1 MiB (units found while one group
    // is repaired are then read where they lie by later groups' reads,
    // from several threads).
    for (const int depth : {0, 223 * 10}) {
        const Bytes clean = protect(data, depth);
        for (const Damage& d : table) {
            Bytes file = clean;
            d.apply(file);
            Bytes back;
            RepairOptions o;
            o.threads = 4;
            const RepairReport r = repairBuffer(file, &back, o);
            EXPECT_EQ(r.unrepairedBytes, 0u) << d.what << ", depth " << depth;
            EXPECT_TRUE(r.hashMatches) << d.what << ", depth " << depth;
            EXPECT_TRUE(back == data) << d.what << ", depth " << depth;
            EXPECT_TRUE(r.damageFound()) << d.what << ", depth " << depth;
            EXPECT_LE(r.unitsDamaged, d.unitsHit) << d.what << ", depth " << depth;
        }
    }
}

// A file whose bytes are all hostile costs a bounded scan, not one a unit:
// copies of one unit, a sound header before random bytes, every unit
// garbled. Each is answered (nothing crashes or runs away), and what
// cannot be restored is said.
TEST(Realign, HostileFilesAreAnsweredWithBoundedWork) {
    const Bytes data = randomBytes(6 * MiB, 44);
    const Bytes clean = protect(data);
    const struct {
        const char* what;
        std::function<Bytes()> make;
    } table[] = {
        {"the header and then copies of one unit",
         [&] {
             Bytes f(clean.begin(), clean.begin() + 2 * kUnitSize);
             while (f.size() < clean.size()) f.insert(f.end(), clean.begin() + kUnitSize, clean.begin() + 2 * kUnitSize);
             f.resize(clean.size());
             return f;
         }},
        {"the header and then random bytes",
         [&] {
             Bytes f = randomBytes(clean.size(), 45);
             std::copy(clean.begin(), clean.begin() + kUnitSize, f.begin());
             return f;
         }},
        {"every unit but the copies garbled",
         [&] {
             Bytes f = clean;
             for (std::size_t u = 0; u * kUnitSize < f.size(); ++u)
                 if (!isCopyUnit(u) && u * kUnitSize + kUnitSize < f.size()) f[u * kUnitSize + 17] ^= 0x5A;
             return f;
         }},
        {"the units in pairs, each pair moved 1 KiB on",
         [&] {
             Bytes f = clean;
             for (std::size_t at = 2 * kUnitSize; at + 4 * kUnitSize <= f.size(); at += 4 * kUnitSize)
                 std::rotate(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + 2 * kUnitSize),
                             f.begin() + static_cast<std::ptrdiff_t>(at + 4 * kUnitSize));
             return f;
         }},
    };
    for (const auto& c : table) {
        const Bytes file = c.make();
        Bytes back;
        const RepairReport r = repairBuffer(file, &back);
        EXPECT_TRUE(r.damageFound()) << c.what;
        if (r.unrepairedBytes == 0) {
            EXPECT_TRUE(back == data) << c.what;
        }
    }
}

// ---- Recovery files --------------------------------------------------------

namespace fs = std::filesystem;

// A recovery file for a few generated files, made in a scratch directory
// and read back; the directory goes with it.
class RecoveryFile {
public:
    RecoveryFile() {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("zanrs-realign-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_ / "tree");
        const std::size_t sizes[] = {3 * MiB + 123, 70000, 0, 2 * MiB};
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const Bytes data = randomBytes(sizes[i], 100 + static_cast<std::uint32_t>(i));
            std::ofstream((dir_ / "tree" / ("f" + std::to_string(i))).string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        }
        const std::string out = (dir_ / "set.zrs").string();
        sets::protectSet({(dir_ / "tree").string()}, out, sets::SetProtectOptions{});
        std::ifstream in(out, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~RecoveryFile() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const Bytes& bytes() const { return bytes_; }

private:
    fs::path dir_;
    Bytes bytes_;
};

sets::LoadedSet load(const Bytes& file) {
    MemoryRandomSource source(zandi::span<const std::uint8_t>(file.data(), file.size()));
    return sets::loadSet(source);
}

// Bytes inserted into or deleted from a recovery file: the manifest copies
// and every parity block not hit are found where they moved to, with the
// very bytes they had (only the blocks a change hit are lost).
TEST(RealignRecovery, ParityBlocksAreFoundAfterInsertionsAndDeletions) {
    const RecoveryFile set;
    const Bytes& clean = set.bytes();
    const sets::LoadedSet original = load(clean);
    const sets::Manifest& m = original.manifest;
    const std::uint32_t b = m.layout.blockSize;
    const std::uint64_t blocks = m.layout.parityBlocks();
    ASSERT_GT(blocks, 100u);
    ASSERT_EQ(original.parityBad, 0u);
    const std::size_t first = static_cast<std::size_t>(m.parityOffset(10)), second = static_cast<std::size_t>(m.parityOffset(m.split + 7));
    const struct {
        const char* what;
        std::uint64_t blocksHit;
        std::function<void(Bytes&)> apply;
    } table[] = {
        {"one byte inserted in the first half", 1, [&](Bytes& f) { insertAt(f, first + 100, 1, 1); }},
        {"700 bytes deleted in the second half", 2, [&](Bytes& f) { eraseAt(f, second + b - 300, 700); }},
        {"333 bytes inserted at the very start (before every copy)", 0, [&](Bytes& f) { insertAt(f, 0, 333, 2); }},
        {"an insertion in the first half and a deletion in the second", 3,
         [&](Bytes& f) {
             insertAt(f, first + 5, 4097, 3);
             eraseAt(f, second + 4097 + 17, 3000);
         }},
        {"two insertions three blocks apart", 2,
         [&](Bytes& f) {
             insertAt(f, first + 1000, 10, 4);
             insertAt(f, first + 10 + 3 * b + 1000, 20, 5);
         }},
        {"two insertions one block apart", 2,
         [&](Bytes& f) {
             insertAt(f, first + 2000, 1, 6);
             insertAt(f, first + 1 + 2 * b + 2000, 2, 7);
         }},
        {"a block's worth deleted across the middle copy", 2,
         [&](Bytes& f) { eraseAt(f, static_cast<std::size_t>(m.parityOffset(m.split - 1)) + 9, b); }},
    };
    for (const auto& c : table) {
        Bytes file = clean;
        c.apply(file);
        const sets::LoadedSet loaded = load(file);
        EXPECT_EQ(loaded.manifest.identity, m.identity) << c.what;
        ASSERT_EQ(loaded.parityAt.size(), blocks) << c.what;
        std::uint64_t lost = 0;
        for (std::uint64_t q = 0; q < blocks; ++q) {
            if (!loaded.parityGood[q]) {
                ++lost;
                continue;
            }
            const std::uint64_t at = loaded.parityAt[q];
            ASSERT_LE(at + b, file.size()) << c.what;
            EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + b),
                                   clean.begin() + static_cast<std::ptrdiff_t>(m.parityOffset(q))))
                << c.what << ": block " << q;
        }
        EXPECT_LE(lost, c.blocksHit) << c.what;
        EXPECT_EQ(loaded.parityBad, lost) << c.what;
        EXPECT_GT(loaded.parityDisplaced, 0u) << c.what;
    }
}

// Random bytes that happen to hold a sound manifest copy: the search for
// its parity blocks finds nothing it cannot vouch for.
TEST(RealignRecovery, NoBlockIsTakenFromBytesThatDoNotHoldIt) {
    const RecoveryFile set;
    Bytes file = set.bytes();
    const sets::LoadedSet original = load(file);
    const sets::Manifest& m = original.manifest;
    // Every parity block replaced by other bytes (each by its neighbour's
    // content, so even the runs of sound-looking data are wrong).
    const std::uint32_t b = m.layout.blockSize;
    for (std::uint64_t q = 0; q + 1 < m.layout.parityBlocks(); ++q)
        std::copy(set.bytes().begin() + static_cast<std::ptrdiff_t>(m.parityOffset(q + 1)),
                  set.bytes().begin() + static_cast<std::ptrdiff_t>(m.parityOffset(q + 1) + b),
                  file.begin() + static_cast<std::ptrdiff_t>(m.parityOffset(q)));
    const sets::LoadedSet loaded = load(file);
    for (std::uint64_t q = 0; q < loaded.parityAt.size(); ++q) {
        if (!loaded.parityGood[q]) continue;
        const std::uint64_t at = loaded.parityAt[q];
        EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + b),
                               set.bytes().begin() + static_cast<std::ptrdiff_t>(m.parityOffset(q))))
            << "block " << q;
    }
}

}  // namespace
}  // namespace zanrs
