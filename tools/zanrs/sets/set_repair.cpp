// SPDX-License-Identifier: Apache-2.0 OR MIT
// zanrs verify and repair of a set: every original checked block by block
// against the record, the lost blocks rebuilt stripe by stripe from the
// survivors and the parity, and each damaged file replaced whole.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <map>
#include <memory>

#include "file_io.hpp"
#include "rebuilt_blocks.hpp"
#include "set_engine.hpp"
#include "stripe_code.hpp"

namespace zanrs::sets {
namespace {

// Columns rebuilt at a time: n shards of this many bytes are held.
constexpr std::uint64_t kColumnChunk = 64 * 1024;

struct Analysis {
    LoadedSet set;
    std::vector<bool> dataGood;
    std::vector<bool> stripeRepairable;
};

bool sameTime(const TreeStat& st, const Entry& e) {
#ifdef _WIN32
    return st.mtimeSeconds == e.mtimeSeconds;  // whole seconds there
#else
    return st.mtimeSeconds == e.mtimeSeconds && st.mtimeNanoseconds == e.mtimeNanoseconds;
#endif
}

// Reads block g of a file (zeros past its end); false on a short read.
bool readBlock(TreeFile& file, const Entry& e, std::uint64_t g, std::uint32_t b, std::uint8_t* out,
               std::uint64_t actualSize) {
    std::memset(out, 0, b);
    const std::uint64_t at = (g - e.firstBlock) * b;
    if (at >= actualSize) return false;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(b, e.size - at));
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(want, actualSize - at));
    return file.readAt(at, out, have) == have && have == want;
}

void analyse(const Tree& tree, Analysis& a, SetReport& report) {
    const Manifest& m = a.set.manifest;
    const Layout& l = m.layout;
    const std::uint32_t b = l.blockSize;
    a.dataGood.assign(l.dataBlocks, false);
    std::vector<std::uint8_t> block(b);
    for (const Entry& e : m.entries) {
        FileReport f;
        f.entry = e;
        const TreeStat st = tree.examine(e.path);
        if (e.kind == EntryKind::skipped) {
            f.state = FileState::skipped;
        } else if (e.kind == EntryKind::directory) {
            f.state = st.type == TreeStat::directory ? FileState::directory
                      : st.type == TreeStat::missing ? FileState::missing
                      : st.type == TreeStat::unsafe  ? FileState::unsafe
                                                     : FileState::changed;
        } else {
            if (st.type == TreeStat::missing) f.state = FileState::missing;
            else if (st.type == TreeStat::unsafe) f.state = FileState::unsafe;
            else if (st.type != TreeStat::file || st.size != e.size || !sameTime(st, e)) f.state = FileState::changed;
            else f.state = FileState::intact;
            const auto file = st.type == TreeStat::file ? tree.openRead(e.path) : nullptr;
            if (!file && f.state == FileState::intact) f.state = FileState::unsafe;
            Blake2b hash;
            const std::uint64_t blocks = e.blocks(b);
            for (std::uint64_t g = e.firstBlock; g < e.firstBlock + blocks; ++g) {
                const bool read = file && readBlock(*file, e, g, b, block.data(), st.size);
                a.dataGood[g] = read && blockCheck(m.identity, false, g, block.data(), b) == m.dataChecks[g];
                if (read) hash.update(block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(b, e.size - (g - e.firstBlock) * b)));
                if (!a.dataGood[g]) ++f.badBlocks;
            }
            // Checks that all pass over bytes of another hash: trust none.
            if (f.state == FileState::intact && f.badBlocks == 0 && hash.finish() != e.digest) {
                for (std::uint64_t g = e.firstBlock; g < e.firstBlock + blocks; ++g) a.dataGood[g] = false;
                f.badBlocks = blocks;
            }
            if (f.state == FileState::intact && f.badBlocks > 0) f.state = FileState::damaged;
        }
        report.files.push_back(f);
    }
    a.stripeRepairable.assign(l.stripes, true);
    for (std::uint32_t j = 0; j < l.stripes; ++j) {
        std::uint32_t erased = 0;
        for (std::uint32_t i = 0; i < l.dataShards; ++i) {
            const std::uint64_t g = std::uint64_t{i} * l.stripes + j;
            if (g < l.dataBlocks && !a.dataGood[g]) ++erased;
        }
        for (std::uint32_t i = 0; i < l.parityShards; ++i)
            if (!a.set.parityGood[std::uint64_t{i} * l.stripes + j]) ++erased;
        a.stripeRepairable[j] = erased <= l.parityShards;
        if (!a.stripeRepairable[j]) ++report.stripesUnrepairable;
    }
    for (std::uint64_t g = 0; g < l.dataBlocks; ++g)
        if (!a.dataGood[g]) ++report.dataBlocksBad;
    for (FileReport& f : report.files) {
        if (f.entry.kind != EntryKind::file) continue;
        if (f.state == FileState::unsafe) f.repairable = false;
        for (std::uint64_t g = f.entry.firstBlock; g < f.entry.firstBlock + f.entry.blocks(b); ++g)
            if (!a.dataGood[g] && !a.stripeRepairable[g % l.stripes]) f.repairable = false;
    }
}

