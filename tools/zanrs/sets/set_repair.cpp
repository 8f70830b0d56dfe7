// SPDX-License-Identifier: Apache-2.0 OR MIT
// zanrs verify and repair of a set: every original checked block by block
// against the record (a lost block looked for at every offset of its file),
// the lost blocks rebuilt stripe by stripe from the survivors and the
// parity, or corrected column by column where a stripe lost more blocks
// than it has parity, and each damaged file replaced whole.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "file_hash.hpp"
#include "file_io.hpp"
#include "moved_blocks.hpp"
#include "pool.hpp"
#include "rebuilt_blocks.hpp"
#include "set_engine.hpp"
#include "stripe_code.hpp"

namespace zanrs::sets {
namespace {

// Columns of every shard of a stripe held at a time.
constexpr std::uint64_t kColumnChunk = 16 * 1024;
// The blocks of all stripes being recovered at once stay within this.
constexpr std::uint64_t kRecoveryMemory = std::uint64_t{96} << 20;
// A stripe is corrected (its lost blocks all held) only up to this.
constexpr std::uint64_t kCorrectMemory = std::uint64_t{64} << 20;
// Files written at once.
constexpr unsigned kParallelFiles = 8;

struct Analysis {
    LoadedSet set;
    std::vector<std::uint64_t> dataAt;   // per data block: where its bytes are now, or kNowhere
    std::vector<std::uint32_t> owner;    // per data block: its entry
    std::vector<std::uint64_t> sizeNow;  // per entry: the size of the regular file at its path, or kNowhere
    std::vector<std::uint8_t> trustNone;  // per entry: its checks all held over bytes of another hash
};

bool sameTime(const TreeStat& st, const Entry& e) {
#ifdef _WIN32
    return st.mtimeSeconds == e.mtimeSeconds;  // whole seconds there
#else
    return st.mtimeSeconds == e.mtimeSeconds && st.mtimeNanoseconds == e.mtimeNanoseconds;
#endif
}

// The bytes block g holds (its last block is partial).
std::size_t bytesOf(const Entry& e, std::uint64_t g, std::uint32_t b) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(b, e.size - (g - e.firstBlock) * b));
}

// `want` bytes at `offset` of a file of `sizeNow` bytes into a block of
// zeros; false when the file does not hold them.
bool readBlockAt(TreeFile& file, std::uint64_t offset, std::size_t want, std::uint32_t b, std::uint8_t* out,
                 std::uint64_t sizeNow) {
    std::memset(out, 0, b);
    if (offset > sizeNow || want > sizeNow - offset) return false;
    return file.readAt(offset, out, want) == want;
}

FileReport analyseEntry(const Tree& tree, Analysis& a, std::size_t index) {
    const Manifest& m = a.set.manifest;
    const std::uint32_t b = m.layout.blockSize;
    const Entry& e = m.entries[index];
    FileReport f;
    f.entry = e;
    const TreeStat st = tree.examine(e.path);
    if (e.kind == EntryKind::skipped) {
        f.state = FileState::skipped;
        return f;
    }
    if (e.kind == EntryKind::directory) {
        f.state = st.type == TreeStat::directory ? FileState::directory
                  : st.type == TreeStat::missing ? FileState::missing
                  : st.type == TreeStat::unsafe  ? FileState::unsafe
                                                 : FileState::changed;
        return f;
    }
    if (st.type == TreeStat::missing) f.state = FileState::missing;
    else if (st.type == TreeStat::unsafe) f.state = FileState::unsafe;
    else if (st.type != TreeStat::file || st.size != e.size || !sameTime(st, e)) f.state = FileState::changed;
    else f.state = FileState::intact;
    const auto file = st.type == TreeStat::file ? tree.openRead(e.path) : nullptr;
    if (!file && f.state == FileState::intact) f.state = FileState::unsafe;
    const std::uint64_t sizeNow = file ? st.size : kNowhere;
    a.sizeNow[ix(index)] = sizeNow;
    std::uint64_t* at = &a.dataAt[ix(e.firstBlock)];
    const std::uint64_t blocks = e.blocks(b);
    std::vector<std::uint8_t> block(b);
    FileHash hash(m.fileHash);
    std::uint64_t bad = 0;
    for (std::uint64_t i = 0; i < blocks; ++i) {
        const std::uint64_t g = e.firstBlock + i;
        const std::size_t want = bytesOf(e, g, b);
        const bool read = file && readBlockAt(*file, i * b, want, b, block.data(), sizeNow);
        const bool good = read && blockCheck(m.identity, false, g, block.data(), b) == m.dataChecks[ix(g)];
        if (read) hash.update(block.data(), want);
        at[ix(i)] = good ? i * b : kNowhere;
        if (!good) ++bad;
    }
    // Checks that all pass over bytes of another hash: trust none.
    if (f.state == FileState::intact && bad == 0 && hash.finish() != e.digest) {
        for (std::uint64_t i = 0; i < blocks; ++i) at[ix(i)] = kNowhere;
        f.badBlocks = blocks;
        f.state = FileState::damaged;
        a.trustNone[ix(index)] = 1;
        return f;
    }
    f.badBlocks = bad;
    if (f.state == FileState::intact && bad > 0) f.state = FileState::damaged;
    return f;
}

