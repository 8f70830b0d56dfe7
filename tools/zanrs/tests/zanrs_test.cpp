// zanrs: the header, the layout, protect/repair on streams, and the command
// line on real files (exit statuses and messages).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli.hpp"
#include "codec.hpp"
#include "container.hpp"
#include "layout.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zanrs::Parameters;

Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(size);
    for (std::uint8_t& v : b) v = static_cast<std::uint8_t>(random());
    return b;
}

std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes asBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes protectBytes(const Bytes& data, const Parameters& p) {
    std::istringstream in(asString(data));
    std::ostringstream out;
    zanrs::Failure failure;
    EXPECT_TRUE(zanrs::protect(in, data.size(), out, p, failure)) << failure.what;
    return asBytes(out.str());
}

// Repairs `file`; the report and the repaired data.
zanrs::RepairReport repairBytes(const Bytes& file, Bytes& data) {
    std::istringstream in(asString(file));
    std::ostringstream out;
    zanrs::RepairReport report;
    zanrs::Failure failure;
    EXPECT_TRUE(zanrs::repair(in, &out, report, failure)) << failure.what;
    data = asBytes(out.str());
    return report;
}

// ---- Header -----------------------------------------------------------------

TEST(ZanrsHeader, RoundTripAndEveryDamageDetected) {
    zanrs::Header header;
    header.code = Parameters{0x12B, 200, 170, 3, 7};
    header.dataLength = 0x0123456789ull;
    const zanrs::HeaderBytes bytes = zanrs::writeHeader(header);
    zanrs::Header read;
    std::string why;
    std::uint64_t offset = 0;
    ASSERT_TRUE(zanrs::readHeader(bytes.data(), bytes.size(), read, why, offset)) << why;
    EXPECT_EQ(read.code.polynomial, 0x12Bu);
    EXPECT_EQ(read.code.n, 200);
    EXPECT_EQ(read.code.k, 170);
    EXPECT_EQ(read.code.firstRoot, 3u);
    EXPECT_EQ(read.code.interleave, 7);
    EXPECT_EQ(read.dataLength, 0x0123456789ull);

    // Every single-bit change and every truncation is refused.
    for (std::size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
        zanrs::HeaderBytes damaged = bytes;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(zanrs::readHeader(damaged.data(), damaged.size(), read, why, offset)) << bit;
    }
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(zanrs::readHeader(bytes.data(), size, read, why, offset));
        EXPECT_NE(why.find("truncated"), std::string::npos) << why;
        EXPECT_EQ(offset, size);
    }
    // The CRC-32 check value.
    const char* check = "123456789";
    EXPECT_EQ(zanrs::crc32(reinterpret_cast<const std::uint8_t*>(check), 9), 0xCBF43926u);
}

TEST(ZanrsHeader, SoundChecksumButImpossibleParametersRefused) {
    const Parameters bad[] = {{0x11D, 255, 255, 1, 16}, {0x11D, 255, 0, 1, 16}, {0x11D, 255, 223, 0, 16},
                              {0x11D, 255, 223, 1, 0},  {0x1D, 15, 11, 1, 1},   {0x11D, 1, 0, 1, 1}};
    for (const Parameters& p : bad) {
        zanrs::Header header;
        header.code = p;
        const zanrs::HeaderBytes bytes = zanrs::writeHeader(header);
        zanrs::Header read;
        std::string why;
        std::uint64_t offset = 0;
        EXPECT_FALSE(zanrs::readHeader(bytes.data(), bytes.size(), read, why, offset));
        EXPECT_NE(why.find("invalid parameters"), std::string::npos) << why;
    }
}

