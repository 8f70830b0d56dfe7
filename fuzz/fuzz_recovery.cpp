// SPDX-License-Identifier: Apache-2.0 OR MIT
// Fuzz target for the recovery files of zanrs's set mode. The first byte
// chooses how the rest is read:
//   even: the bytes are a recovery file as found on a disk;
//   odd:  the bytes choose the fields of a manifest (counts, layout, the
//         paths of its entries) that is written with sound checks into
//         one to three copies at chosen places, among chosen bytes.
// A structured file may then have bytes inserted or deleted at a chosen
// place (its parity blocks then carry sound checks), so the search for
// displaced copies and blocks runs too.
// Whatever loadSet accepts must hold together: every recorded path is a
// plain relative path, the files fill the data blocks exactly, every block
// has its check, and every parity block taken as good lies inside the file
// and passes its check where it was found. Copies written with one byte
// hit each, at different places, must still be read.
// Anything else must be refused with FormatError, never a crash or a read
// outside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine.hpp"
#include "set_format.hpp"
#include "set_reader.hpp"

namespace {

using namespace zanrs::sets;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_recovery: %s\n", what);
    std::abort();
}

class Bytes final : public zanrs::RandomSource {
public:
    explicit Bytes(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    std::uint64_t size() override { return data_.size(); }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
        if (offset >= data_.size()) return 0;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, data_.size() - offset));
        std::memcpy(out, data_.data() + offset, n);
        return n;
    }

private:
    std::vector<std::uint8_t> data_;
};

// Reads fields from the input, zeros once it runs out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
    std::uint8_t u8() {
        if (left_ == 0) return 0;
        --left_;
        return *p_++;
    }
    std::uint32_t u32() { return u8() | (u8() << 8) | (u8() << 16) | (std::uint32_t{u8()} << 24); }
    std::string text(std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(u8()));
        return s;
    }
    std::vector<std::uint8_t> rest() { return std::vector<std::uint8_t>(p_, p_ + left_); }

private:
    const std::uint8_t* p_;
    std::size_t left_;
};

void checkLoaded(const LoadedSet& s, zanrs::RandomSource& file, std::uint64_t fileSize) {
    const Manifest& m = s.manifest;
    const Layout& l = m.layout;
    if ((!s.manifestRebuilt && (s.copiesFound < 1 || s.copiesAgreeing < 1)) || s.copiesDamaged < 0 || s.copiesDamaged > kCopies)
        fail("copy counts out of range");
    if (m.dataChecks.size() != l.dataBlocks || m.parityChecks.size() != l.parityBlocks() ||
        s.parityGood.size() != l.parityBlocks() || s.parityAt.size() != l.parityBlocks())
        fail("checks do not match the blocks");
    std::uint64_t blocks = 0;
    for (const Entry& e : m.entries) {
        if (badPath(e.path)) fail("an unusable path was accepted");
        if (e.kind == EntryKind::file) {
            if (e.firstBlock != blocks) fail("files out of order");
            blocks += e.blocks(l.blockSize);
        }
    }
    if (blocks != l.dataBlocks) fail("the files do not fill the blocks");
    if (l.dataBlocks > 0 && (l.dataShards + l.parityShards > 255 || l.parityShards < 1 ||
                             std::uint64_t{l.stripes} * l.dataShards < l.dataBlocks))
        fail("a code that does not fit");
    std::uint64_t good = 0, displaced = 0;
    std::vector<std::uint8_t> block(l.blockSize);
    for (std::uint64_t q = 0; q < l.parityBlocks(); ++q)
        if (s.parityGood[q]) {
            ++good;
            if (s.parityAt[q] != m.parityOffset(q)) ++displaced;
            if (s.parityAt[q] > fileSize || s.parityAt[q] + l.blockSize > fileSize)
                fail("a parity block outside the file passed");
            if (file.readAt(s.parityAt[q], block.data(), block.size()) != block.size() ||
                blockCheck(m.identity, true, q, block.data(), block.size()) != m.parityChecks[q])
                fail("a parity block taken as good fails its check");
        }
    if (good + s.parityBad != l.parityBlocks()) fail("parity counts");
    if (displaced != s.parityDisplaced) fail("displaced parity count");
}

