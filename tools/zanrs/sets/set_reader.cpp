// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "set_reader.hpp"

#include <algorithm>
#include <cstring>
#include <map>

#include "unit_scan.hpp"

namespace zanrs::sets {
namespace {

constexpr std::size_t kScanChunk = std::size_t{1} << 20;  // a multiple of kAlign

struct Candidate {
    Manifest manifest;
    std::vector<std::uint64_t> offsets;
};

// The first byte of a copy header's magic, for a fast scan.
constexpr int kCopyMagicFirst = 'Z';

// Parity blocks that fail at their place, looked for by their checks in
// the bytes that no block in place accounts for. A block's check is
// crc32c(prefix, block) with the prefix binding identity, role and number,
// so the block sits at offset o exactly when the CRC of the window at o is
// check ^ crc32cShift(prefix state, block size). A block found is taken
// when a neighbour (q - 1 or q + 1) lies at the same displacement, in
// place or found too, or, alone between two blocks that were hit, when
// its displacement lies between theirs. Returns how many were found;
// `good` and `at` are updated for them.
std::uint64_t findDisplacedParity(RandomSource& file, std::uint64_t fileSize, const Manifest& m,
                                  std::vector<bool>& good, std::vector<std::uint64_t>& at) {
    const std::uint32_t b = m.layout.blockSize;
    const std::uint64_t blocks = good.size();
    if (b == 0 || fileSize < b) return 0;
    // What each missing block's window would hash to; a bit filter first,
    // as nearly every window matches none.
    // (The check of no bytes is the prefix's state.)
    std::vector<std::pair<std::uint32_t, std::uint64_t>> targets;
    const std::uint8_t none = 0;
    for (std::uint64_t q = 0; q < blocks; ++q)
        if (!good[q]) targets.emplace_back(m.parityChecks[q] ^ crc32cShift(blockCheck(m.identity, true, q, &none, 0), b), q);
    std::sort(targets.begin(), targets.end());
    constexpr unsigned kFilterBits = 20;
    std::vector<std::uint64_t> filter(std::size_t{1} << (kFilterBits - 6), 0);
    auto slot = [](std::uint32_t v) { return v & ((1u << kFilterBits) - 1); };
    for (const auto& t : targets) filter[slot(t.first) >> 6] |= std::uint64_t{1} << (slot(t.first) & 63);

    // The gaps between the blocks in place (blocks lie in the order of
    // their numbers, the middle copy between the halves).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;
    std::uint64_t from = 0;
    for (std::uint64_t q = 0; q < blocks; ++q) {
        if (!good[q]) continue;
        if (at[q] > from) gaps.emplace_back(from, at[q]);
        from = std::max(from, at[q] + b);
    }
    if (fileSize > from) gaps.emplace_back(from, fileSize);

    constexpr std::size_t kKeep = 4;  // candidates kept a block (more only for repeated content)
    std::map<std::uint64_t, std::vector<std::uint64_t>> candidates;
    const WindowCrc rolling(b);
    const std::size_t step = std::size_t{1} << 20;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> crcs(step);
    for (const auto& [lo, hi] : gaps) {
        for (std::uint64_t pos = lo; pos + b <= hi; pos += step) {
            const std::size_t starts = static_cast<std::size_t>(std::min<std::uint64_t>(step, hi - b + 1 - pos));
            bytes.resize(starts + b - 1);
            if (file.readAt(pos, bytes.data(), bytes.size()) != bytes.size()) break;
            rolling.run(bytes.data(), bytes.size(), crcs.data());
            for (std::size_t i = 0; i < starts; ++i) {
                const std::uint32_t v = crcs[i];
                if ((filter[slot(v) >> 6] >> (slot(v) & 63) & 1u) == 0) continue;
                auto it = std::lower_bound(targets.begin(), targets.end(), std::make_pair(v, std::uint64_t{0}));
                for (; it != targets.end() && it->first == v; ++it) {
                    std::vector<std::uint64_t>& c = candidates[it->second];
                    if (c.size() < kKeep) c.push_back(pos + i);
                }
            }
        }
    }
    auto displacement = [&](std::uint64_t q, std::uint64_t offset) {
        return static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(m.parityOffset(q));
    };
    auto supports = [&](std::uint64_t q, std::int64_t shift) {
        if (q >= blocks) return false;
        if (good[q]) return displacement(q, at[q]) == shift;
        auto it = candidates.find(q);
        if (it == candidates.end()) return false;
        for (const std::uint64_t o : it->second)
            if (displacement(q, o) == shift) return true;
        return false;
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
    for (const auto& [q, offsets] : candidates)
        for (const std::uint64_t o : offsets) {
            const std::int64_t shift = displacement(q, o);
            if ((q > 0 && supports(q - 1, shift)) || supports(q + 1, shift)) {
                found.emplace_back(q, o);
                break;
            }
        }
    for (const auto& [q, o] : found) {
        good[q] = true;
        at[q] = o;
    }
    // A block alone between two that were hit (no neighbour to vouch for
    // it) is taken when its displacement lies between those of the
    // nearest good blocks on either side: a chance match almost never does.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> alone;
    for (const auto& [q, offsets] : candidates) {
        if (good[q]) continue;
        std::uint64_t before = q, after = q;
        while (before > 0 && !good[before - 1]) --before;
        while (after + 1 < blocks && !good[after + 1]) ++after;
        if (before == 0 || after + 1 >= blocks) continue;
        const std::int64_t a = displacement(before - 1, at[before - 1]), z = displacement(after + 1, at[after + 1]);
        for (const std::uint64_t o : offsets) {
            const std::int64_t shift = displacement(q, o);
            if (shift >= std::min(a, z) && shift <= std::max(a, z)) {
                alone.emplace_back(q, o);
                break;
            }
        }
    }
    for (const auto& [q, o] : alone) {
        good[q] = true;
        at[q] = o;
    }
    return found.size() + alone.size();
}

}  // namespace

bool looksLikeSet(RandomSource& file) {
    std::uint8_t head[kCopyHeaderSize];
    const std::uint64_t size = file.size();
    if (file.readAt(0, head, sizeof head) >= 8 && hasCopyMagic(head, sizeof head)) return true;
    if (size < kLocatorSize) return false;
    std::uint8_t tail[kLocatorSize];
    return file.readAt(size - kLocatorSize, tail, kLocatorSize) == kLocatorSize &&
           decodeLocator(tail, kLocatorSize).has_value();
}

LoadedSet loadSet(RandomSource& file) {
    LoadedSet out;
    out.fileSize = file.size();
    std::map<Digest, Candidate> candidates;
    std::string refused = "no manifest copy found";
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kScanChunk, alignUp(out.fileSize))) +
                                    kCopyHeaderSize);
    const std::size_t step = chunk.size() - kCopyHeaderSize;
    for (std::uint64_t base = 0; base < out.fileSize; base += step) {
        const std::size_t got = file.readAt(base, chunk.data(), chunk.size());
        // Copies at any offset: bytes inserted or deleted before one move it.
        for (std::size_t at = 0; at < step && at + kCopyHeaderSize <= got; ++at) {
            const void* next = std::memchr(&chunk[at], kCopyMagicFirst, std::min(step, got - kCopyHeaderSize + 1) - at);
            if (next == nullptr) break;
            at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - chunk.data());
            if (!hasCopyMagic(&chunk[at], got - at)) continue;
            const auto header = decodeCopyHeader(&chunk[at], got - at);
            if (!header) continue;
            const std::uint64_t offset = base + at;
            const std::uint64_t start = offset + kCopyHeaderSize;
            if (header->version != kSetFormatVersion) {
                refused = "a manifest copy of an unknown version";
                continue;
            }
            if (header->manifestLength > out.fileSize - start) {
                refused = "a manifest copy that runs past the end of the file";
                continue;
            }
            if (auto known = candidates.find(header->manifestDigest); known != candidates.end()) {
                // The same description as a copy already read: this copy
                // counts only if its own bytes hash to it as well.
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(header->manifestLength));
                if (file.readAt(start, bytes.data(), bytes.size()) == bytes.size() &&
                    blake2b256(bytes.data(), bytes.size()) == header->manifestDigest)
                    known->second.offsets.push_back(offset);
                continue;
            }
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(header->manifestLength));
            if (file.readAt(start, bytes.data(), bytes.size()) != bytes.size() ||
                blake2b256(bytes.data(), bytes.size()) != header->manifestDigest) {
                refused = "a manifest copy whose bytes fail its hash";
                continue;
            }
            try {
                Manifest m = decodeManifest(bytes.data(), bytes.size());
                if (m.identity != header->identity) throw FormatError("a manifest copy of another identity");
                candidates.emplace(header->manifestDigest, Candidate{std::move(m), {offset}});
            } catch (const FormatError& e) {
                refused = e.what();
            }
        }
    }
    if (candidates.empty()) throw FormatError("not a usable recovery file: " + refused);

    // The parity blocks of one description that pass their checks.
    auto checkParity = [&](const Manifest& m, std::vector<bool>& good) {
        const std::uint32_t b = m.layout.blockSize;
        std::vector<std::uint8_t> block(b);
        good.assign(m.layout.parityBlocks(), false);
        std::uint64_t bad = 0;
        for (std::uint64_t q = 0; q < good.size(); ++q) {
            const std::uint64_t at = m.parityOffset(q);
            good[q] = at <= out.fileSize && file.readAt(at, block.data(), b) == b &&
                      blockCheck(m.identity, true, q, block.data(), b) == m.parityChecks[q];
            if (!good[q]) ++bad;
        }
        return bad;
    };

    // The description most copies agree on; a tie goes to the one whose
    // parity blocks check.
    const Candidate* winner = nullptr;
    std::uint64_t winnerBad = 0;
    std::vector<bool> winnerGood;
    std::size_t most = 0;
    for (const auto& [digest, c] : candidates) most = std::max(most, c.offsets.size());
    for (const auto& [digest, c] : candidates) {
        if (c.offsets.size() != most) continue;
        std::vector<bool> good;
        const std::uint64_t bad = checkParity(c.manifest, good);
        if (winner == nullptr || bad < winnerBad) {
            winner = &c;
            winnerBad = bad;
            winnerGood = std::move(good);
        }
    }
    out.manifest = winner->manifest;
    for (const auto& [digest, c] : candidates) out.copiesFound += static_cast<int>(c.offsets.size());
    int agreeing = 0;
    for (const std::uint64_t at : winner->offsets)
        if (std::find(std::begin(out.manifest.copyOffset), std::end(out.manifest.copyOffset), at) !=
            std::end(out.manifest.copyOffset))
            ++agreeing;
    out.copiesAgreeing = static_cast<int>(winner->offsets.size());
    out.copiesDamaged = kCopies - std::min(agreeing, kCopies);
    out.parityGood = std::move(winnerGood);
    out.parityAt.resize(out.parityGood.size());
    for (std::uint64_t q = 0; q < out.parityAt.size(); ++q) out.parityAt[q] = out.manifest.parityOffset(q);
    if (winnerBad > 0) out.parityDisplaced = findDisplacedParity(file, out.fileSize, out.manifest, out.parityGood, out.parityAt);
    out.parityBad = winnerBad - out.parityDisplaced;
    return out;
}

}  // namespace zanrs::sets
