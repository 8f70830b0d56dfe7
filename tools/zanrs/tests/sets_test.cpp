// SPDX-License-Identifier: Apache-2.0 OR MIT
// The set mode: recovery files beside the originals. Generated trees under
// a temporary directory; damage to the originals, to the recovery file and
// to both; changed files; forged manifests; links planted in the tree; an
// interrupted repair.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

#include "checksum.hpp"
#include "little_endian.hpp"
#include "set_cli.hpp"
#include "rebuilt_blocks.hpp"
#include "set_engine.hpp"
#include "sets_support.hpp"
#include "zandi_stripe.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace sets_test;
using zanrs::sets::FileState;
using zanrs::sets::Outcome;

constexpr std::uint32_t kBlock = 4096;

// A name that is not ASCII; on POSIX not even UTF-8 (names are bytes
// there), on Windows UTF-8 (names are UTF-16 there).
#ifdef _WIN32
const std::string kOdd = "tree/a/b/c/\xc3\xa9t\xc3\xa9-\xe2\x82\xac.bin";
const std::string kOddJson = "\"path\":\"" + kOdd + "\",\"kind\"";  // UTF-8 as it is
#else
const std::string kOdd = "tree/a/b/c/\xc3\xa9t\xc3\xa9-\x80.bin";
// The byte that is not UTF-8 as U+FFFD, and the exact bytes in hex.
const std::string kOddJson =
    "\"path\":\"tree/a/b/c/\xc3\xa9t\xc3\xa9-\xef\xbf\xbd.bin\",\"pathHex\":\"747265652f612f622f632f"
    "c3a974c3a92d802e62696e\"";
#endif

// A recorded path (UTF-8 on Windows) as a path of this system.
fs::path native(const std::string& recorded) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(recorded.data()), recorded.size()));
}

const Bytes& in(const std::vector<std::pair<std::string, Bytes>>& files, const std::string& path) {
    for (const auto& [p, b] : files)
        if (p == path) return b;
    throw std::runtime_error("no file " + path);
}

// ---- format ---------------------------------------------------------------

TEST(SetsFormat, RecordedPathsArePlainRelativeComponents) {
    const struct {
        const char* path;
        bool good;
    } cases[] = {
        {"a", true},          {"a/b c/\xc3\xa9", true}, {".hidden/x", true}, {"a..b/..c", true},
        {"", false},          {"/etc/passwd", false},   {"../x", false},     {"a/../../x", false},
        {"a//b", false},      {"a/", false},            {"./a", false},      {"a/.", false},
        {"..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(!zanrs::sets::badPath(c.path).has_value(), c.good) << c.path;
    EXPECT_TRUE(zanrs::sets::badPath(std::string("a\0b", 3)).has_value());
}

TEST(SetsFormat, LayoutFitsTheCodeAndTheShare) {
    for (const std::uint64_t d : {1ull, 2ull, 7ull, 231ull, 232ull, 1000ull, 32768ull, 1000003ull})
        for (const unsigned percent : {1u, 5u, 10u, 33u, 100u}) {
            const auto l = zanrs::sets::chooseLayout(d, kBlock, percent);
            SCOPED_TRACE(std::to_string(d) + " blocks at " + std::to_string(percent) + "%");
            EXPECT_LE(l.dataShards + l.parityShards, 255u);
            EXPECT_GE(l.parityShards, 1u);
            EXPECT_GE(std::uint64_t{l.stripes} * l.dataShards, d);
            EXPECT_LT(std::uint64_t{l.stripes} * l.dataShards - d, l.stripes);
            EXPECT_GE(l.parityShards * 100u, l.dataShards * percent);  // at least the share asked for
        }
}

// Beyond their memory bound, rebuilt blocks go to a temporary file and come
// back intact, in any order, whatever was written after them.
TEST(SetsRebuiltBlocks, SpillBeyondTheBoundAndReadBack) {
    zanrs::sets::RebuiltBlocks store(512, 3 * 512);
    std::vector<Bytes> blocks;
    for (unsigned i = 0; i < 10; ++i) blocks.push_back(randomBytes(512, 100 + i));
    for (unsigned i = 0; i < 10; ++i) store.put(i * 7, blocks[i].data());
    store.put(7, blocks[9].data());  // already held: kept as first given
    EXPECT_EQ(store.spilled(), 7u);
    EXPECT_FALSE(store.has(1));
    Bytes out(512);
    for (unsigned i : {9u, 0u, 5u, 2u, 3u, 8u, 1u, 4u, 7u, 6u}) {
        ASSERT_TRUE(store.has(i * 7));
        store.get(i * 7, out.data());
        EXPECT_EQ(out, blocks[i]) << i;
    }
}

// ---- a generated tree -----------------------------------------------------

class Sets : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.dir();
        fs::create_directories(root_ / "tree/a/b/c");
        fs::create_directories(root_ / "tree/empty");
        writeFile(root_ / "tree/a/big.bin", randomBytes(2u << 20, 1));
        writeFile(root_ / "tree/a/b/with space.txt", randomBytes(10000, 2));
        writeFile(root_ / native(kOdd), randomBytes(70000, 3));
        writeFile(root_ / "tree/zero", {});
        writeFile(root_ / "tree/small", randomBytes(5, 4));
#ifndef _WIN32
        fs::permissions(root_ / "tree/small", fs::perms(0640));
        fs::create_symlink("a/big.bin", root_ / "tree/link");
#endif
        original_ = snapshot(root_ / "tree");
    }

    int cli(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int status = zanrs::runSetCommand(args, out, err, false);
        out_ = out.str();
        err_ = err.str();
        return status;
    }
    std::string set() const { return (root_ / "set.zrs").string(); }
    std::string tree() const { return (root_ / "tree").string(); }
    int protect(unsigned percent = 10) { return cli({"protect", "-r", std::to_string(percent), tree(), "-o", set()}); }
    const zanrs::sets::FileReport& file(const zanrs::sets::SetReport& r, const std::string& path) {
        for (const auto& f : r.files)
            if (f.entry.path == path) return f;
        throw std::runtime_error("no entry " + path);
    }
    void expectOriginal() { EXPECT_EQ(snapshot(root_ / "tree"), original_); }

    Scratch scratch_;
    fs::path root_;
    std::vector<std::pair<std::string, Bytes>> original_;
    std::string out_, err_;
};

