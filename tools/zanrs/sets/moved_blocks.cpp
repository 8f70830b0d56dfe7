// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "moved_blocks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "checksum.hpp"
#include "unit_scan.hpp"

namespace zanrs::sets {
namespace {

// Windows checked at a time (their CRCs are held: four bytes each).
constexpr std::size_t kWindows = std::size_t{1} << 18;
// Candidate places kept per block: a block of a common content (zeros)
// matches everywhere that content is, and any of its places will do.
constexpr int kPlaces = 4;
constexpr unsigned kFilterBits = 20;

struct Target {
    std::uint32_t crc;  // of the block's bytes alone
    std::uint64_t index;
};

}  // namespace

void findMovedBlocks(TreeFile& file, std::uint64_t sizeNow, const Entry& e, const Manifest& m, std::uint64_t* at) {
    const std::uint32_t b = m.layout.blockSize;
    const std::uint64_t blocks = e.blocks(b);
    if (blocks == 0 || sizeNow == 0) return;
    std::vector<std::uint8_t> block(b);

    // The last block, when partial, is compared where it would end the file.
    const std::uint64_t lastWant = e.size - (blocks - 1) * b;
    if (lastWant < b && at[ix(blocks - 1)] == kNowhere && sizeNow >= lastWant) {
        std::memset(block.data(), 0, b);
        const std::uint64_t offset = sizeNow - lastWant;
        const std::uint64_t g = e.firstBlock + blocks - 1;
        if (file.readAt(offset, block.data(), static_cast<std::size_t>(lastWant)) == lastWant &&
            blockCheck(m.identity, false, g, block.data(), b) == m.dataChecks[ix(g)])
            at[ix(blocks - 1)] = offset;
    }

    // The whole blocks still lost, by the CRC of their bytes alone.
    std::vector<Target> targets;
    const std::uint64_t whole = lastWant < b ? blocks - 1 : blocks;
    for (std::uint64_t i = 0; i < whole; ++i) {
        if (at[ix(i)] != kNowhere) continue;
        const std::uint64_t g = e.firstBlock + i;
        targets.push_back({m.dataChecks[ix(g)] ^ crc32cShift(blockKeyCrc(m.identity, false, g), b), i});
    }
    if (targets.empty() || sizeNow < b) return;
    std::sort(targets.begin(), targets.end(), [](const Target& x, const Target& y) { return x.crc < y.crc; });
    std::vector<std::uint64_t> filter(std::size_t{1} << (kFilterBits - 6), 0);
    const std::uint32_t mask = (1u << kFilterBits) - 1;
    for (const Target& t : targets) filter[(t.crc & mask) >> 6] |= std::uint64_t{1} << (t.crc & 63);

    std::vector<std::array<std::uint64_t, kPlaces>> places(static_cast<std::size_t>(blocks));
    std::vector<std::uint8_t> count(static_cast<std::size_t>(blocks), 0);
    std::vector<std::uint8_t> bytes(kWindows + b - 1);
    std::vector<std::uint32_t> crcs(kWindows);
    const WindowCrc rolling(b);
    for (std::uint64_t base = 0; base + b <= sizeNow; base += kWindows) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), sizeNow - base));
        if (file.readAt(base, bytes.data(), length) != length || length < b) break;
        const std::size_t windows = length - b + 1;
        rolling.run(bytes.data(), length, crcs.data());
        for (std::size_t w = 0; w < windows; ++w) {
            const std::uint32_t c = crcs[w];
            if ((filter[(c & mask) >> 6] >> (c & 63) & 1) == 0) continue;
            auto hit = std::lower_bound(targets.begin(), targets.end(), c,
                                        [](const Target& t, std::uint32_t v) { return t.crc < v; });
            for (; hit != targets.end() && hit->crc == c; ++hit) {
                const std::size_t i = static_cast<std::size_t>(hit->index);
                if (count[ix(i)] < kPlaces) places[ix(i)][count[ix(i)]++] = base + w;
            }
        }
    }

    // Block i lies at `offset` when its check holds there (zeros past the
    // bytes a partial last block has).
    auto holdsAt = [&](std::uint64_t i, std::uint64_t offset) {
        if (at[ix(i)] == offset) return true;
        const std::uint64_t g = e.firstBlock + i;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(b, e.size - i * b));
        if (offset > sizeNow || want > sizeNow - offset) return false;
        std::memset(block.data(), 0, b);
        return file.readAt(offset, block.data(), want) == want &&
               blockCheck(m.identity, false, g, block.data(), b) == m.dataChecks[ix(g)];
    };
    // A place found by the scan counts when a neighbour holds next to it.
    for (const Target& t : targets) {
        const std::uint64_t i = t.index;
        for (int c = 0; c < count[ix(i)] && at[ix(i)] == kNowhere; ++c) {
            const std::uint64_t offset = places[ix(i)][c];
            const bool before = i > 0 && offset >= b && holdsAt(i - 1, offset - b);
            const bool after = i + 1 < blocks && holdsAt(i + 1, offset + b);
            if (before || after) at[ix(i)] = offset;
        }
    }
    // Runs grown from the blocks placed: the next block is looked for right
    // after its neighbour (this finds blocks of a content repeated all over
    // the file, zeros say, whose few places kept above may lie elsewhere).
    for (std::uint64_t i = 1; i < blocks; ++i)
        if (at[ix(i)] == kNowhere && at[ix(i - 1)] != kNowhere && holdsAt(i, at[ix(i - 1)] + b))
            at[ix(i)] = at[ix(i - 1)] + b;
    for (std::uint64_t i = blocks - 1; i-- > 0;)
        if (at[ix(i)] == kNowhere && at[ix(i + 1)] != kNowhere && at[ix(i + 1)] >= b &&
            holdsAt(i, at[ix(i + 1)] - b))
            at[ix(i)] = at[ix(i + 1)] - b;
}

}  // namespace zanrs::sets
