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

// Copies whose header checks but whose bytes fail the digest, by the
// digest and length their headers give.
struct DamagedCopies {
    Identity identity{};
    std::vector<std::uint64_t> offsets;  // of their headers
    std::uint64_t byIndex[kCopies] = {~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}};  // by copy index
};

// Where the copies of a manifest of `length` bytes lie in a file of
// `fileSize` bytes as written, when their headers do not say: copy 0 at
// the front, copy 2 before the locator, and copy 1 after the first half of
// the parity blocks between them (parity blocks / 2 of them, for a block
// size of a power of two from kMinBlockSize to kMaxBlockSize). `known`
// holds the offsets headers gave by copy index (~0 for none).
std::vector<std::uint64_t> impliedCopyOffsets(std::uint64_t length, std::uint64_t fileSize, const std::uint64_t known[kCopies]) {
    std::vector<std::uint64_t> out;
    const std::uint64_t none = ~std::uint64_t{0};
    if (length > fileSize) return out;
    const std::uint64_t span = alignUp(kCopyHeaderSize + length);
    const std::uint64_t first = known[0] != none ? known[0] : 0;
    std::uint64_t last = known[2];
    if (last == none) {
        if (fileSize < kLocatorSize + span) return out;
        last = fileSize - kLocatorSize - span;
    }
    out.push_back(first);
    out.push_back(last);
    if (known[1] != none || last < first + 2 * span) return out;
    // The parity blocks between the copies, P of size b: copy 1 lies
    // (P / 2) * b after the first's span.
    const std::uint64_t parity = last - first - 2 * span;
    for (std::uint64_t b = kMinBlockSize; b <= kMaxBlockSize; b *= 2) {
        if (parity % b != 0) continue;
        const std::uint64_t at = first + span + parity / b / 2 * b;
        if (std::find(out.begin(), out.end(), at) == out.end()) out.push_back(at);
    }
    return out;
}
using DamagedKey = std::pair<Digest, std::uint64_t>;

constexpr std::size_t kRebuildGroups = 4;       // digests tried at most
constexpr std::size_t kRebuildCopies = 5;       // copies voted at most
constexpr std::uint64_t kRebuildTries = 4096;   // combinations hashed at most
constexpr std::uint64_t kRebuildBytes = std::uint64_t{64} << 20;  // bytes hashed at most, a digest