TEST(ZanrsLayout, GroupsAndSizes) {
    const Parameters p{0x11D, 255, 223, 1, 4};
    struct Case {
        std::uint64_t length, groups, codewords, fileSize;
    } cases[] = {
        {0, 0, 0, 32},
        {1, 1, 1, 32 + 255},
        {223, 1, 1, 32 + 255},
        {224, 1, 2, 32 + 2 * 255},
        {4 * 223, 1, 4, 32 + 4 * 255},
        {4 * 223 + 1, 2, 5, 32 + 5 * 255},
        {10 * 4 * 223 + 500, 11, 43, 32 + 43 * 255},
    };
    for (const Case& c : cases) {
        const zanrs::Layout layout(p, c.length);
        EXPECT_EQ(layout.groupCount(), c.groups) << c.length;
        EXPECT_EQ(layout.codewordCount(), c.codewords) << c.length;
        EXPECT_EQ(layout.fileSize(), c.fileSize) << c.length;
        std::uint64_t data = 0;
        for (std::uint64_t g = 0; g < layout.groupCount(); ++g) data += layout.dataBytes(g);
        EXPECT_EQ(data, c.length);
    }
}

// ---- Protect and repair -----------------------------------------------------

const Parameters kCodes[] = {
    {0x11D, 255, 223, 1, 16},  // the defaults
    {0x11D, 32, 28, 2, 3},     // shortened, t = 2
    {0x12D, 200, 181, 0x40, 1},  // odd parity, no interleaving
    {0x11B, 16, 15, 3, 5},     // one parity symbol: detection only
};

TEST(ZanrsCodec, RoundTripsOfSeveralSizes) {
    for (const Parameters& p : kCodes) {
        const std::size_t group = static_cast<std::size_t>(p.k * p.interleave);
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, group - 1, group, group + 1, 20 * group + 7}) {
            const Bytes data = randomBytes(size, static_cast<unsigned>(size));
            const Bytes file = protectBytes(data, p);
            EXPECT_EQ(file.size(), zanrs::Layout(p, size).fileSize());
            // The data stands in the file unchanged (the code is systematic).
            if (size > 0) EXPECT_TRUE(std::equal(data.begin(), data.begin() + std::min(size, group),
                                                 file.begin() + zanrs::kHeaderSize));
            Bytes repaired;
            const zanrs::RepairReport report = repairBytes(file, repaired);
            EXPECT_EQ(repaired, data);
            EXPECT_EQ(report.blocks, zanrs::Layout(p, size).codewordCount());
            EXPECT_EQ(report.symbolsCorrected, 0u);
            EXPECT_EQ(report.blocksUncorrectable, 0u);
            EXPECT_TRUE(report.notices.empty());
        }
    }
}