TEST_F(Sets, ProtectRecordsTheTreeAndTouchesNothing) {
    const auto before = fs::last_write_time(root_ / "tree/a/big.bin");
    ASSERT_EQ(cli({"protect", "--json", tree(), "-o", set()}), 0) << err_;
    expectOriginal();
    EXPECT_EQ(fs::last_write_time(root_ / "tree/a/big.bin"), before);
#ifndef _WIN32
    EXPECT_NE(err_.find("warning: tree/link: not a regular file"), std::string::npos) << err_;
    EXPECT_NE(out_.find("\"skipped\":1"), std::string::npos) << out_;
#endif
    EXPECT_NE(out_.find("\"files\":5,\"directories\":5"), std::string::npos) << out_;

    const auto r = zanrs::sets::verifySet(set());
    EXPECT_TRUE(r.allGood());
    EXPECT_EQ(r.copiesFound, 3);
    for (const auto& f : r.files) {
        const auto kind = f.entry.kind;
        if (kind == zanrs::sets::EntryKind::skipped) EXPECT_EQ(f.entry.path, "tree/link");
        else EXPECT_TRUE(f.state == FileState::intact || f.state == FileState::directory) << f.entry.path;
    }
    EXPECT_EQ(file(r, "tree/zero").entry.size, 0u);
    EXPECT_EQ(file(r, kOdd).entry.size, 70000u);
#ifndef _WIN32
    EXPECT_EQ(file(r, "tree/small").entry.mode, 0640u);
#endif
    ASSERT_EQ(cli({"verify", "--json", set()}), 0) << err_;
    EXPECT_NE(out_.find(kOddJson), std::string::npos) << out_;
    EXPECT_NE(out_.find("\"mode\":\"set\""), std::string::npos);
}

// The parity is the stripe code's: every stripe, assembled from the files'
// blocks and the recovery file's parity blocks as recorded, verifies
// clean, and any single changed byte is seen.
TEST_F(Sets, EveryStripeIsACodewordOfTheStripeCode) {
    ASSERT_EQ(protect(), 0) << err_;
    const Bytes rec = readFile(set());
    zanrs::MemoryRandomSource source(zandi::span<const std::uint8_t>(rec.data(), rec.size()));
    const auto loaded = zanrs::sets::loadSet(source);
    const auto& m = loaded.manifest;
    const auto& l = m.layout;
    ASSERT_GT(l.stripes, 1u);  // interleaving is exercised
    std::vector<Bytes> data(l.dataBlocks, Bytes(kBlock, 0));
    for (const auto& e : m.entries) {
        if (e.kind != zanrs::sets::EntryKind::file) continue;
        const Bytes b = readFile(root_ / native(e.path));
        for (std::uint64_t i = 0; i < b.size(); ++i) data[e.firstBlock + i / kBlock][i % kBlock] = b[i];
    }
    std::vector<std::uint8_t> fieldBytes, contextBytes, work;
    std::int32_t size = 0;
    ASSERT_EQ(zansGFGetSize_8u(8, &size), StatusOk);
    fieldBytes.resize(size);
    const std::uint8_t poly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    ASSERT_EQ(zansGFInit_8u(8, poly, reinterpret_cast<GFContext_8u*>(fieldBytes.data())), StatusOk);
    const int n = static_cast<int>(l.dataShards + l.parityShards);
    ASSERT_EQ(zansStripeGetSize_8u(n, l.dataShards, &size), StatusOk);
    contextBytes.resize(size);
    auto* ctx = reinterpret_cast<StripeContext_8u*>(contextBytes.data());
    ASSERT_EQ(zansStripeInit_8u(n, l.dataShards, reinterpret_cast<GFContext_8u*>(fieldBytes.data()), 1, ctx), StatusOk);
    ASSERT_EQ(zansStripeGetBufferSize_8u(ctx, &size), StatusOk);
    work.resize(size);
    const Bytes zeros(kBlock, 0);
    for (std::uint32_t j = 0; j < l.stripes; ++j) {
        std::vector<Bytes> shards;
        for (std::uint32_t i = 0; i < l.dataShards; ++i) {
            const std::uint64_t g = std::uint64_t{i} * l.stripes + j;
            shards.push_back(g < l.dataBlocks ? data[g] : zeros);
        }
        for (std::uint32_t i = 0; i < l.parityShards; ++i) {
            const std::uint64_t at = m.parityOffset(std::uint64_t{i} * l.stripes + j);
            shards.emplace_back(rec.begin() + static_cast<std::ptrdiff_t>(at),
                                rec.begin() + static_cast<std::ptrdiff_t>(at + kBlock));
        }
        std::vector<const std::uint8_t*> p;
        for (const auto& s : shards) p.push_back(s.data());
        std::uint64_t bad = 99;
        ASSERT_EQ(zansStripeVerify_8u(p.data(), kBlock, nullptr, 0, &bad, ctx, work.data()), StatusOk);
        EXPECT_EQ(bad, 0u) << "stripe " << j;
        shards[j % shards.size()][j * 7 % kBlock] ^= 1;
        ASSERT_EQ(zansStripeVerify_8u(p.data(), kBlock, nullptr, 0, &bad, ctx, work.data()), StatusOk);
        EXPECT_EQ(bad, 1u) << "stripe " << j;
    }
}

