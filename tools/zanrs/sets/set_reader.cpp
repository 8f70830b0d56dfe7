// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "set_reader.hpp"

#include <algorithm>
#include <map>

namespace zanrs::sets {
namespace {

constexpr std::size_t kScanChunk = std::size_t{1} << 20;  // a multiple of kAlign

struct Candidate {
    Manifest manifest;
    std::vector<std::uint64_t> offsets;
};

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
        for (std::size_t at = 0; at < step && at + kCopyHeaderSize <= got; at += kAlign) {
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
    out.parityBad = winnerBad;
    return out;
}

}  // namespace zanrs::sets