// The manifest that `copies` (each `length` bytes) were written from: at
// every byte the value most copies hold when it is held by at least two
// and by more than any other; the places without such a value are tried
// with each value the copies hold there, combination by combination. A
// copy found only where the layout puts it may be overwritten (zeros,
// say): it votes as well, and where another copy's error happens to give
// the byte it holds, the two outvote the true one; the values it adds
// also multiply the combinations. So the copies that differ from a first
// plain majority at more than one place in 64 are left out of the vote
// when at least two others remain, and voted again with the rest only if
// no result hashes to `digest`. Both votes stay within kRebuildTries
// combinations and kRebuildBytes hashed in all. Nothing unless a result
// hashes to `digest`.
std::optional<std::vector<std::uint8_t>> rebuildManifest(const std::vector<std::vector<std::uint8_t>>& copies,
                                                         std::size_t length, const Digest& digest) {
    if (copies.empty() || length == 0) return std::nullopt;
    std::vector<std::uint8_t> out(length);
    struct Open {
        std::size_t at;
        std::vector<std::uint8_t> values;
    };
    std::uint64_t budget = std::min<std::uint64_t>(kRebuildTries, std::max<std::uint64_t>(1, kRebuildBytes / length));
    // One vote of `voters`: false when its combinations would pass the
    // budget or none hashes to the digest (`out` then holds the majority
    // with the first value at every open place).
    const auto vote = [&](const std::vector<const std::vector<std::uint8_t>*>& voters) {
        std::vector<Open> open;
        std::uint64_t combinations = 1;
        bool within = true;
        for (std::size_t i = 0; i < length; ++i) {
            std::uint8_t values[kRebuildCopies] = {};
            int counts[kRebuildCopies] = {};
            std::size_t distinct = 0;
            for (const auto* c : voters) {
                std::size_t v = 0;
                while (v < distinct && values[v] != (*c)[i]) ++v;
                if (v == distinct) {
                    values[distinct] = (*c)[i];
                    counts[distinct++] = 0;
                }
                ++counts[v];
            }
            std::size_t best = 0;
            bool tie = false;
            for (std::size_t v = 1; v < distinct; ++v) {
                if (counts[v] > counts[best]) {
                    best = v;
                    tie = false;
                } else if (counts[v] == counts[best]) {
                    tie = true;
                }
            }
            out[i] = values[best];
            if (distinct == 1 || (counts[best] >= 2 && !tie) || !within) continue;
            // No value to trust here: every one the copies hold is a choice.
            combinations *= distinct;
            if (combinations > budget) {
                within = false;  // the majority is still completed
                continue;
            }
            Open o{i, {}};
            for (std::size_t v = 0; v < distinct; ++v) o.values.push_back(values[v]);
            open.push_back(std::move(o));
        }
        if (!within) return false;
        budget -= combinations;
        std::vector<std::size_t> choice(open.size(), 0);
        for (std::uint64_t tried = 0; tried < combinations; ++tried) {
            for (std::size_t k = 0; k < open.size(); ++k) out[open[k].at] = open[k].values[choice[k]];
            if (blake2b256(out.data(), out.size()) == digest) return true;
            // The next combination: a counter with one digit per open place.
            for (std::size_t k = 0; k < open.size(); ++k) {
                if (++choice[k] < open[k].values.size()) break;
                choice[k] = 0;
            }
        }
        for (std::size_t k = 0; k < open.size(); ++k) out[open[k].at] = open[k].values[0];
        return false;
    };
    std::vector<const std::vector<std::uint8_t>*> voters;
    for (const auto& c : copies) voters.push_back(&c);
    const std::uint64_t all = budget;
    budget = 1;  // a plain majority into `out`, hashed once if it has no open place
    if (vote(voters)) return out;
    budget = all - 1;
    std::vector<const std::vector<std::uint8_t>*> close;
    for (const auto* c : voters) {
        std::size_t differ = 0;
        for (std::size_t i = 0; i < length; ++i) differ += (*c)[i] != out[i];
        if (differ <= length / 64) close.push_back(c);
    }
    const bool fewer = close.size() >= 2 && close.size() < voters.size();
    if ((fewer && vote(close)) || vote(voters)) return out;
    return std::nullopt;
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
    std::map<DamagedKey, DamagedCopies> damaged;
    std::vector<std::uint64_t> headersAt;  // every header whose own check holds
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
            headersAt.push_back(offset);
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
                DamagedCopies& d = damaged[{header->manifestDigest, header->manifestLength}];
                d.identity = header->identity;
                if (d.offsets.size() < kRebuildCopies) d.offsets.push_back(offset);
                if (header->copyIndex < kCopies) d.byIndex[header->copyIndex] = offset;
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
    if (candidates.empty()) {
        // No copy is whole: the damaged ones, with the places the locator
        // gives for copies whose header was hit too, vote byte by byte.
        std::vector<std::uint64_t> located;
        Identity locatedIdentity{};
        if (out.fileSize >= kLocatorSize) {
            std::uint8_t tail[kLocatorSize];
            if (file.readAt(out.fileSize - kLocatorSize, tail, kLocatorSize) == kLocatorSize)
                if (const auto l = decodeLocator(tail, kLocatorSize)) {
                    locatedIdentity = l->identity;
                    for (const std::uint64_t o : l->copyOffset)
                        if (std::find(headersAt.begin(), headersAt.end(), o) == headersAt.end()) located.push_back(o);
                }
        }
        std::vector<std::pair<const DamagedKey*, const DamagedCopies*>> groups;
        for (const auto& [key, d] : damaged) groups.emplace_back(&key, &d);
        std::stable_sort(groups.begin(), groups.end(),
                         [](const auto& a, const auto& b) { return a.second->offsets.size() > b.second->offsets.size(); });
        if (groups.size() > kRebuildGroups) groups.resize(kRebuildGroups);
        for (const auto& [key, d] : groups) {
            const std::uint64_t length = key->second;
            std::vector<std::uint64_t> offsets = d->offsets;
            for (const std::uint64_t o : located)
                if (locatedIdentity == d->identity && offsets.size() < kRebuildCopies && o <= out.fileSize - kCopyHeaderSize &&
                    std::find(offsets.begin(), offsets.end(), o) == offsets.end())
                    offsets.push_back(o);
            std::vector<std::vector<std::uint8_t>> copies;
            for (const std::uint64_t o : offsets) {
                if (o + kCopyHeaderSize > out.fileSize || length > out.fileSize - o - kCopyHeaderSize) continue;
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
                if (file.readAt(o + kCopyHeaderSize, bytes.data(), bytes.size()) == bytes.size())
                    copies.push_back(std::move(bytes));
            }
            // Copies whose headers were hit, where the layout puts them:
            // taken when their bytes agree with a copy found at nine in
            // ten places (bytes that are no copy agree at few).
            for (const std::uint64_t o : impliedCopyOffsets(length, out.fileSize, d->byIndex)) {
                if (copies.empty() || copies.size() >= kRebuildCopies || o + kCopyHeaderSize > out.fileSize ||
                    std::find(offsets.begin(), offsets.end(), o) != offsets.end() ||
                    length > out.fileSize - o - kCopyHeaderSize)
                    continue;
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
                if (file.readAt(o + kCopyHeaderSize, bytes.data(), bytes.size()) != bytes.size()) continue;
                std::uint64_t same = 0;
                for (std::size_t i = 0; i < bytes.size(); ++i) same += bytes[i] == copies[0][i];
                if (same * 10 < length * 9) continue;
                offsets.push_back(o);
                copies.push_back(std::move(bytes));
            }
            const auto bytes = rebuildManifest(copies, static_cast<std::size_t>(length), key->first);
            if (!bytes) {
                refused = "manifest copies too damaged to rebuild";
                continue;
            }
            try {
                Manifest m = decodeManifest(bytes->data(), bytes->size());
                if (m.identity != d->identity) throw FormatError("a manifest copy of another identity");
                candidates.emplace(key->first, Candidate{std::move(m), {}});
                out.manifestRebuilt = true;
                break;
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