// The damage table: damage to the originals (keeping size and time), to
// the recovery file, and to both, within the redundancy and beyond it.
TEST_F(Sets, DamageTable) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& root)> damage;
        bool repairable;
    };
    const fs::path big = "tree/a/big.bin";
    auto recoveryHole = [](std::uint64_t offset, std::uint64_t size) {
        return [=](const fs::path& root) { zeroRange(root / "set.zrs", offset, size); };
    };
    auto recoveryHoleAtEnd = [](std::uint64_t size) {
        return [=](const fs::path& root) {
            const auto total = fs::file_size(root / "set.zrs");
            zeroRange(root / "set.zrs", total - size, size);
        };
    };
    std::vector<Row> rows = {
        {"a file deleted", [](const fs::path& r) { fs::remove(r / "tree/a/b/with space.txt"); }, true},
        {"a directory with its files deleted", [](const fs::path& r) { fs::remove_all(r / "tree/a/b"); }, true},
        {"an empty file and an empty folder deleted",
         [](const fs::path& r) {
             fs::remove(r / "tree/zero");
             fs::remove(r / "tree/empty");
         },
         true},
        {"a hole of 160 KiB", [&](const fs::path& r) { zeroRange(r / big, 500000, 160 * 1024); }, true},
        {"scattered pages",
         [&](const fs::path& r) {
             for (std::uint64_t page = 3; page < 512; page += 13) zeroRange(r / big, page * kBlock + 100, 512);
         },
         true},
        {"byte errors",
         [&](const fs::path& r) {
             std::vector<std::uint64_t> at;
             std::mt19937 rng(5);
             for (int i = 0; i < 30; ++i) at.push_back(rng() % (2u << 20));
             flipBytes(r / big, at);
         },
         true},
        {"the recovery file's front (copy 0 and parity)", recoveryHole(0, 64 * 1024), true},
        {"the recovery file's end (copy 2 and the locator)", recoveryHoleAtEnd(40 * 1024), true},
        {"both: a hole in a file and one in the parity",
         [&](const fs::path& r) {
             zeroRange(r / big, 1000000, 100 * 1024);
             const auto total = fs::file_size(r / "set.zrs");
             zeroRange(r / "set.zrs", total / 2 - 48 * 1024, 96 * 1024);
         },
         true},
        {"a hole far beyond the parity", [&](const fs::path& r) { zeroRange(r / big, 100000, 600 * 1024); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(root_ / "tree");
        fs::remove(root_ / "set.zrs");
        SetUp();
        ASSERT_EQ(protect(), 0) << err_;
        row.damage(root_);
        const auto damaged = snapshot(root_ / "tree");
        ASSERT_EQ(cli({"verify", set()}), row.repairable ? 0 : 1) << err_;
        EXPECT_EQ(snapshot(root_ / "tree"), damaged) << "verify wrote";
        ASSERT_EQ(cli({"repair", set()}), row.repairable ? 0 : 1) << err_;
        if (row.repairable) {
            expectOriginal();
            ASSERT_EQ(cli({"verify", set()}), 0) << err_;
            EXPECT_TRUE(fs::is_directory(root_ / "tree/empty"));
        } else {
            EXPECT_NE(err_.find("tree/a/big.bin: damaged"), std::string::npos) << err_;
            EXPECT_NE(err_.find("LOST"), std::string::npos) << err_;
            EXPECT_EQ(readFile(root_ / big), in(damaged, "a/big.bin")) << "an unrepairable file was written";
        }
    }
}

// The threads change no byte: one thread and several write the same
// recovery file, and repair the same damage to the same tree.
TEST_F(Sets, ThreadsChangeNoByte) {
    zanrs::sets::SetProtectOptions options;
    options.identity = zanrs::Identity{};
    options.identity->fill(0x5A);
    std::vector<Bytes> made;
    for (const unsigned threads : {1u, 7u}) {
        options.threads = threads;
        zanrs::sets::protectSet({tree()}, set(), options);
        made.push_back(readFile(set()));
    }
    EXPECT_EQ(made[0], made[1]);
    // Recovery files of the first kind, with BLAKE2b-256 file hashes, are
    // still checked and repaired from.
    options.fileHash = zanrs::sets::FileHashKind::blake2b;
    zanrs::sets::protectSet({tree()}, set(), options);
    EXPECT_NE(readFile(set()), made[0]);
    zeroRange(root_ / "tree/a/big.bin", 1000000, 50000);
    EXPECT_EQ(zanrs::sets::verifySet(set()).dataBlocksBad, 13u);
    ASSERT_EQ(cli({"repair", set()}), 0) << err_;
    expectOriginal();
    flipBytes(set(), {40});  // in the first manifest copy: the others vote
    zeroRange(root_ / "tree/a/big.bin", 4096, 1);
    ASSERT_EQ(cli({"repair", set()}), 0) << err_;
    expectOriginal();
    for (const char* threads : {"1", "6"}) {
        SCOPED_TRACE(threads);
        zeroRange(root_ / "tree/a/big.bin", 300000, 100000);
        fs::remove(root_ / native(kOdd));
        ASSERT_EQ(cli({"repair", "-j", threads, set()}), 0) << err_;
        expectOriginal();
    }
    EXPECT_EQ(cli({"verify", "-j", "0", set()}), 2);
}

// Blocks of one common content (zeros) match at every place that content
// is; any of them will do. A file of runs of zero blocks between random
// ones, 1000 bytes inserted near its front, comes back byte for byte.
TEST_F(Sets, ChangedFileOfRepeatedBlocksIsRestored) {
    Bytes data = randomBytes(3u << 20, 21);
    for (std::size_t at = 0; at < data.size(); at += 96 * 1024)
        std::fill(data.begin() + at, data.begin() + std::min(data.size(), at + 64 * 1024), 0);
    writeFile(root_ / "tree/a/big.bin", data);
    original_ = snapshot(root_ / "tree");
    ASSERT_EQ(protect(), 0) << err_;
    edit(root_ / "tree/a/big.bin", [](Bytes& f) { f.insert(f.begin() + 100000, 1000, std::uint8_t{7}); });
    const auto r = zanrs::sets::verifySet(set());
    EXPECT_EQ(file(r, "tree/a/big.bin").state, FileState::changed);
    EXPECT_LE(file(r, "tree/a/big.bin").badBlocks, 1u) << "blocks not found after the insertion";
    ASSERT_EQ(cli({"repair", "--restore-changed", set()}), 0) << err_;
    fs::remove(root_ / "tree/a/big.bin.1");
    expectOriginal();
}

// Repaired files get back their mode and time.
TEST_F(Sets, RepairRestoresModeAndTime) {
    const auto time = fs::last_write_time(root_ / "tree/small");
    ASSERT_EQ(protect(), 0) << err_;
    fs::remove(root_ / "tree/small");
    flipBytes(root_ / "tree/a/big.bin", {12345});
    const auto bigTime = fs::last_write_time(root_ / "tree/a/big.bin");
    ASSERT_EQ(cli({"repair", set()}), 0) << err_;
    EXPECT_NE(err_.find("tree/small: missing, recreated"), std::string::npos) << err_;
    EXPECT_NE(err_.find("tree/a/big.bin: damaged (1 blocks), repaired"), std::string::npos) << err_;
    EXPECT_EQ(fs::last_write_time(root_ / "tree/small"), time);
    EXPECT_EQ(fs::last_write_time(root_ / "tree/a/big.bin"), bigTime);
#ifndef _WIN32
    EXPECT_EQ(fs::status(root_ / "tree/small").permissions(), fs::perms(0640));
#endif
    expectOriginal();
}

// A file changed on purpose (or truncated) is reported, left alone, and
// restored only when asked, the newer one kept as NAME.1, NAME.2, ...
TEST_F(Sets, ChangedFilesAreLeftAloneUnlessAsked) {
    ASSERT_EQ(protect(), 0) << err_;
    const fs::path changed = root_ / "tree/a/b/with space.txt";
    const fs::path truncated = root_ / native(kOdd);
    const Bytes newer = randomBytes(123, 77);
    writeFile(changed, newer);
    fs::resize_file(truncated, 1000);
    const Bytes cut = readFile(truncated);

    auto r = zanrs::sets::verifySet(set());
    EXPECT_EQ(file(r, "tree/a/b/with space.txt").state, FileState::changed);
    EXPECT_TRUE(r.allGood());
    ASSERT_EQ(cli({"repair", set()}), 0) << err_;
    EXPECT_NE(err_.find("with space.txt: changed since protected; left alone"), std::string::npos) << err_;
    EXPECT_EQ(readFile(changed), newer);
    EXPECT_EQ(readFile(truncated), cut);

    writeFile(root_ / "tree/a/b/with space.txt.1", {1, 2, 3});  // taken: the next free number is used
    ASSERT_EQ(cli({"repair", "--restore-changed", "--json", set()}), 0) << err_;
    EXPECT_NE(err_.find("restored; the newer file kept as with space.txt.2"), std::string::npos) << err_;
    EXPECT_NE(out_.find("\"keptAs\":\"with space.txt.2\""), std::string::npos) << out_;
    EXPECT_EQ(readFile(root_ / "tree/a/b/with space.txt.2"), newer);
    EXPECT_EQ(readFile(root_ / "tree/a/b/with space.txt.1"), Bytes({1, 2, 3}));
    EXPECT_EQ(readFile(root_ / native(kOdd + ".1")), cut);
    fs::remove(root_ / "tree/a/b/with space.txt.1");
    fs::remove(root_ / "tree/a/b/with space.txt.2");
    fs::remove(root_ / native(kOdd + ".1"));
    expectOriginal();
}

// Forged manifests: every copy rewritten (with sound checks) to record a
// path that leaves the tree. Refused as not a usable recovery file, and
// nothing is written anywhere.
TEST_F(Sets, ForgedPathsAreRefused) {
    fs::remove_all(root_ / "tree");
    fs::create_directories(root_ / "tree");
    writeFile(root_ / "tree/xxxxxxxxxxxxx", randomBytes(9000, 8));
    ASSERT_EQ(cli({"protect", tree(), "-o", set()}), 0) << err_;
    fs::remove(root_ / "tree/xxxxxxxxxxxxx");
    const Bytes good = readFile(set());
    const std::string recorded = "tree/xxxxxxxxxxxxx";
    for (const std::string forged : {"../escaped/xxxxx", "/tmp/zanrs-xxxxx", "tree//xxxxxxxxxx", "tree/./xxxxxxxxx"}) {
        SCOPED_TRACE(forged);
        std::string padded = forged;
        padded.resize(recorded.size(), 'x');
        Bytes bad = good;
        std::size_t copies = 0;
        for (std::size_t at = 0; at + 96 <= bad.size(); at += 512) {
            if (std::memcmp(&bad[at], "ZRSSET\r\n", 8) != 0) continue;
            const std::uint64_t length = zanrs::get64(&bad[at + 32]);
            std::uint8_t* manifest = &bad[at + 96];
            auto* hit = std::search(manifest, manifest + length, recorded.begin(), recorded.end());
            ASSERT_NE(hit, manifest + length);
            std::memcpy(hit, padded.data(), padded.size());
            const zanrs::Digest d = zanrs::blake2b256(manifest, length);
            std::memcpy(&bad[at + 40], d.data(), 32);
            zanrs::put32(&bad[at + 92], zanrs::crc32c(0, &bad[at], 92));
            ++copies;
        }
        ASSERT_EQ(copies, 3u);
        writeFile(root_ / "forged.zrs", bad);
        for (const char* command : {"verify", "repair"}) {
            EXPECT_EQ(cli({command, (root_ / "forged.zrs").string()}), 3) << err_;
            EXPECT_NE(err_.find("(refused)"), std::string::npos) << err_;
        }
        EXPECT_FALSE(fs::exists(root_ / "escaped"));
        EXPECT_FALSE(fs::exists("/tmp/zanrs-xxxxx"));
        EXPECT_FALSE(fs::exists(root_ / "tree/xxxxxxxxxxxxx"));
    }
}

#ifndef _WIN32
// Links planted in the tree after protection are never followed: not for
// a directory on the way, not for the file itself.
TEST_F(Sets, PlantedLinksAreNeverFollowed) {
    ASSERT_EQ(protect(), 0) << err_;
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    writeFile(outside / "victim", {9, 9, 9});
    fs::remove_all(root_ / "tree/a/b");
    fs::create_directory_symlink(outside, root_ / "tree/a/b");  // a directory on the way
    fs::remove(root_ / "tree/small");
    fs::create_symlink(outside / "victim", root_ / "tree/small");  // the file itself

    ASSERT_EQ(cli({"verify", set()}), 1) << err_;
    EXPECT_NE(err_.find("tree/a/b/with space.txt: unsafe path"), std::string::npos) << err_;
    EXPECT_NE(err_.find("tree/small: changed since protected"), std::string::npos) << err_;
    for (const char* option : {"", "--restore-changed"}) {
        std::vector<std::string> args = {"repair", set()};
        if (*option) args.insert(args.begin() + 1, option);
        EXPECT_EQ(cli(args), 1) << err_;
        EXPECT_NE(err_.find("with space.txt: unsafe path: a directory on the way is a symbolic link or not a "
                            "directory; left alone: repair writes nothing through a link"),
                  std::string::npos)
            << err_;
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "wrote outside";
        EXPECT_EQ(readFile(outside / "victim"), Bytes({9, 9, 9}));
        EXPECT_TRUE(fs::is_symlink(root_ / "tree/a/b"));
    }
    // Restoring moved the link itself aside and wrote a real file.
    EXPECT_TRUE(fs::is_symlink(root_ / "tree/small.1"));
    EXPECT_FALSE(fs::is_symlink(root_ / "tree/small"));
    EXPECT_EQ(readFile(root_ / "tree/small"), randomBytes(5, 4));
}

// A repair ended by a signal leaves every original as it was or repaired,
// never half-written; a catchable signal leaves no temporary file.
TEST_F(Sets, InterruptedRepairLeavesNoHalfWrittenFile) {
    writeFile(root_ / "tree/a/huge.bin", randomBytes(64u << 20, 11));
    original_ = snapshot(root_ / "tree");
    ASSERT_EQ(protect(), 0) << err_;
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        zeroRange(root_ / "tree/a/huge.bin", 3u << 20, 200 * 1024);
        fs::remove(root_ / "tree/a/b/with space.txt");
        const Bytes damaged = readFile(root_ / "tree/a/huge.bin");
        const pid_t child = fork();
        if (child == 0) {
            const rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            std::ostringstream out, err;
            _exit(zanrs::runSetCommand({"repair", set()}, out, err, false));
        }
        bool started = false;
        for (int i = 0; i < 20000 && !started; ++i) {
            for (const auto& e : fs::directory_iterator(root_ / "tree/a")) {
                std::error_code ec;
                if (e.path().filename().string().rfind(".huge.bin.zanrs-", 0) == 0 && fs::file_size(e.path(), ec) > 0)
                    started = true;
            }
            if (!started) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_TRUE(started);
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the repair ended before it was stopped";
        EXPECT_EQ(WTERMSIG(status), signal);
        const Bytes now = readFile(root_ / "tree/a/huge.bin");
        EXPECT_TRUE(now == damaged || now == in(original_, "a/huge.bin")) << "half-written";
        for (const auto& e : fs::recursive_directory_iterator(root_ / "tree")) {
            const bool temporary = e.path().filename().string().find(".zanrs-") != std::string::npos;
            if (signal != SIGKILL) EXPECT_FALSE(temporary) << e.path();
            else if (temporary) fs::remove(e.path());
        }
        ASSERT_EQ(cli({"repair", set()}), 0) << err_;
        expectOriginal();
    }
}
#endif

// ---- the command line ---------------------------------------------------

TEST_F(Sets, CommandLineStatusesAndRecognition) {
    ASSERT_EQ(protect(), 0) << err_;
    EXPECT_TRUE(zanrs::looksLikeRecoveryFile(set()));
    // Recognised with its front destroyed (by the locator) or its end (by
    // the first copy); not a container or other file.
    zeroRange(set(), 0, 4096);
    EXPECT_TRUE(zanrs::looksLikeRecoveryFile(set()));
    EXPECT_EQ(cli({"verify", set()}), 0) << err_;
    EXPECT_NE(err_.find("1 of 3 manifest copies damaged or outvoted; the others sufficed"), std::string::npos) << err_;
    EXPECT_FALSE(zanrs::looksLikeRecoveryFile((root_ / "tree/a/big.bin").string()));
    EXPECT_FALSE(zanrs::looksLikeRecoveryFile((root_ / "no such file").string()));

    EXPECT_EQ(cli({"repair", (root_ / "tree/a/big.bin").string()}), 3) << err_;
    EXPECT_EQ(cli({"verify", "--json", (root_ / "tree/zero").string()}), 3) << err_;
    EXPECT_NE(out_.find("\"exitStatus\":3"), std::string::npos) << out_;
    EXPECT_EQ(cli({"repair", (root_ / "no such file").string()}), 2) << err_;
    EXPECT_EQ(cli({"protect", tree()}), 2);
    EXPECT_NE(err_.find("protect needs -o SET.zrs"), std::string::npos) << err_;
    EXPECT_EQ(cli({"protect", "-r", "0", tree(), "-o", set()}), 2);
    EXPECT_EQ(cli({"verify", "--restore-changed", set()}), 2);
    // Everything lies inside the directory of the recovery file.
    EXPECT_EQ(cli({"protect", tree(), "-o", (root_ / "tree/a/inner.zrs").string()}), 2);
    EXPECT_NE(err_.find("outside the directory of the recovery file"), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(root_ / "tree/a/inner.zrs"));
}

// Protecting the tree's root itself leaves out the recovery file.
TEST_F(Sets, TheRecoveryFileIsNotPartOfItsSet) {
    const std::string inner = (root_ / "tree/set.zrs").string();
    ASSERT_EQ(cli({"protect", tree(), "-o", inner}), 0) << err_;
    ASSERT_EQ(cli({"protect", tree(), "-o", inner}), 0) << err_;  // over the old one: still left out
    const auto r = zanrs::sets::verifySet(inner);
    for (const auto& f : r.files) EXPECT_EQ(f.entry.path.find("set.zrs"), std::string::npos) << f.entry.path;
    EXPECT_TRUE(r.allGood());
}

// ---- the damage table on a 24 MiB tree --------------------------------------
//
// The rows of the protected file's damage table, applied to the originals,
// to the recovery file and to both, on a tree of about 24 MiB (one file of
// 20 MiB and a few small ones) at the default 10% of parity: 27 stripes of
// 225 + 23 blocks of 4 KiB, so a stripe loses at most 23 blocks and one
// hole of up to 10% of the data is repairable anywhere.
//
// What is right differs by row. Damage that keeps a file's size and time is
// repaired without asking. Bytes inserted or deleted change its size: it is
// "changed since protected", left alone, and restored only with
// --restore-changed (the newer file kept as NAME.1), from its blocks found
// again at their new offsets plus what the parity rebuilds. Damage to the
// recovery file alone leaves the originals as they are (nothing to repair)
// as long as one manifest copy survives.

constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;

// A protected tree, made once per share of parity and copied for each row.
struct Pristine {
    Scratch scratch;
    fs::path root;
    zanrs::sets::Manifest manifest;
    std::vector<std::pair<std::string, Bytes>> tree;
    std::uint64_t dataBytes = 0;

    // Where data block g lies: its file and the offset in it.
    std::pair<fs::path, std::uint64_t> place(std::uint64_t g) const {
        for (const auto& e : manifest.entries)
            if (e.kind == zanrs::sets::EntryKind::file && g >= e.firstBlock &&
                g < e.firstBlock + e.blocks(manifest.layout.blockSize))
                return {native(e.path), (g - e.firstBlock) * manifest.layout.blockSize};
        throw std::runtime_error("no block " + std::to_string(g));
    }
};

const Pristine& pristine(unsigned percent) {
    static std::map<unsigned, std::unique_ptr<Pristine>> made;
    auto& p = made[percent];
    if (p) return *p;
    p = std::make_unique<Pristine>();
    p->root = p->scratch.dir();
    const fs::path t = p->root / "tree";
    fs::create_directories(t / "docs/deep");
    fs::create_directories(t / "empty");
    const std::pair<const char*, std::size_t> files[] = {
        {"big.bin", 20 * MiB},          {"docs/notes.txt", 2 * MiB + 333}, {"docs/deep/table.dat", MiB + 4095},
        {"docs/deep/small", 5000},      {"photo.jpg", 700 * KiB},         {"zero", 0},
    };
    unsigned seed = 40;
    for (const auto& [name, size] : files) {
        writeFile(t / name, randomBytes(size, ++seed));
        p->dataBytes += size;
    }
    std::ostringstream out, err;
    const int status = zanrs::runSetCommand(
        {"protect", "-r", std::to_string(percent), t.string(), "-o", (p->root / "set.zrs").string()}, out, err, false);
    if (status != 0) throw std::runtime_error("protect failed: " + err.str());
    const Bytes rec = readFile(p->root / "set.zrs");
    zanrs::MemoryRandomSource source(zandi::span<const std::uint8_t>(rec.data(), rec.size()));
    p->manifest = zanrs::sets::loadSet(source).manifest;
    p->tree = snapshot(t);
    return *p;
}

using Damage = std::function<void(const fs::path& root, const Pristine& p)>;

Damage onFile(const char* name, std::function<void(Bytes&)> change) {
    return [=](const fs::path& root, const Pristine&) { edit(root / name, change); };
}
std::function<void(Bytes&)> hole(std::size_t at, std::size_t size) {
    return [=](Bytes& f) { std::fill(f.begin() + at, f.begin() + std::min(f.size(), at + size), 0); };
}
std::function<void(Bytes&)> insert(std::size_t at, std::size_t size) {
    return [=](Bytes& f) {
        const Bytes more = randomBytes(size, 99);
        f.insert(f.begin() + at, more.begin(), more.end());
    };
}
std::function<void(Bytes&)> erase(std::size_t at, std::size_t size) {
    return [=](Bytes& f) { f.erase(f.begin() + at, f.begin() + at + size); };
}
std::function<void(Bytes&)> duplicate(std::size_t from, std::size_t size, std::size_t to) {
    return [=](Bytes& f) {
        const Bytes copy(f.begin() + from, f.begin() + from + size);
        f.insert(f.begin() + to, copy.begin(), copy.end());
    };
}
std::function<void(Bytes&)> swapped(std::size_t a, std::size_t b, std::size_t size) {
    return [=](Bytes& f) { std::swap_ranges(f.begin() + a, f.begin() + a + size, f.begin() + b); };
}
// Every byte replaced by another with probability `rate`.
std::function<void(Bytes&)> byteErrors(double rate, unsigned seed) {
    return [=](Bytes& f) {
        std::mt19937_64 rng(seed);
        std::geometric_distribution<std::size_t> gap(rate);
        for (std::size_t at = gap(rng); at < f.size(); at += gap(rng) + 1)
            f[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    };
}
Damage both(Damage x, Damage y) {
    return [=](const fs::path& root, const Pristine& p) {
        x(root, p);
        y(root, p);
    };
}
// `count` of a stripe's data blocks zeroed in every stripe (`extra` more in
// stripe 5), chosen at random.
Damage pagesPerStripe(std::uint32_t count, std::uint32_t extra = 0) {
    return [=](const fs::path& root, const Pristine& p) {
        const auto& l = p.manifest.layout;
        std::mt19937 rng(count);
        std::map<fs::path, std::vector<std::uint64_t>> zeroed;
        for (std::uint32_t j = 0; j < l.stripes; ++j) {
            std::vector<std::uint64_t> blocks;
            for (std::uint32_t i = 0; i < l.dataShards; ++i)
                if (std::uint64_t{i} * l.stripes + j < l.dataBlocks) blocks.push_back(std::uint64_t{i} * l.stripes + j);
            std::shuffle(blocks.begin(), blocks.end(), rng);
            blocks.resize(std::min<std::size_t>(blocks.size(), count + (j == 5 ? extra : 0)));
            for (const std::uint64_t g : blocks) {
                const auto [file, offset] = p.place(g);
                zeroed[file].push_back(offset);
            }
        }
        for (const auto& [file, offsets] : zeroed)
            edit(root / file, [&, &offsets = offsets](Bytes& f) {
                for (const std::uint64_t o : offsets) {
                    const std::size_t from = static_cast<std::size_t>(o);
                    std::fill(f.begin() + from, f.begin() + std::min<std::size_t>(f.size(), from + l.blockSize), 0);
                }
            });
    };
}
// Whole parity blocks of the recovery file zeroed: `perStripe` of every
// stripe, starting with parity row `row`.
Damage parityHole(std::uint32_t row, std::uint32_t perStripe) {
    return [=](const fs::path& root, const Pristine& p) {
        const auto& m = p.manifest;
        const std::uint64_t first = std::uint64_t{row} * m.layout.stripes;
        zeroRange(root / "set.zrs", m.parityOffset(first), std::uint64_t{perStripe} * m.layout.stripes * m.layout.blockSize);
    };
}
// Manifest copy `i` zeroed, its header and its bytes.
Damage wipeCopy(int i) {
    return [=](const fs::path& root, const Pristine& p) {
        const auto length = zanrs::sets::encodeManifest(p.manifest).size();
        zeroRange(root / "set.zrs", p.manifest.copyOffset[i], zanrs::sets::kCopyHeaderSize + length);
    };
}
Damage onRecovery(std::function<void(Bytes&)> change) {
    return [=](const fs::path& root, const Pristine&) { edit(root / "set.zrs", change); };
}
// In manifest copy `i`, the first `count` non-zero bytes of the manifest
// zeroed: where another copy was wiped, the two then agree on a wrong byte.
Damage zeroManifestBytes(int i, int count) {
    return [=](const fs::path& root, const Pristine& p) {
        const Bytes manifest = zanrs::sets::encodeManifest(p.manifest);
        const std::uint64_t start = p.manifest.copyOffset[i] + zanrs::sets::kCopyHeaderSize;
        edit(root / "set.zrs", [&](Bytes& f) {
            int left = count;
            for (std::size_t b = 0; b < manifest.size() && left > 0; ++b)
                if (manifest[b] != 0) {
                    f[start + b] = 0;
                    --left;
                }
        });
    };
}

enum class Target { originals, recoveryFile, both };
enum class Expect {
    repaired,          // verify 0, repair 0, the tree as protected
    changed,           // the file left alone; restored with --restore-changed, the newer kept as NAME.1
    nothingToRepair,   // every original intact: verify 0, repair 0 and writes nothing
    lost,              // verify 1, repair 1, nothing written
    notARecoveryFile,  // no manifest copy left: 3, nothing written
};

struct DamageRow {
    const char* name;
    Target target;
    Expect expect;
    Damage damage;
    const char* changedFile = "big.bin";
    std::uint64_t parityBound = ~std::uint64_t{0};  // parity blocks the damage may cost at most
    unsigned percent = 10;
    const char* skip = nullptr;
    bool manifestRebuilt = false;  // no copy whole: the manifest comes from the vote
};

void PrintTo(const DamageRow& row, std::ostream* os) { *os << row.name; }

std::vector<DamageRow> damageRows() {
    const std::uint64_t tenth = 2484348;  // 10% of the tree's 24,843,476 bytes
    return {
        {"originals: a hole of 10% of the data", Target::originals, Expect::repaired,
         onFile("tree/big.bin", hole(1000003, tenth))},
        {"originals: a 2 MiB hole", Target::originals, Expect::repaired, onFile("tree/big.bin", hole(7 * MiB + 5, 2 * MiB))},
        {"originals: a 3 MiB hole is beyond 10% of parity", Target::originals, Expect::lost,
         onFile("tree/big.bin", hole(11 * MiB + 17, 3 * MiB))},
        {"originals: a 3 MiB hole at -r 15", Target::originals, Expect::repaired,
         onFile("tree/big.bin", hole(11 * MiB + 17, 3 * MiB)), "big.bin", ~std::uint64_t{0}, 15},
        {"originals: 200 KiB inserted", Target::originals, Expect::changed,
         onFile("tree/big.bin", insert(5 * MiB + 1234, 200 * KiB))},
        {"originals: 2 MiB inserted", Target::originals, Expect::changed,
         onFile("tree/big.bin", insert(13 * MiB + 99, 2 * MiB))},
        {"originals: 200 KiB deleted", Target::originals, Expect::changed,
         onFile("tree/big.bin", erase(5 * MiB + 1234, 200 * KiB))},
        {"originals: 2 MiB deleted", Target::originals, Expect::changed,
         onFile("tree/big.bin", erase(9 * MiB + 4321, 2 * MiB))},
        {"originals: a 1 MiB stretch duplicated", Target::originals, Expect::changed,
         onFile("tree/big.bin", duplicate(4 * MiB, MiB, 5 * MiB + 7))},
        {"originals: two 1 MiB stretches swapped", Target::originals, Expect::repaired,
         onFile("tree/big.bin", swapped(3 * MiB + 100, 15 * MiB + 100, MiB))},
        // 1024 blocks out of place, more than the parity rebuilds: they are
        // found where they lie.
        {"originals: two 2 MiB stretches swapped", Target::originals, Expect::repaired,
         onFile("tree/big.bin", swapped(2 * MiB + 100, 12 * MiB + 100, 2 * MiB))},
        {"originals: two holes in different files", Target::originals, Expect::repaired,
         both(onFile("tree/big.bin", hole(2 * MiB + 3, MiB)), onFile("tree/docs/notes.txt", hole(700 * KiB, 600 * KiB)))},
        {"originals: 4 KiB pages up to the redundancy (23 in every stripe)", Target::originals, Expect::repaired,
         pagesPerStripe(23)},
        {"originals: one 4 KiB page more than the redundancy", Target::originals, Expect::lost, pagesPerStripe(23, 1)},
        // Every 4 KiB block holds about four wrong bytes, so every block
        // fails its check; each column of a stripe (one byte of each of its
        // 248 blocks) holds about 0.25 of them, and the stripes are
        // corrected column by column.
        {"originals: random byte errors at 0.1%", Target::originals, Expect::repaired,
         both(onFile("tree/big.bin", byteErrors(0.001, 1)),
              both(onFile("tree/docs/notes.txt", byteErrors(0.001, 2)), onFile("tree/photo.jpg", byteErrors(0.001, 3))))},
        {"originals: random byte errors at 0.5%", Target::originals, Expect::repaired,
         onFile("tree/big.bin", byteErrors(0.005, 4))},

        {"recovery file: a hole of 10% of it", Target::recoveryFile, Expect::nothingToRepair,
         onRecovery(hole(300000, 260000)), "", 65},
        {"recovery file: a 2 MiB hole (its front, two manifest copies)", Target::recoveryFile, Expect::nothingToRepair,
         onRecovery(hole(0, 2 * MiB))},
        {"recovery file: a 3 MiB hole (more than the whole file)", Target::recoveryFile, Expect::notARecoveryFile,
         onRecovery(hole(0, 3 * MiB))},
        {"recovery file: 200 KiB inserted", Target::recoveryFile, Expect::nothingToRepair,
         onRecovery(insert(400000, 200 * KiB)), "", 1},
        {"recovery file: 2 MiB inserted", Target::recoveryFile, Expect::nothingToRepair,
         onRecovery(insert(400000, 2 * MiB)), "", 1},
        {"recovery file: 200 KiB deleted", Target::recoveryFile, Expect::nothingToRepair,
         onRecovery(erase(400000, 200 * KiB)), "", 51},
        {"recovery file: 2 MiB deleted", Target::recoveryFile, Expect::nothingToRepair,
         onRecovery(erase(100000, 2 * MiB)), "", 513},
        {"recovery file: a 256 KiB stretch duplicated", Target::recoveryFile, Expect::nothingToRepair,
         onRecovery(duplicate(200000, 256 * KiB, 900000)), "", 1},
        {"recovery file: two 256 KiB stretches swapped", Target::recoveryFile, Expect::nothingToRepair,
         onRecovery(swapped(200000, 1800000, 256 * KiB)), "", 130},
        {"recovery file: two holes", Target::recoveryFile, Expect::nothingToRepair,
         both(onRecovery(hole(100000, 300 * KiB)), onRecovery(hole(1900000, 200 * KiB))), "", 128},
        {"recovery file: 60 4 KiB pages scattered over its parity", Target::recoveryFile, Expect::nothingToRepair,
         [](const fs::path& root, const Pristine& p) {
             std::mt19937 rng(60);
             for (int i = 0; i < 60; ++i)
                 zeroRange(root / "set.zrs", p.manifest.parityOffset(rng() % p.manifest.layout.parityBlocks()), 4096);
         },
         "", 60},
        // Byte errors at 0.1% hit every manifest copy (about 27 KB each), but
        // rarely two at the same byte: their byte-wise vote rebuilds it.
        {"recovery file: random byte errors at 0.1% hit every manifest copy", Target::recoveryFile,
         Expect::nothingToRepair, onRecovery(byteErrors(0.001, 5)), "", ~std::uint64_t{0}, 10, nullptr, true},
        // Two copies left: every byte where they differ is a choice, tried
        // combination by combination up to a bound. A few errors are within
        // it; at 0.1% (about 54 differing bytes) they are not.
        {"recovery file: a manifest copy lost, byte errors at 0.01%", Target::recoveryFile, Expect::nothingToRepair,
         both(wipeCopy(1), onRecovery(byteErrors(0.0001, 7))), "", ~std::uint64_t{0}, 10, nullptr, true},
        // A wiped copy votes too: where a second copy's error gives the
        // byte the wiped one holds, the two outvote the third; the vote is
        // then held again without the copy that differs almost everywhere.
        {"recovery file: a manifest copy wiped, errors in another that match it", Target::recoveryFile,
         Expect::nothingToRepair, both(wipeCopy(1), both(zeroManifestBytes(0, 3), onRecovery(byteErrors(0.0001, 7)))),
         "", ~std::uint64_t{0}, 10, nullptr, true},
        // A copy whose header is lost with the locator is found where the
        // layout puts it, and votes with the other two.
        {"recovery file: copy 1's header and the locator lost, byte errors at 0.1%", Target::recoveryFile,
         Expect::nothingToRepair,
         both([](const fs::path& root, const Pristine& p) {
             zeroRange(root / "set.zrs", p.manifest.copyOffset[1], zanrs::sets::kCopyHeaderSize);
             zeroRange(root / "set.zrs", p.manifest.fileSize - zanrs::sets::kLocatorSize, zanrs::sets::kLocatorSize);
         }, onRecovery(byteErrors(0.001, 5))), "", ~std::uint64_t{0}, 10, nullptr, true},
        {"recovery file: a manifest copy lost, byte errors at 0.1%", Target::recoveryFile, Expect::notARecoveryFile,
         both(wipeCopy(1), onRecovery(byteErrors(0.001, 5)))},

        {"both: a hole in a file and one in the parity, within the redundancy", Target::both, Expect::repaired,
         both(onFile("tree/big.bin", hole(123457, 14 * 27 * 4096 - 5000)), parityHole(2, 8))},
        {"both: pages in the originals and the recovery file's front", Target::both, Expect::repaired,
         both(pagesPerStripe(20), [](const fs::path& root, const Pristine& p) {
             zeroRange(root / "set.zrs", 0, p.manifest.firstParity + 3 * 27 * 4096);
         })},
        {"both: byte errors at 0.1% in the originals and a 1 MiB hole in the parity", Target::both, Expect::repaired,
         both(onFile("tree/big.bin", byteErrors(0.001, 6)), parityHole(4, 9))},
        {"both: 200 KiB inserted into a file and a hole in the parity", Target::both, Expect::changed,
         both(onFile("tree/big.bin", insert(6 * MiB + 3, 200 * KiB)), parityHole(1, 12))},
        {"both: 200 KiB inserted into the recovery file and a 1 MiB hole in a file", Target::both, Expect::repaired,
         both(onRecovery(insert(400000, 200 * KiB)), onFile("tree/big.bin", hole(9 * MiB, MiB)))},
        {"both: 200 KiB deleted from the recovery file and a 1 MiB hole in a file", Target::both, Expect::repaired,
         both(onRecovery(erase(400000, 200 * KiB)), onFile("tree/big.bin", hole(9 * MiB, MiB)))},
    };
}

class SetsDamageTable : public ::testing::TestWithParam<DamageRow> {
protected:
    int cli(std::vector<std::string> args) {
        std::ostringstream out, err;
        const int status = zanrs::runSetCommand(args, out, err, false);
        err_ = err.str();
        return status;
    }
    std::string err_;
};

TEST_P(SetsDamageTable, Row) {
    const DamageRow& row = GetParam();
    if (row.skip) GTEST_SKIP() << row.skip;
    const Pristine& p = pristine(row.percent);
    const auto& l = p.manifest.layout;
    if (row.percent == 10) {
        // The rows are sized for this layout.
        ASSERT_EQ(p.dataBytes, 24843476u);
        ASSERT_EQ(l.blockSize, 4096u);
        ASSERT_EQ(l.stripes, 27u);
        ASSERT_EQ(l.dataShards, 225u);
        ASSERT_EQ(l.parityShards, 23u);
    }
    Scratch work;
    copyTree(p.root, work.dir());
    const std::string set = (work.dir() / "set.zrs").string();
    row.damage(work.dir(), p);
    const auto damaged = snapshot(work.dir() / "tree");

    const int verifyStatus = row.expect == Expect::lost ? 1 : row.expect == Expect::notARecoveryFile ? 3 : 0;
    ASSERT_EQ(cli({"verify", "-j", "1", set}), verifyStatus) << err_;
    EXPECT_EQ(snapshot(work.dir() / "tree"), damaged) << "verify wrote";
    if (row.expect == Expect::nothingToRepair) {
        const auto r = zanrs::sets::verifySet(set);
        for (const auto& f : r.files)
            EXPECT_TRUE(f.state == FileState::intact || f.state == FileState::directory) << f.entry.path;
        EXPECT_LE(r.parityBlocksBad, row.parityBound);
        EXPECT_GT(r.parityBlocksBad, 0u);
        const Bytes rec = readFile(work.dir() / "set.zrs");
        zanrs::MemoryRandomSource source(zandi::span<const std::uint8_t>(rec.data(), rec.size()));
        const auto loaded = zanrs::sets::loadSet(source);
        EXPECT_EQ(loaded.manifestRebuilt, row.manifestRebuilt);
        EXPECT_EQ(zanrs::sets::encodeManifest(loaded.manifest), zanrs::sets::encodeManifest(p.manifest));
    }
    if (row.expect == Expect::changed) {
        const auto r = zanrs::sets::verifySet(set);
        for (const auto& f : r.files) {
            if (f.entry.path != std::string("tree/") + row.changedFile) continue;
            EXPECT_EQ(f.state, FileState::changed);
            EXPECT_TRUE(f.repairable) << "its blocks were not found again";
        }
    }

    const int repairStatus = row.expect == Expect::lost ? 1 : row.expect == Expect::notARecoveryFile ? 3 : 0;
    ASSERT_EQ(cli({"repair", set}), repairStatus) << err_;
    switch (row.expect) {
    case Expect::repaired:
    case Expect::nothingToRepair:
        EXPECT_EQ(snapshot(work.dir() / "tree"), p.tree);
        ASSERT_EQ(cli({"verify", set}), 0) << err_;
        break;
    case Expect::lost: {
        // What can be repaired is; the file beyond repair is left as it was.
        EXPECT_NE(err_.find(std::string(row.changedFile) + ": damaged"), std::string::npos) << err_;
        EXPECT_NE(err_.find("LOST"), std::string::npos) << err_;
        const auto now = snapshot(work.dir() / "tree");
        ASSERT_EQ(now.size(), p.tree.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            EXPECT_TRUE(now[i].second == p.tree[i].second || now[i].second == in(damaged, now[i].first)) << now[i].first;
        EXPECT_EQ(in(now, row.changedFile), in(damaged, row.changedFile)) << "an unrepairable file was written";
        break;
    }
    case Expect::notARecoveryFile:
        EXPECT_EQ(snapshot(work.dir() / "tree"), damaged) << "an unrepairable file was written";
        break;
    case Expect::changed: {
        EXPECT_NE(err_.find(std::string(row.changedFile) + ": changed since protected; left alone"), std::string::npos)
            << err_;
        EXPECT_EQ(snapshot(work.dir() / "tree"), damaged) << "a changed file was replaced without asking";
        ASSERT_EQ(cli({"repair", "--restore-changed", set}), 0) << err_;
        const fs::path newer = work.dir() / "tree" / (std::string(row.changedFile) + ".1");
        EXPECT_EQ(readFile(newer), in(damaged, row.changedFile));
        fs::remove(newer);
        EXPECT_EQ(snapshot(work.dir() / "tree"), p.tree);
        ASSERT_EQ(cli({"verify", set}), 0) << err_;
        break;
    }
    }
}

std::string rowName(const ::testing::TestParamInfo<DamageRow>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sets, SetsDamageTable, ::testing::ValuesIn(damageRows()), rowName);

}  // namespace