// Open originals, a few at a time.
class Originals {
public:
    explicit Originals(const Tree& tree) : tree_(tree) {}
    TreeFile* get(const Entry& e) {
        auto it = open_.find(e.path);
        if (it != open_.end()) return it->second.get();
        if (open_.size() >= 64) open_.clear();
        auto f = tree_.openRead(e.path);
        return open_.emplace(e.path, std::move(f)).first->second.get();
    }
    // Windows renames nothing over a file that is open.
    void close(const Entry& e) { open_.erase(e.path); }

private:
    const Tree& tree_;
    std::map<std::string, std::unique_ptr<TreeFile>> open_;
};

SetReport run(const std::string& recoveryFile, bool write, bool restoreChanged) {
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
    report.parityBlocksBad = a.set.parityBad;
    const Tree tree(treeRoot(recoveryFile));
    analyse(tree, a, report);
    if (!write) return report;

    auto wanted = [&](const FileReport& f) {
        return f.entry.kind == EntryKind::file && f.repairable &&
               (f.state == FileState::damaged || f.state == FileState::missing ||
                (restoreChanged && f.state == FileState::changed));
    };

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

    // The lost blocks of the files to repair, rebuilt stripe by stripe.
    std::set<std::uint64_t> needed;
    RebuiltBlocks rebuilt(b);
    std::vector<bool> stripeNeeded(l.stripes, false);
    for (const FileReport& f : report.files)
        if (wanted(f))
            for (std::uint64_t g = f.entry.firstBlock; g < f.entry.firstBlock + f.entry.blocks(b); ++g)
                if (!a.dataGood[g]) {
                    stripeNeeded[g % l.stripes] = true;
                    needed.insert(g);
                }
    std::vector<const Entry*> ownerOf(l.dataBlocks, nullptr);
    for (const Entry& e : m.entries)
        if (e.kind == EntryKind::file)
            for (std::uint64_t g = e.firstBlock; g < e.firstBlock + e.blocks(b); ++g) ownerOf[g] = &e;
    Originals originals(tree);
    std::vector<bool> blockFailed(l.dataBlocks, false);
    if (!needed.empty()) {
        StripeCode code(static_cast<int>(l.dataShards), static_cast<int>(l.parityShards));
        const std::uint32_t n = l.dataShards + l.parityShards;
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(b, kColumnChunk));
        // One run of columns of every survivor is held at a time; the
        // survivors were checked whole by the analysis, and every rebuilt
        // block is checked again below.
        std::vector<std::uint8_t> columns(static_cast<std::size_t>(n) * chunk);
        std::vector<std::uint8_t*> part(n);
        for (std::uint32_t j = 0; j < l.stripes; ++j) {
            if (!stripeNeeded[j]) continue;
            std::vector<std::int32_t> erased, rebuild;
            std::map<std::uint64_t, std::vector<std::uint8_t>> current;
            for (std::uint32_t i = 0; i < n; ++i) {
                const bool good = i < l.dataShards
                                      ? std::uint64_t{i} * l.stripes + j >= l.dataBlocks ||
                                            a.dataGood[std::uint64_t{i} * l.stripes + j]
                                      : a.set.parityGood[std::uint64_t{i - l.dataShards} * l.stripes + j];
                if (good) continue;
                erased.push_back(static_cast<std::int32_t>(i));
                const std::uint64_t g = std::uint64_t{i} * l.stripes + j;
                if (i < l.dataShards && needed.count(g)) {
                    rebuild.push_back(static_cast<std::int32_t>(i));
                    current[g].assign(b, 0);
                }
            }
            bool ok = static_cast<std::uint32_t>(erased.size()) <= l.parityShards;
            for (std::size_t at = 0; at < b && ok; at += chunk) {
                for (std::uint32_t i = 0; i < n; ++i) {
                    part[i] = &columns[static_cast<std::size_t>(i) * chunk];
                    const std::uint64_t g = std::uint64_t{i} * l.stripes + j;
                    const bool isErased = std::find(erased.begin(), erased.end(), static_cast<std::int32_t>(i)) != erased.end();
                    if (isErased) {
                        if (auto it = current.find(g); i < l.dataShards && it != current.end()) part[i] = &it->second[at];
                        continue;
                    }
                    if (i >= l.dataShards) {
                        const std::uint64_t q = std::uint64_t{i - l.dataShards} * l.stripes + j;
                        ok = ok && recovery.readAt(m.parityOffset(q) + at, part[i], chunk) == chunk;
                        continue;
                    }
                    std::memset(part[i], 0, chunk);
                    if (g >= l.dataBlocks) continue;  // beyond the data: zeros, never stored
                    const Entry& e = *ownerOf[g];
                    const std::uint64_t offset = (g - e.firstBlock) * b + at;
                    const std::size_t want =
                        offset >= e.size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(chunk, e.size - offset));
                    TreeFile* file = originals.get(e);
                    ok = ok && file && file->readAt(offset, part[i], want) == want;
                }
                ok = ok && code.rebuild(erased, rebuild, part.data(), chunk);
            }
            for (const std::int32_t i : rebuild) {
                const std::uint64_t g = std::uint64_t(i) * l.stripes + j;
                // A rebuilt block must check like the original did.
                if (!ok || blockCheck(m.identity, false, g, current[g].data(), b) != m.dataChecks[g])
                    blockFailed[g] = true;
                else
                    rebuilt.put(g, current[g].data());
            }
        }
    }

    // Each file written whole beside itself and renamed over it.
    std::vector<std::uint8_t> block(b);
    for (FileReport& f : report.files) {
        if (!wanted(f)) continue;
        const Entry& e = f.entry;
        try {
            bool complete = true;
            for (std::uint64_t g = e.firstBlock; g < e.firstBlock + e.blocks(b); ++g)
                if (!a.dataGood[g] && (blockFailed[g] || !rebuilt.has(g))) complete = false;
            if (!complete) throw IoError("a rebuilt block does not match its check");
            auto out = tree.replace(e.path);
            Blake2b hash;
            for (std::uint64_t g = e.firstBlock; g < e.firstBlock + e.blocks(b); ++g) {
                const std::uint8_t* data;
                if (a.dataGood[g]) {
                    TreeFile* in = originals.get(e);
                    if (!in || !readBlock(*in, e, g, b, block.data(), e.size) ||
                        blockCheck(m.identity, false, g, block.data(), b) != m.dataChecks[g])
                        throw IoError("the file changed while it was being repaired");
                    data = block.data();
                } else {
                    rebuilt.get(g, block.data());
                    data = block.data();
                }
                const std::size_t size =
                    static_cast<std::size_t>(std::min<std::uint64_t>(b, e.size - (g - e.firstBlock) * b));
                hash.update(data, size);
                out->write(data, size);
            }
            if (hash.finish() != e.digest) throw IoError("the rebuilt file does not match its recorded hash");
            originals.close(e);
            f.keptAs = out->commit(e.mode, e.mtimeSeconds, e.mtimeNanoseconds, f.state == FileState::changed);
            f.outcome = f.state == FileState::missing ? Outcome::recreated
                        : f.state == FileState::changed ? Outcome::restored
                                                        : Outcome::repaired;
        } catch (const IoError& err) {
            f.outcome = Outcome::notRepaired;
            f.note = err.what();
        }
    }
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

SetReport verifySet(const std::string& recoveryFile) { return run(recoveryFile, false, false); }

SetReport repairSet(const std::string& recoveryFile, bool restoreChanged) {
    return run(recoveryFile, true, restoreChanged);
}

}  // namespace zanrs::sets