// Up to t damaged symbols in every codeword, anywhere.
TEST(ZanrsCodec, RandomSymbolErrorsUpToTheCapacityRepaired) {
    std::mt19937 random(21);
    for (const Parameters& p : {kCodes[0], kCodes[1], kCodes[2]}) {
        const Bytes data = randomBytes(static_cast<std::size_t>(p.k * p.interleave) * 6 + 99, 3);
        Bytes file = protectBytes(data, p);
        const zanrs::Layout layout(p, data.size());
        const int t = (p.n - p.k) / 2;
        std::uint64_t damaged = 0;
        for (std::uint64_t g = 0; g < layout.groupCount(); ++g) {
            const int d = layout.depth(g);
            for (int c = 0; c < d; ++c) {
                std::vector<int> symbols(static_cast<std::size_t>(p.n));
                for (int s = 0; s < p.n; ++s) symbols[static_cast<std::size_t>(s)] = s;
                std::shuffle(symbols.begin(), symbols.end(), random);
                for (int e = 0; e < t; ++e) {
                    const std::uint64_t at =
                        layout.groupOffset(g) + zanrs::interleavedIndex(d, c, symbols[static_cast<std::size_t>(e)]);
                    file[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
                    ++damaged;
                }
            }
        }
        Bytes repaired;
        const zanrs::RepairReport report = repairBytes(file, repaired);
        EXPECT_EQ(repaired, data);
        EXPECT_EQ(report.symbolsCorrected, damaged);
        EXPECT_EQ(report.blocksCorrected, layout.codewordCount());
        EXPECT_EQ(report.blocksUncorrectable, 0u);
    }
}

// A burst of D*t bytes anywhere is repaired; D*t + D ruins every codeword
// of the group it falls in, which is reported and the rest repaired.
TEST(ZanrsCodec, BurstsUpToTheInterleavedCapacity) {
    std::mt19937 random(22);
    for (const Parameters& p : {kCodes[0], kCodes[1]}) {
        const int t = (p.n - p.k) / 2;
        const std::size_t capacity = static_cast<std::size_t>(p.interleave * t);
        const Bytes data = randomBytes(static_cast<std::size_t>(p.k * p.interleave) * 8, 4);
        const Bytes clean = protectBytes(data, p);
        const std::size_t body = clean.size() - zanrs::kHeaderSize;
        for (int trial = 0; trial < 12; ++trial) {
            Bytes file = clean;
            const std::size_t start = zanrs::kHeaderSize + random() % (body - capacity);
            for (std::size_t i = 0; i < capacity; ++i) file[start + i] = static_cast<std::uint8_t>(random());
            Bytes repaired;
            const zanrs::RepairReport report = repairBytes(file, repaired);
            EXPECT_EQ(repaired, data) << "burst at " << start;
            EXPECT_EQ(report.blocksUncorrectable, 0u);
        }
        // Beyond: one group entirely in the burst's shadow.
        Bytes file = clean;
        const std::size_t groupBytes = static_cast<std::size_t>(p.n * p.interleave);
        const std::size_t start = zanrs::kHeaderSize + 2 * groupBytes;
        for (std::size_t i = 0; i < capacity + static_cast<std::size_t>(p.interleave); ++i)
            file[start + i] ^= static_cast<std::uint8_t>(1 + random() % 255);
        Bytes repaired;
        const zanrs::RepairReport report = repairBytes(file, repaired);
        EXPECT_EQ(report.blocksUncorrectable, static_cast<std::uint64_t>(p.interleave));
        EXPECT_EQ(repaired.size(), data.size());
        const std::size_t groupData = static_cast<std::size_t>(p.k * p.interleave);
        for (std::size_t g = 0; g < 8; ++g) {
            const bool same = std::equal(data.begin() + static_cast<std::ptrdiff_t>(g * groupData),
                                         data.begin() + static_cast<std::ptrdiff_t>((g + 1) * groupData),
                                         repaired.begin() + static_cast<std::ptrdiff_t>(g * groupData));
            EXPECT_EQ(same, g != 2) << "group " << g;
        }
        ASSERT_FALSE(report.notices.empty());
        EXPECT_EQ(report.notices[0].offset, start);
        EXPECT_NE(report.notices[0].text.find("uncorrectable"), std::string::npos);
    }
}

// One notice per group names its uncorrectable blocks.
TEST(ZanrsCodec, UncorrectableBlocksNamedOncePerGroup) {
    const Parameters p = kCodes[1];  // D = 3, t = 2
    const Bytes data = randomBytes(28 * 3 * 4, 12);
    Bytes file = protectBytes(data, p);
    const zanrs::Layout layout(p, data.size());
    const auto ruin = [&](std::uint64_t g, int c) {
        for (int s = 0; s < 3; ++s) file[layout.groupOffset(g) + zanrs::interleavedIndex(3, c, s)] ^= 0xFF;
    };
    ruin(1, 0);
    ruin(1, 2);
    ruin(3, 1);
    Bytes repaired;
    const zanrs::RepairReport report = repairBytes(file, repaired);
    EXPECT_EQ(report.blocksUncorrectable, 3u);
    ASSERT_EQ(report.notices.size(), 2u);
    EXPECT_EQ(report.notices[0].offset, layout.groupOffset(1));
    EXPECT_EQ(report.notices[0].text.rfind("blocks 3, 5 uncorrectable (2 of the 3 codewords", 0), 0u)
        << report.notices[0].text;
    EXPECT_EQ(report.notices[1].text.rfind("block 10 uncorrectable (1 of the 3", 0), 0u) << report.notices[1].text;
}

TEST(ZanrsCodec, TruncatedBodyRepairedFromErasuresWhileItCan) {
    const Parameters p = kCodes[1];  // D = 3, 4 parity symbols
    const Bytes data = randomBytes(1000, 5);
    const Bytes clean = protectBytes(data, p);
    // The last group loses 2t symbols of each of its codewords: erasures.
    const int lastDepth = zanrs::Layout(p, data.size()).depth(zanrs::Layout(p, data.size()).groupCount() - 1);
    Bytes file(clean.begin(), clean.end() - 4 * lastDepth);
    Bytes repaired;
    zanrs::RepairReport report = repairBytes(file, repaired);
    EXPECT_EQ(repaired, data);
    EXPECT_EQ(report.blocksUncorrectable, 0u);
    ASSERT_EQ(report.notices.size(), 1u);
    EXPECT_NE(report.notices[0].text.find("truncated"), std::string::npos);
    EXPECT_EQ(report.notices[0].offset, file.size());
    // Half the file gone: the missing groups cannot be rebuilt.
    file.assign(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(clean.size() / 2));
    report = repairBytes(file, repaired);
    EXPECT_GT(report.blocksUncorrectable, 0u);
    EXPECT_EQ(repaired.size(), data.size());
}

TEST(ZanrsCodec, TrailingBytesAreReportedAndIgnored) {
    const Bytes data = randomBytes(300, 6);
    Bytes file = protectBytes(data, kCodes[0]);
    file.insert(file.end(), 5, 0xEE);
    Bytes repaired;
    const zanrs::RepairReport report = repairBytes(file, repaired);
    EXPECT_EQ(repaired, data);
    ASSERT_EQ(report.notices.size(), 1u);
    EXPECT_NE(report.notices[0].text.find("5 bytes after the end"), std::string::npos);
}

// ---- Command line -----------------------------------------------------------

class ZanrsCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path("zanrs_test_files") /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    int run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return zanrs::run(args, out_, err_, false);
    }
    static void write(const std::string& name, const Bytes& b) {
        std::ofstream f(name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static Bytes read(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
    std::ostringstream out_, err_;
};

TEST_F(ZanrsCli, EncodeDecodeVerifyRoundTrips) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{50000}}) {
        const Bytes data = randomBytes(size, 7);
        write(path("in"), data);
        ASSERT_EQ(run({"encode", path("in"), path("protected")}), 0) << err_.str();
        EXPECT_NE(out_.str().find("RS(255,223) over 0x11D, first root 1, interleave 16"), std::string::npos);
        EXPECT_EQ(run({"verify", path("protected")}), 0) << err_.str();
        EXPECT_NE(out_.str().find("0 blocks uncorrectable"), std::string::npos) << out_.str();
        ASSERT_EQ(run({"decode", path("protected"), path("out")}), 0) << err_.str();
        EXPECT_EQ(read(path("out")), data);
        EXPECT_TRUE(err_.str().empty()) << err_.str();
    }
}