// Lost blocks looked for at every offset of what is at their file's path:
// in every changed file (bytes inserted or deleted move all the blocks
// after them), in a damaged one only where a stripe lost more blocks than
// it has parity (a swapped stretch, say), as the others are rebuilt
// anyway. A file whose blocks are found displaced stays damaged: its bytes
// are not where they belong.
void findMoved(const Tree& tree, Analysis& a, std::vector<FileReport>& files, unsigned threads) {
    const Manifest& m = a.set.manifest;
    const Layout& l = m.layout;
    const std::uint32_t b = l.blockSize;
    std::vector<std::uint32_t> badIn(l.stripes, 0);
    for (std::uint64_t g = 0; g < l.dataBlocks; ++g)
        if (a.dataAt[ix(g)] == kNowhere) ++badIn[ix(g % l.stripes)];
    for (std::uint64_t q = 0; q < l.parityBlocks(); ++q)
        if (!a.set.parityGood[ix(q)]) ++badIn[ix(q % l.stripes)];
    std::vector<std::size_t> scan;
    for (std::size_t index = 0; index < files.size(); ++index) {
        const FileReport& f = files[index];
        if (f.entry.kind != EntryKind::file || f.badBlocks == 0 || a.sizeNow[ix(index)] == kNowhere || a.trustNone[ix(index)])
            continue;
        bool wanted = f.state == FileState::changed;
        for (std::uint64_t g = f.entry.firstBlock; !wanted && g < f.entry.firstBlock + f.entry.blocks(b); ++g)
            wanted = a.dataAt[ix(g)] == kNowhere && badIn[ix(g % l.stripes)] > l.parityShards;
        if (wanted) scan.push_back(index);
    }
    if (scan.empty()) return;
    WorkerPool pool(std::min<unsigned>(threads, static_cast<unsigned>(scan.size())));
    pool.run(scan.size(), [&](std::size_t t, unsigned) {
        FileReport& f = files[scan[t]];
        const auto file = tree.openRead(f.entry.path);
        if (!file) return;
        std::uint64_t* at = &a.dataAt[ix(f.entry.firstBlock)];
        findMovedBlocks(*file, a.sizeNow[ix(scan[t])], f.entry, m, at);
        f.badBlocks = 0;
        for (std::uint64_t i = 0; i < f.entry.blocks(b); ++i)
            if (at[ix(i)] == kNowhere) ++f.badBlocks;
    });
}

// Open originals of one thread, a few at a time.
class Originals {
public:
    explicit Originals(const Tree& tree) : tree_(tree) {}
    TreeFile* get(const Entry& e) {
        auto it = open_.find(e.path);
        if (it != open_.end()) return it->second.get();
        if (open_.size() >= 16) open_.clear();
        auto f = tree_.openRead(e.path);
        return open_.emplace(e.path, std::move(f)).first->second.get();
    }
    void clear() { open_.clear(); }

private:
    const Tree& tree_;
    std::map<std::string, std::unique_ptr<TreeFile>> open_;
};

// A thread's buffers for recovering stripes.
struct StripeScratch {
    explicit StripeScratch(const Tree& tree) : originals(tree) {}
    Originals originals;
    std::vector<std::uint8_t> columns;
    std::vector<std::uint8_t> codec;
};

