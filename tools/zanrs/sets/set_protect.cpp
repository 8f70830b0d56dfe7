// SPDX-License-Identifier: Apache-2.0 OR MIT
// zanrs protect: the originals are walked, checked block by block and
// encoded stripe by stripe into the recovery file; they are only read.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "file_hash.hpp"
#include "file_io.hpp"
#include "identity.hpp"
#include "pool.hpp"
#include "set_engine.hpp"
#include "stripe_code.hpp"

namespace zanrs::sets {
namespace {

namespace fs = std::filesystem;

// Parity held at once while encoding (a run of stripes at a time).
constexpr std::uint64_t kParityMemory = std::uint64_t{64} << 20;

// UTF-8 with '/' between components on every platform, so the manifest reads the same wherever it
// was written. fromRecorded is the inverse; going through char8_t keeps the system's own narrow
// encoding out of it.
std::string recordedName(const fs::path& p) {
    const std::u8string u = p.generic_u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

fs::path fromRecorded(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Collects the entries under the named paths, with add() calling itself for directories. Entries
// are keyed by path, so a file named twice, or named along with its directory, is recorded once.
// The tree and the summary are held by reference and must outlive the walker.
class Walker {
public:
    Walker(const Tree& tree, const std::string& exclude, SetProtectSummary& summary)
        : tree_(tree), exclude_(exclude), summary_(summary) {}

    void add(const std::string& path) {
        // The output cannot be one of its own originals. The exact path is compared for the
        // recovery file, but only the file name for temporaries: for backup.rec, names starting
        // with .backup.rec.zanrs- are left out in any directory.
        if (path == exclude_ || isTemporaryOfOutput(path)) return;
        const TreeStat st = tree_.examine(path);
        switch (st.type) {
        case TreeStat::file:
            entries_[path] = entryOf(EntryKind::file, path, st);
            break;
        case TreeStat::directory: {
            entries_[path] = entryOf(EntryKind::directory, path, st);
            std::vector<std::string> names;
            std::error_code ec;
            for (fs::directory_iterator it(fs::path(tree_.name()) / fromRecorded(path), ec), end; !ec && it != end;
                 it.increment(ec))
                names.push_back(recordedName(it->path().filename()));
            // The loop also ends on an error, so this test keeps a partial listing from being
            // taken for the whole directory.
            if (ec) throw IoError(path + ": cannot list the directory: " + ec.message());
            std::sort(names.begin(), names.end());
            for (const std::string& n : names) add(path + "/" + n);
            break;
        }
        case TreeStat::missing:
            throw IoError(path + ": no such file or directory");
        default:
            entries_[path] = entryOf(EntryKind::skipped, path, st);
            summary_.warnings.push_back(path + ": not a regular file or directory (a symbolic link or a special "
                                               "file); listed and skipped");
            break;
        }
    }

    // Top-level: the whole tree.
    void addRoot() {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(fs::path(tree_.name()), ec), end; !ec && it != end; it.increment(ec))
            names.push_back(recordedName(it->path().filename()));
        if (ec) throw IoError(tree_.name() + ": cannot list the directory: " + ec.message());
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) add(n);
    }

    // The map's order decides the numbering of the blocks. A directory's path is a prefix of its
    // contents' paths and so comes before them.
    std::vector<Entry> entries() const {
        std::vector<Entry> out;
        for (const auto& [path, e] : entries_) out.push_back(e);
        return out;
    }

private:
    bool isTemporaryOfOutput(const std::string& path) const {
        std::string prefix = ".";
        prefix += fs::path(exclude_).filename().string();
        prefix += ".zanrs-";
        const std::string name = fs::path(path).filename().string();
        return name.rfind(prefix, 0) == 0;
    }

    static Entry entryOf(EntryKind kind, const std::string& path, const TreeStat& st) {
        Entry e;
        e.kind = kind;
        e.path = path;
        e.mode = st.mode;
        e.size = kind == EntryKind::file ? st.size : 0;
        e.mtimeSeconds = st.mtimeSeconds;
        e.mtimeNanoseconds = st.mtimeNanoseconds;
        return e;
    }

    const Tree& tree_;
    std::string exclude_;
    SetProtectSummary& summary_;
    std::map<std::string, Entry> entries_;  // sorted by bytes: a fixed order
};

// The path of `name` relative to the tree's root, '/' between components;
// refused when it lies outside.
std::string insideTree(const std::string& name, const fs::path& root) {
    // Works on the text of the paths alone and does not follow links. With the root /data,
    // /data/a/../b gives b and /other gives ../other, which is refused; the root itself gives ".".
    const fs::path absolute = fs::absolute(fromRecorded(name)).lexically_normal();
    const fs::path base = fs::absolute(root).lexically_normal();
    fs::path relative = absolute.lexically_relative(base);
    const std::string r = recordedName(relative);
    // Empty means there is no relative path at all, as between two Windows drives. Testing for
    // "../" with the slash lets a name such as ..notes through.
    if (r.empty() || r == ".." || r.rfind("../", 0) == 0)
        throw IoError(name + ": outside the directory of the recovery file (" + root.string() +
                      "), which is the root of the protected tree");
    if (!r.empty() && r.back() == '/') return r.substr(0, r.size() - 1);
    return r;
}

[[noreturn]] void changedWhileRead(const std::string& path) {
    throw IoError(path + ": changed while it was being read; nothing written");
}

}  // namespace

// A bare file name has no parent path and would give an empty root; "." stands for the current
// directory.
std::string treeRoot(const std::string& recoveryFile) {
    const fs::path p = fromRecorded(recoveryFile);
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// Works in a fixed order: walk, block size, data checks and hashes, layout, offsets, parity, and
// the manifest last, because it holds what the earlier steps produced. The files are read twice,
// and the second reading is held against the checks of the first.
SetProtectSummary protectSet(const std::vector<std::string>& paths, const std::string& output,
                             const SetProtectOptions& options) {
    SetProtectSummary summary;
    const fs::path root = fromRecorded(treeRoot(output));
    const Tree tree(root.string());
    const std::string outputRelative = insideTree(output, root);

    Walker walker(tree, outputRelative, summary);
    for (const std::string& p : paths) {
        const std::string r = insideTree(p, root);
        if (r == ".") walker.addRoot();
        else walker.add(r);
    }
    Manifest m;
    // Needed before the first pass, as every block check includes the identity.
    m.identity = options.identity ? *options.identity : newIdentity();
    m.fileHash = options.fileHash;
    m.entries = walker.entries();
    std::vector<std::uint64_t> sizes;
    for (const Entry& e : m.entries)
        if (e.kind == EntryKind::file) sizes.push_back(e.size);
    const std::uint32_t b = chooseBlockSize(sizes);

    const unsigned threads = options.threads == 0 ? processorCount() : options.threads;

    // Pass 1: each file's blocks, their checks and its hash, a file to a
    // task, the largest first.
    std::uint64_t next = 0;
    std::vector<std::size_t> files;
    for (std::size_t index = 0; index < m.entries.size(); ++index) {
        Entry& e = m.entries[index];
        if (e.kind == EntryKind::directory) ++summary.directories;
        if (e.kind == EntryKind::skipped) ++summary.skipped;
        if (e.kind != EntryKind::file) continue;
        ++summary.files;
        summary.dataBytes += e.size;
        // Numbers are given in entry order, before the sort below, so sorting changes only which
        // task runs first. An empty file takes the next number but no block.
        e.firstBlock = next;
        next += e.blocks(b);
        files.push_back(index);
    }
    // Sized before the tasks start: each writes only the elements of its own blocks, so no lock is
    // needed.
    m.dataChecks.assign(ix(next), 0);
    std::vector<std::size_t> fileOfBlock(ix(next));  // index into entries
    for (const std::size_t index : files)
        for (std::uint64_t i = 0; i < m.entries[index].blocks(b); ++i) fileOfBlock[ix(m.entries[index].firstBlock + i)] = index;
    std::stable_sort(files.begin(), files.end(),
                     [&](std::size_t x, std::size_t y) { return m.entries[x].size > m.entries[y].size; });
    {
        WorkerPool pool(std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(files.size()))));
        pool.run(files.size(), [&](std::size_t t, unsigned) {
            Entry& e = m.entries[files[t]];
            const auto file = tree.openRead(e.path);
            if (!file) throw IoError(e.path + ": cannot open without following a link");
            // A few blocks read at once, each checked whole.
            constexpr std::uint64_t kRead = std::uint64_t{1} << 20;
            const std::uint64_t per = std::max<std::uint64_t>(1, kRead / b);
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(per * b));
            FileHash hash(m.fileHash);
            for (std::uint64_t first = 0; first < e.blocks(b); first += per) {
                const std::uint64_t count = std::min<std::uint64_t>(per, e.blocks(b) - first);
                const std::uint64_t at = first * b;
                // The last read stops at the end of the file. With 4096-byte blocks, a file of
                // 5000 bytes has 2 blocks: want is 5000 and the other 3192 bytes are zeroed.
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count * b, e.size - at));
                std::memset(bytes.data() + want, 0, static_cast<std::size_t>(count * b) - want);
                if (file->readAt(at, bytes.data(), want) != want) changedWhileRead(e.path);
                // The hash covers the file's real bytes only, while the block checks below include
                // the zero padding.
                hash.update(bytes.data(), want);
                for (std::uint64_t i = 0; i < count; ++i)
                    m.dataChecks[ix(e.firstBlock + first + i)] =
                        blockCheck(m.identity, false, e.firstBlock + first + i, bytes.data() + i * b, b);
            }
            e.digest = hash.finish();
            // Compared with what the walk recorded, so a change since then that shows in size or
            // time stops the run, even if the reading itself went smoothly.
            const TreeStat after = tree.examine(e.path);
            if (after.type != TreeStat::file || after.size != e.size || after.mtimeSeconds != e.mtimeSeconds ||
                after.mtimeNanoseconds != e.mtimeNanoseconds)
                changedWhileRead(e.path);
        });
    }
    m.layout = chooseLayout(next, b, options.percent);
    const Layout& l = m.layout;
    const std::uint64_t parityBlocks = l.parityBlocks();

    // Where everything lies; the manifest's length does not depend on the
    // offsets it records.
    m.parityChecks.assign(ix(parityBlocks), 0);
    // parityChecks has to have its final size by now, since each check adds four bytes.
    const std::uint64_t manifestLength = encodeManifest(m).size();
    const std::uint64_t copySpan = alignUp(kCopyHeaderSize + manifestLength);
    // If copySpan is 512, with 5 parity blocks of 4096 bytes, split is 2: parity starts at 512,
    // copy 1 at 8704, the second part at 9216, copy 2 at 21504, and the file has 22528 bytes.
    // Block sizes are multiples of 512, which keeps the copies aligned.
    m.split = parityBlocks / 2;
    m.copyOffset[0] = 0;
    m.firstParity = copySpan;
    m.copyOffset[1] = m.firstParity + m.split * b;
    m.secondParity = m.copyOffset[1] + copySpan;
    m.copyOffset[2] = m.secondParity + (parityBlocks - m.split) * b;
    m.fileSize = m.copyOffset[2] + copySpan + kLocatorSize;

    OutputFile out(output);
    out.preallocate(m.fileSize);
    out.truncate(m.fileSize);  // what is not written below reads as zeros

    // Pass 2: parity, a run of stripes at a time; each task encodes a range
    // of the run's stripes, reading its data in order (row i of stripes
    // a .. a+count-1 is a run of consecutive blocks).
    if (next > 0) {
        const StripeCode code(static_cast<int>(l.dataShards), static_cast<int>(l.parityShards));
        const std::uint64_t perStripe = std::uint64_t{l.parityShards} * b;
        // With 20 parity shards of 4096 bytes a stripe needs 81920 bytes, so 819 stripes fit in 64
        // MiB. A stripe larger than that is still taken, one at a time.
        const std::uint64_t run = std::max<std::uint64_t>(1, std::min<std::uint64_t>(l.stripes, kParityMemory / perStripe));
        std::vector<std::uint8_t> parity(static_cast<std::size_t>(run * perStripe));
        const bool parallelWrites = out.parallelWrites();
        for (std::uint64_t a = 0; a < l.stripes; a += run) {
            const std::uint64_t count = std::min<std::uint64_t>(run, l.stripes - a);
            const std::uint64_t tasks = std::min<std::uint64_t>(count, std::uint64_t{threads} * 4);
            WorkerPool pool(static_cast<unsigned>(std::min<std::uint64_t>(threads, tasks)));
            pool.run(static_cast<std::size_t>(tasks), [&](std::size_t t, unsigned) {
                // The ranges meet without gap or overlap: 10 stripes in 4 tasks give 0-2, 2-5, 5-7
                // and 7-10, each end excluded. Tasks share the parity buffer but touch only their
                // own part.
                const std::uint64_t from = a + count * t / tasks, to = a + count * (t + 1) / tasks;
                std::vector<std::uint8_t> block(b);
                std::vector<std::uint8_t*> pointers(l.parityShards);
                std::size_t openIndex = SIZE_MAX;
                std::unique_ptr<TreeFile> open;
                // The buffer still holds the previous run, and accumulate adds to what is there.
                std::fill(parity.begin() + static_cast<std::ptrdiff_t>((from - a) * perStripe),
                          parity.begin() + static_cast<std::ptrdiff_t>((to - a) * perStripe), 0);
                for (std::uint32_t i = 0; i < l.dataShards; ++i) {
                    for (std::uint64_t j = from; j < to; ++j) {
                        const std::uint64_t g = std::uint64_t{i} * l.stripes + j;
                        // The last row may be short: 10 blocks in 3 stripes of 4 shards have no
                        // block 10 or 11. Those shards add nothing to the parity.
                        if (g >= next) continue;
                        const std::size_t index = fileOfBlock[ix(g)];
                        const Entry& e = m.entries[index];
                        if (index != openIndex) {
                            open = tree.openRead(e.path);
                            openIndex = index;
                            if (!open) changedWhileRead(e.path);
                        }
                        const std::uint64_t at = (g - e.firstBlock) * b;
                        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(b, e.size - at));
                        std::memset(block.data(), 0, b);
                        // Parity has to belong to the same bytes as the recorded checks; a file
                        // altered between the passes ends the run here.
                        if (open->readAt(at, block.data(), want) != want ||
                            blockCheck(m.identity, false, g, block.data(), b) != m.dataChecks[ix(g)])
                            changedWhileRead(e.path);
                        for (std::uint32_t s = 0; s < l.parityShards; ++s)
                            pointers[s] =
                                &parity[static_cast<std::size_t>((j - a) * perStripe + std::uint64_t{s} * b)];
                        code.accumulate(static_cast<int>(i), block.data(), pointers.data(), b);
                    }
                }
                for (std::uint64_t j = from; j < to; ++j)
                    for (std::uint32_t s = 0; s < l.parityShards; ++s) {
                        const std::uint64_t q = std::uint64_t{s} * l.stripes + j;
                        const std::uint8_t* data =
                            &parity[static_cast<std::size_t>((j - a) * perStripe + std::uint64_t{s} * b)];
                        // Only now are all data shards in the parity, so its checks can be taken;
                        // q differs between tasks, so these writes do not meet.
                        m.parityChecks[ix(q)] = blockCheck(m.identity, true, q, data, b);
                        if (parallelWrites) out.writeAt(m.parityOffset(q), data, b);
                    }
            });
            if (!parallelWrites)
                for (std::uint64_t j = a; j < a + count; ++j)
                    for (std::uint32_t s = 0; s < l.parityShards; ++s) {
                        const std::uint64_t q = std::uint64_t{s} * l.stripes + j;
                        out.rewriteAt(m.parityOffset(q),
                                      &parity[static_cast<std::size_t>((j - a) * perStripe + std::uint64_t{s} * b)], b);
                    }
        }
    }

    // Encoded again now that the offsets and parity checks are known; the length equals the one
    // measured before, so each copy fits its span.
    const std::vector<std::uint8_t> manifest = encodeManifest(m);
    CopyHeader header;
    header.identity = m.identity;
    header.manifestLength = manifest.size();
    // BLAKE2b-256 whatever kind of hash the files have.
    header.manifestDigest = blake2b256(manifest.data(), manifest.size());
    Locator locator;
    locator.identity = m.identity;
    locator.fileSize = m.fileSize;
    for (int c = 0; c < kCopies; ++c) {
        // The copies differ only in this index and in the header's CRC.
        header.copyIndex = static_cast<std::uint32_t>(c);
        const auto h = encodeCopyHeader(header);
        out.rewriteAt(m.copyOffset[c], h.data(), h.size());
        out.rewriteAt(m.copyOffset[c] + kCopyHeaderSize, manifest.data(), manifest.size());
        locator.copyOffset[c] = m.copyOffset[c];
    }
    const auto loc = encodeLocator(locator);
    out.rewriteAt(m.fileSize - kLocatorSize, loc.data(), loc.size());
    // Last, so that an exception anywhere above leaves the output uncommitted.
    out.commit();

    summary.identity = m.identity;
    summary.layout = l;
    summary.recoveryBytes = m.fileSize;
    return summary;
}

}  // namespace zanrs::sets