TEST_F(ZanrsCli, OptionsReachTheHeader) {
    write(path("in"), randomBytes(5000, 8));
    ASSERT_EQ(run({"encode", "-n", "32", "-k", "28", "--poly=0x12D", "--first-root", "a^3", "--interleave", "5",
                   path("in"), path("p")}),
              0)
        << err_.str();
    const Bytes file = read(path("p"));
    zanrs::Header header;
    std::string why;
    std::uint64_t offset = 0;
    ASSERT_TRUE(zanrs::readHeader(file.data(), file.size(), header, why, offset)) << why;
    EXPECT_EQ(header.code.polynomial, 0x12Du);
    EXPECT_EQ(header.code.n, 32);
    EXPECT_EQ(header.code.k, 28);
    EXPECT_EQ(header.code.firstRoot, 8u);  // alpha = 2 in this field
    EXPECT_EQ(header.code.interleave, 5);
    EXPECT_EQ(header.dataLength, 5000u);
    EXPECT_EQ(run({"decode", path("p"), path("out")}), 0) << err_.str();
    EXPECT_EQ(read(path("out")), read(path("in")));
}

TEST_F(ZanrsCli, DamageRepairedOrReportedWithTheExitStatus) {
    const Bytes data = randomBytes(40000, 9);
    write(path("in"), data);
    ASSERT_EQ(run({"encode", path("in"), path("p")}), 0);
    Bytes file = read(path("p"));
    for (std::size_t i = 0; i < 256; ++i) file[1000 + i] = 0;  // burst of D*t
    write(path("p"), file);
    EXPECT_EQ(run({"verify", path("p")}), 0);
    EXPECT_NE(out_.str().find("to correct"), std::string::npos);
    EXPECT_EQ(run({"decode", path("p"), path("out")}), 0);
    EXPECT_EQ(read(path("out")), data);
    EXPECT_NE(out_.str().find("0 blocks uncorrectable"), std::string::npos);

    for (std::size_t i = 0; i < 400; ++i) file[9000 + i] ^= 0x5A;
    write(path("p"), file);
    EXPECT_EQ(run({"verify", path("p")}), 1);
    EXPECT_EQ(run({"decode", path("p"), path("out")}), 1);
    EXPECT_NE(out_.str().find("16 blocks uncorrectable"), std::string::npos) << out_.str();
    // Each uncorrectable block is named with the file and an offset.
    EXPECT_NE(err_.str().find(path("p") + ": offset 8192: blocks 32-47 uncorrectable (16 of the 16 codewords"),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(read(path("out")).size(), data.size());
}

TEST_F(ZanrsCli, DamagedOrMissingHeaderIsAnErrorAndLeavesOutAlone) {
    write(path("in"), randomBytes(3000, 10));
    ASSERT_EQ(run({"encode", path("in"), path("p")}), 0);
    const Bytes good = read(path("p"));
    write(path("out"), asBytes("keep me"));
    struct Case {
        Bytes file;
        const char* message;
    } cases[] = {
        {Bytes(good.begin(), good.begin() + 20), "offset 20: header truncated"},
        {Bytes(), "offset 0: header truncated"},
        {asBytes("plain text, not protected"), "offset 0: not a zanrs file"},
        {good, "offset 28: header damaged"},
    };
    cases[3].file[14] = 100;  // n changed: the checksum no longer matches
    for (const Case& c : cases) {
        write(path("bad"), c.file);
        EXPECT_EQ(run({"decode", path("bad"), path("out")}), 2);
        EXPECT_NE(err_.str().find(path("bad") + ": " + c.message), std::string::npos) << err_.str();
        EXPECT_EQ(read(path("out")), asBytes("keep me"));
        EXPECT_EQ(run({"verify", path("bad")}), 2);
    }
}

TEST_F(ZanrsCli, UsageAndFileErrorsExitWithTwo) {
    write(path("in"), randomBytes(10, 11));
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"scramble", "a", "b"},
        {"encode", path("in")},
        {"encode", "-n", "300", path("in"), path("p")},
        {"encode", "-k", "255", path("in"), path("p")},
        {"encode", "--poly", "0x100", path("in"), path("p")},  // x^8 is reducible
        {"encode", "--poly", "0x13", path("in"), path("p")},   // symbols are bytes
        {"encode", "--first-root", "0", path("in"), path("p")},
        {"encode", "--interleave", "0", path("in"), path("p")},
        {"encode", "--size", "5", path("in"), path("p")},
        {"encode", "-n", path("in"), path("p")},
        {"encode", path("in"), path("in")},
        {"decode", path("p")},
        {"verify", path("in"), "-n", "3"},
        {"encode", path("missing"), path("p")},
        {"decode", path("missing"), path("p")},
        {"bench", "extra"},
    };
    for (const auto& args : bad) {
        EXPECT_EQ(run(args), 2) << (args.empty() ? "" : args[0]) << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(err_.str().find("zanrs: "), std::string::npos);
    }
    EXPECT_EQ(run({"decode", path("missing"), path("p")}), 2);
    EXPECT_NE(err_.str().find(path("missing") + ": cannot open for reading"), std::string::npos);
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out_.str().find("usage: zanrs encode"), std::string::npos);
}

TEST_F(ZanrsCli, BenchPrintsEveryCase) {
    ASSERT_EQ(run({"bench", "-n", "64", "-k", "48", "--size", "4000"}), 0) << err_.str();
    const std::string report = out_.str();
    EXPECT_NE(report.find("RS(64,48) over 0x11D"), std::string::npos);
    EXPECT_NE(report.find("encode"), std::string::npos);
    EXPECT_NE(report.find("decode Euclid, 8 errors"), std::string::npos);
    EXPECT_EQ(report.find("failures"), std::string::npos);
}

}  // namespace