// Recovers the lost data blocks of stripes: by rebuilding from the others
// where no more blocks are lost than the stripe has parity, else by
// correcting unknown errors column by column over what is there (a block
// with a few wrong bytes still carries most of its column's symbols).
// Every block it produces must match its check; those asked for are kept.
class StripeRecovery {
public:
    StripeRecovery(const Tree& tree, const Analysis& a, InputFile& recovery, const StripeCode* code,
                   const std::vector<bool>& keep, RebuiltBlocks& rebuilt)
        : tree_(tree), a_(a), m_(a.set.manifest), l_(m_.layout), recovery_(recovery), code_(code), keep_(keep),
          rebuilt_(rebuilt), recovered_(static_cast<std::size_t>(l_.dataBlocks), 0) {}

    // The bytes one stripe holds at most while it is recovered.
    std::uint64_t memoryOf(std::uint32_t j) const {
        const std::uint64_t chunk = std::min<std::uint64_t>(l_.blockSize, kColumnChunk);
        const std::uint64_t n = l_.dataShards + l_.parityShards;
        return lostData(j).size() * std::uint64_t{l_.blockSize} + n * chunk;
    }

    void run(const std::vector<std::uint32_t>& stripes, unsigned threads) {
        if (stripes.empty() || code_ == nullptr) return;
        std::uint64_t most = 1;
        for (const std::uint32_t j : stripes) most = std::max(most, memoryOf(j));
        const unsigned parallel = static_cast<unsigned>(
            std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, kRecoveryMemory / most)));
        WorkerPool pool(std::min<unsigned>(parallel, static_cast<unsigned>(stripes.size())));
        std::vector<std::unique_ptr<StripeScratch>> scratch;
        for (unsigned w = 0; w < pool.size(); ++w) scratch.push_back(std::make_unique<StripeScratch>(tree_));
        pool.run(stripes.size(), [&](std::size_t t, unsigned w) { stripe(stripes[t], *scratch[w]); });
    }

    bool recovered(std::uint64_t g) const { return recovered_[ix(g)] != 0; }