// The file the input describes; `sound` when every field is one a writer
// would give, so that the file must be accepted with these entries.
std::vector<std::uint8_t> structured(Input& in, bool& sound, std::size_t& entryCount) {
    Manifest m;
    for (auto& b : m.identity) b = in.u8();
    m.layout.blockSize = 512u << (in.u8() % 4);
    const unsigned entries = in.u8() % 6;
    std::uint64_t blocks = 0;
    sound = true;
    for (unsigned i = 0; i < entries; ++i) {
        Entry e;
        e.kind = static_cast<EntryKind>(in.u8() % 4);  // 3 is not a kind
        e.path = in.text(1 + in.u8() % 12);
        e.size = e.kind == EntryKind::file || in.u8() == 0 ? in.u32() % 5000 : 0;
        e.firstBlock = in.u8() == 1 ? in.u32() : e.kind == EntryKind::file ? blocks : 0;
        sound = sound && e.kind != EntryKind(3) && !badPath(e.path) && e.firstBlock == (e.kind == EntryKind::file ? blocks : 0) &&
                (e.kind == EntryKind::file || e.size == 0);
        if (e.kind == EntryKind::file) blocks += e.blocks(m.layout.blockSize);
        m.entries.push_back(e);
    }
    entryCount = entries;
    const bool chosen = in.u8() != 1;
    sound = sound && chosen;
    m.layout = chosen ? chooseLayout(blocks, m.layout.blockSize, 1 + in.u8() % 100)
                      : Layout{m.layout.blockSize, in.u8(), in.u8(), in.u8(), blocks + in.u8() % 3};
    m.dataChecks.assign(m.layout.dataBlocks, in.u32());
    m.parityChecks.assign(m.layout.parityBlocks(), in.u32());
    const std::uint8_t pattern = in.u8();  // of the parity blocks' bytes
    const std::uint8_t displace = in.u8();  // 0: none, else bytes inserted (odd) or deleted (even)
    const std::uint32_t displaceAt = in.u32();
    const std::uint32_t firstParity = in.u32(), split = in.u32(), secondParity = in.u32();
    const unsigned copies = 1 + in.u8() % 3;
    std::vector<std::uint8_t> file = in.rest();
    // The bytes before the copies are noise, unless they hold a copy of
    // their own (copies are found at any offset): then another manifest
    // may win the vote.
    for (std::size_t i = 0; i < file.size() && sound; ++i) sound = !hasCopyMagic(&file[i], file.size() - i);
    // The manifest's length does not depend on the offsets it records.
    const std::size_t span = alignUp(kCopyHeaderSize + encodeManifest(m).size());
    const std::size_t front = alignUp(file.size());
    const bool placed = sound && (firstParity & 1) == 0;  // parity where a writer puts it
    sound = placed;
    file.resize(front + copies * span + (placed ? m.layout.parityBlocks() * m.layout.blockSize : 0));
    m.fileSize = file.size();
    m.firstParity = placed ? 0 : firstParity % (m.fileSize + 1);
    m.split = placed ? 0 : split % (m.layout.parityBlocks() + 1);
    m.secondParity = placed ? front + copies * span : secondParity % (m.fileSize + 1);
    for (int c = 0; c < kCopies; ++c) m.copyOffset[c] = front + (c % copies) * span;
    if (placed) {
        // Parity blocks of chosen bytes with sound checks, after the copies.
        const std::uint64_t b = m.layout.blockSize;
        for (std::uint64_t q = 0; q < m.layout.parityBlocks(); ++q) {
            std::uint8_t* p = &file[static_cast<std::size_t>(m.parityOffset(q))];
            for (std::uint64_t i = 0; i < b; ++i)
                p[i] = static_cast<std::uint8_t>((q * 131 + i * (pattern | 1u)) >> (pattern & 7));
            m.parityChecks[q] = blockCheck(m.identity, true, q, p, b);
        }
    }
    const std::vector<std::uint8_t> bytes = encodeManifest(m);
    CopyHeader h;
    h.identity = m.identity;
    h.manifestLength = bytes.size();
    h.manifestDigest = zanrs::blake2b256(bytes.data(), bytes.size());
    for (unsigned c = 0; c < copies; ++c) {
        h.copyIndex = c;
        const auto header = encodeCopyHeader(h);
        std::memcpy(&file[front + c * span], header.data(), header.size());
        std::memcpy(&file[front + c * span + kCopyHeaderSize], bytes.data(), bytes.size());
    }
    // With the parity in place, the top bit of `split` (unused then) hits
    // one byte of every copy's manifest, at places from `secondParity`
    // (unused too): no copy is whole, and the vote must rebuild the
    // manifest when two copies or more are left and no two were hit at
    // the same byte.
    if (placed && (split & 0x80000000u) != 0 && !bytes.empty()) {
        std::size_t hit[kCopies] = {};
        for (unsigned c = 0; c < copies; ++c) {
            hit[c] = (((secondParity >> (8 * c)) & 0xffu) * 131 + c) % bytes.size();
            file[front + c * span + kCopyHeaderSize + hit[c]] ^= static_cast<std::uint8_t>(pattern | 1u);
            for (unsigned e = 0; e < c; ++e) sound = sound && hit[e] != hit[c];
        }
        sound = sound && copies >= 2;
    }
    if (displace != 0 && !file.empty()) {
        const std::size_t at = displaceAt % file.size();
        const std::size_t n = displace / 2 + 1;
        if (displace & 1) file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), n, pattern);
        else file.erase(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), at + n)));
        sound = false;  // the change may hit a copy
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    Input in(data + 1, size - 1);
    bool sound = false;
    std::size_t entries = 0;
    std::vector<std::uint8_t> file = (data[0] & 1) ? structured(in, sound, entries) : in.rest();
    const std::uint64_t fileSize = file.size();
    Bytes source(std::move(file));
    (void)looksLikeSet(source);
    try {
        const LoadedSet loaded = loadSet(source);
        checkLoaded(loaded, source, fileSize);
        if (sound && loaded.manifest.entries.size() != entries) fail("a sound recovery file read wrong");
    } catch (const zanrs::FormatError&) {
        if (sound) fail("a sound recovery file was refused");
    }
    // The manifest parser on the bare bytes as well.
    try {
        (void)decodeManifest(data, size);
    } catch (const zanrs::FormatError&) {
    }
    return 0;
}