private:
    std::uint64_t dataBlock(std::uint32_t i, std::uint32_t j) const { return std::uint64_t{i} * l_.stripes + j; }
    bool dataGood(std::uint64_t g) const { return g >= l_.dataBlocks || a_.dataAt[ix(g)] != kNowhere; }

    std::vector<std::uint32_t> lostData(std::uint32_t j) const {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < l_.dataShards; ++i)
            if (!dataGood(dataBlock(i, j))) out.push_back(i);
        return out;
    }

    // Whether a lost data block has bytes at its place at all.
    bool present(std::uint64_t g) const {
        const std::uint32_t index = a_.owner[ix(g)];
        const Entry& e = m_.entries[index];
        const std::uint64_t sizeNow = a_.sizeNow[ix(index)];
        return sizeNow != kNowhere && (g - e.firstBlock) * l_.blockSize + bytesOf(e, g, l_.blockSize) <= sizeNow;
    }

    // `size` bytes from column `at` of data block g (zeros beyond its data):
    // from where it was found, else from its place.
    bool readData(StripeScratch& s, std::uint64_t g, std::uint64_t at, std::uint8_t* out, std::size_t size) const {
        std::memset(out, 0, size);
        if (g >= l_.dataBlocks) return true;
        const Entry& e = m_.entries[a_.owner[ix(g)]];
        const std::uint64_t want = bytesOf(e, g, l_.blockSize);
        if (at >= want) return true;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, want - at));
        const std::uint64_t base = a_.dataAt[ix(g)] != kNowhere ? a_.dataAt[ix(g)] : (g - e.firstBlock) * l_.blockSize;
        TreeFile* file = s.originals.get(e);
        return file && file->readAt(base + at, out, n) == n;
    }

    bool readParity(std::uint64_t q, std::uint64_t at, std::uint8_t* out, std::size_t size) const {
        std::memset(out, 0, size);
        return recovery_.readAt(a_.set.parityAt[ix(q)] + at, out, size) == size;
    }

    void stripe(std::uint32_t j, StripeScratch& s) {
        const std::uint32_t k = l_.dataShards, p = l_.parityShards, n = k + p;
        const std::uint32_t b = l_.blockSize;
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(b, kColumnChunk));
        const std::vector<std::uint32_t> lost = lostData(j);
        if (lost.empty()) return;
        std::vector<std::int32_t> allBad, parityBad, absent;
        for (const std::uint32_t i : lost) {
            allBad.push_back(static_cast<std::int32_t>(i));
            if (!present(dataBlock(i, j))) absent.push_back(static_cast<std::int32_t>(i));
        }
        for (std::uint32_t i = 0; i < p; ++i) {
            const std::uint64_t q = std::uint64_t{i} * l_.stripes + j;
            if (a_.set.parityGood[ix(q)]) continue;
            allBad.push_back(static_cast<std::int32_t>(k + i));
            parityBad.push_back(static_cast<std::int32_t>(k + i));
            if (a_.set.parityAt[ix(q)] + b > a_.set.fileSize) absent.push_back(static_cast<std::int32_t>(k + i));
        }
        // The ways to try, surest first: every lost block an erasure; else
        // what is missing altogether and the lost parity (a hole there
        // costs each column one symbol) erased, the lost data's bytes taken
        // as they are; else only what is missing altogether.
        std::vector<std::vector<std::int32_t>> ways;
        const bool rebuild = allBad.size() <= p;
        if (rebuild) {
            ways.push_back(allBad);
        } else {
            std::vector<std::int32_t> erased = absent;
            for (const std::int32_t i : parityBad)
                if (std::find(erased.begin(), erased.end(), i) == erased.end()) erased.push_back(i);
            std::sort(erased.begin(), erased.end());
            if (erased.size() <= p) ways.push_back(erased);
            if (absent.size() <= p && absent != erased) ways.push_back(absent);
            if (ways.empty()) return;
        }
        if (!rebuild && lost.size() * std::uint64_t{b} > kCorrectMemory) return;
        std::vector<std::vector<std::uint8_t>> current(lost.size(), std::vector<std::uint8_t>(b));
        s.columns.resize(static_cast<std::size_t>(n) * chunk);
        std::vector<std::uint8_t*> part(n);
        std::vector<std::int32_t> rebuildList(lost.begin(), lost.end());
        bool ok = true;
        for (std::size_t at = 0; at < b && ok; at += chunk) {
            bool done = false;
            for (const std::vector<std::int32_t>& erased : ways) {
                auto isErased = [&](std::uint32_t i) {
                    return std::find(erased.begin(), erased.end(), static_cast<std::int32_t>(i)) != erased.end();
                };
                bool read = true;
                for (std::uint32_t i = 0; i < n; ++i) {
                    part[i] = &s.columns[static_cast<std::size_t>(i) * chunk];
                    if (i < k) {
                        const auto it = std::find(lost.begin(), lost.end(), i);
                        if (it != lost.end()) part[i] = &current[static_cast<std::size_t>(it - lost.begin())][at];
                    }
                    if (isErased(i)) continue;
                    const bool got = i < k ? readData(s, dataBlock(i, j), at, part[i], chunk)
                                           : readParity(std::uint64_t{i - k} * l_.stripes + j, at, part[i], chunk);
                    // A survivor must be read whole; a lost block's bytes are
                    // what there is.
                    if (!got && (i >= k ? a_.set.parityGood[ix(std::uint64_t{i - k} * l_.stripes + j)]
                                        : dataGood(dataBlock(i, j))))
                        read = false;
                }
                if (!read) continue;
                done = rebuild ? code_->rebuild(erased, rebuildList, part.data(), chunk, s.codec)
                               : code_->correct(erased, part.data(), chunk, s.codec);
                if (done) break;
            }
            ok = done;
        }
        s.originals.clear();  // nothing stays open over a rename
        if (!ok) return;
        for (std::size_t t = 0; t < lost.size(); ++t) {
            const std::uint64_t g = dataBlock(lost[t], j);
            // A recovered block must check like the original did.
            if (blockCheck(m_.identity, false, g, current[t].data(), b) != m_.dataChecks[ix(g)]) continue;
            recovered_[ix(g)] = 1;
            if (keep_[ix(g)]) rebuilt_.put(g, current[t].data());
        }
    }

    const Tree& tree_;
    const Analysis& a_;
    const Manifest& m_;
    const Layout& l_;
    InputFile& recovery_;
    const StripeCode* code_;
    const std::vector<bool>& keep_;
    RebuiltBlocks& rebuilt_;
    std::vector<std::uint8_t> recovered_;  // per data block, written by its stripe's task
};

SetReport run(const std::string& recoveryFile, bool write, bool restoreChanged, unsigned threads) {
    if (threads == 0) threads = processorCount();
    InputFile recovery(recoveryFile);
    if (!recovery.regular()) throw IoError(recoveryFile + ": not a regular file");
    Analysis a;
    a.set = loadSet(recovery);
    const Manifest& m = a.set.manifest;
    const Layout& l = m.layout;
    const std::uint32_t b = l.blockSize;
    SetReport report;
    report.identity = m.identity;
    report.layout = l;
    report.copiesFound = a.set.copiesFound;
    report.copiesDamaged = a.set.copiesDamaged;
    report.manifestRebuilt = a.set.manifestRebuilt;
    report.parityBlocksBad = a.set.parityBad;
    const Tree tree(treeRoot(recoveryFile));

    // Every entry checked, the largest files first so the threads finish
    // together.
    a.dataAt.assign(ix(l.dataBlocks), kNowhere);
    a.owner.assign(ix(l.dataBlocks), 0);
    a.sizeNow.assign(m.entries.size(), kNowhere);
    a.trustNone.assign(m.entries.size(), 0);
    for (std::size_t index = 0; index < m.entries.size(); ++index) {
        const Entry& e = m.entries[index];
        if (e.kind == EntryKind::file)
            for (std::uint64_t g = e.firstBlock; g < e.firstBlock + e.blocks(b); ++g)
                a.owner[ix(g)] = static_cast<std::uint32_t>(index);
    }
    std::vector<std::size_t> order(m.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return m.entries[x].size > m.entries[y].size; });
    report.files.resize(m.entries.size());
    {
        WorkerPool pool(std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(1, order.size()))));
        pool.run(order.size(), [&](std::size_t t, unsigned) { report.files[order[t]] = analyseEntry(tree, a, order[t]); });
    }
    findMoved(tree, a, report.files, threads);

    auto wanted = [&](const FileReport& f) {
        return write && f.entry.kind == EntryKind::file && f.state != FileState::unsafe &&
               (f.state == FileState::damaged || f.state == FileState::missing ||
                (restoreChanged && f.state == FileState::changed));
    };

    // Stripes with more lost blocks than parity are tried in any case (to
    // tell what can be repaired); the others only where a file to repair
    // needs their blocks.
    std::vector<std::uint32_t> lostIn(l.stripes, 0);
    for (std::uint64_t g = 0; g < l.dataBlocks; ++g)
        if (a.dataAt[ix(g)] == kNowhere) {
            ++lostIn[ix(g % l.stripes)];
            ++report.dataBlocksBad;
        }
    std::vector<std::uint32_t> badIn = lostIn;
    for (std::uint64_t q = 0; q < l.parityBlocks(); ++q)
        if (!a.set.parityGood[ix(q)]) ++badIn[ix(q % l.stripes)];
    std::vector<bool> keep(ix(l.dataBlocks), false), stripeWanted(l.stripes, false);
    for (const FileReport& f : report.files)
        if (wanted(f))
            for (std::uint64_t g = f.entry.firstBlock; g < f.entry.firstBlock + f.entry.blocks(b); ++g)
                if (a.dataAt[ix(g)] == kNowhere) {
                    keep[ix(g)] = true;
                    stripeWanted[ix(g % l.stripes)] = true;
                }
    std::vector<std::uint32_t> stripes;
    for (std::uint32_t j = 0; j < l.stripes; ++j)
        if (lostIn[ix(j)] > 0 && (badIn[ix(j)] > l.parityShards || stripeWanted[ix(j)])) stripes.push_back(j);
    RebuiltBlocks rebuilt(b);
    std::unique_ptr<StripeCode> code;
    if (l.dataBlocks > 0) code = std::make_unique<StripeCode>(static_cast<int>(l.dataShards), static_cast<int>(l.parityShards));
    StripeRecovery recovering(tree, a, recovery, code.get(), keep, rebuilt);
    recovering.run(stripes, threads);

    auto obtainable = [&](std::uint64_t g) {
        return a.dataAt[ix(g)] != kNowhere || recovering.recovered(g) ||
               (badIn[ix(g % l.stripes)] <= l.parityShards && !stripeWanted[ix(g % l.stripes)]);
    };
    for (std::uint32_t j = 0; j < l.stripes; ++j) {
        if (badIn[ix(j)] <= l.parityShards || lostIn[ix(j)] == 0) continue;
        for (std::uint32_t i = 0; i < l.dataShards; ++i) {
            const std::uint64_t g = std::uint64_t{i} * l.stripes + j;
            if (g < l.dataBlocks && !obtainable(g)) {
                ++report.stripesUnrepairable;
                break;
            }
        }
    }
    for (FileReport& f : report.files) {
        if (f.entry.kind != EntryKind::file) continue;
        if (f.state == FileState::unsafe) f.repairable = false;
        for (std::uint64_t g = f.entry.firstBlock; g < f.entry.firstBlock + f.entry.blocks(b); ++g)
            if (!obtainable(g)) f.repairable = false;
    }
    if (!write) return report;

    // Directories first, parents before children (the entries are sorted).
    for (FileReport& f : report.files) {
        if (f.entry.kind != EntryKind::directory) continue;
        if (f.state == FileState::missing || (restoreChanged && f.state == FileState::changed)) {
            try {
                tree.makeDirectory(f.entry.path, f.entry.mode);
                f.outcome = Outcome::recreated;
            } catch (const IoError& e) {
                f.outcome = Outcome::notRepaired;
                f.note = e.what();
            }
        }
    }

    // Each file written whole beside itself and renamed over it, a few at
    // a time.
    std::vector<std::size_t> writes;
    for (std::size_t index = 0; index < report.files.size(); ++index)
        if (wanted(report.files[index]) && report.files[index].repairable) writes.push_back(index);
    WorkerPool pool(std::max(1u, std::min<unsigned>({threads, kParallelFiles, static_cast<unsigned>(writes.size())})));
    pool.run(writes.size(), [&](std::size_t t, unsigned) {
        FileReport& f = report.files[writes[t]];
        const Entry& e = f.entry;
        std::vector<std::uint8_t> block(b);
        try {
            for (std::uint64_t g = e.firstBlock; g < e.firstBlock + e.blocks(b); ++g)
                if (a.dataAt[ix(g)] == kNowhere && !rebuilt.has(g))
                    throw IoError("a rebuilt block does not match its check");
            auto out = tree.replace(e.path);
            std::unique_ptr<TreeFile> in = tree.openRead(e.path);
            FileHash hash(m.fileHash);
            for (std::uint64_t g = e.firstBlock; g < e.firstBlock + e.blocks(b); ++g) {
                const std::size_t size = bytesOf(e, g, b);
                if (a.dataAt[ix(g)] != kNowhere) {
                    if (!in || !readBlockAt(*in, a.dataAt[ix(g)], size, b, block.data(), a.sizeNow[ix(writes[t])]) ||
                        blockCheck(m.identity, false, g, block.data(), b) != m.dataChecks[ix(g)])
                        throw IoError("the file changed while it was being repaired");
                } else {
                    rebuilt.get(g, block.data());
                }
                hash.update(block.data(), size);
                out->write(block.data(), size);
            }
            if (hash.finish() != e.digest) throw IoError("the rebuilt file does not match its recorded hash");
            in.reset();  // Windows renames nothing over a file that is open
            f.keptAs = out->commit(e.mode, e.mtimeSeconds, e.mtimeNanoseconds, f.state == FileState::changed);
            f.outcome = f.state == FileState::missing ? Outcome::recreated
                        : f.state == FileState::changed ? Outcome::restored
                                                        : Outcome::repaired;
        } catch (const IoError& err) {
            f.outcome = Outcome::notRepaired;
            f.note = err.what();
        }
    });
    return report;
}

}  // namespace

bool SetReport::allGood() const {
    for (const FileReport& f : files) {
        switch (f.state) {
        case FileState::damaged:
        case FileState::missing:
        case FileState::unsafe:
            if (f.outcome == Outcome::notRepaired || !f.repairable) return false;
            break;
        case FileState::changed:
            if (f.outcome == Outcome::notRepaired) return false;
            break;
        default:
            break;
        }
    }
    return true;
}

SetReport verifySet(const std::string& recoveryFile, unsigned threads) {
    return run(recoveryFile, false, false, threads);
}

SetReport repairSet(const std::string& recoveryFile, bool restoreChanged, unsigned threads) {
    return run(recoveryFile, true, restoreChanged, threads);
}

}  // namespace zanrs::sets
