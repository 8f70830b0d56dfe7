// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "column_window.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "large_buffer.hpp"
#include "little_endian.hpp"

namespace zanrs {
namespace {

// The counts of every worker, added up.
ColumnWindow::RepairCounts sum(const std::vector<ColumnWindow::RepairCounts>& counts) {
    ColumnWindow::RepairCounts total;
    for (const auto& c : counts) {
        total.decoded += c.decoded;
        total.corrected += c.corrected;
        total.uncorrectable += c.uncorrectable;
    }
    return total;
}

// Codewords decoded together by the codeword-at-a-time path, and columns
// corrected per call of the stripe codec at most (its list of fixes is
// sized for that).
constexpr std::uint64_t kBatch = 64;
constexpr std::uint64_t kCorrectColumns = 4096;

std::uint64_t tasksFor(std::uint64_t items, std::uint64_t per) { return (items + per - 1) / per; }

}  // namespace

ColumnWindow::ColumnWindow(const Layout& layout, const Layout::Group& group, std::uint64_t c0, std::uint64_t width,
                           std::vector<std::uint8_t>& storage, bool hold)
    : group_(group), key_(layout.unitKey()), n_(layout.code().n), k_(layout.code().k),
      d_(static_cast<std::uint64_t>(group.codewords)), c0_(c0), w_(width) {
    dataEnd_ = group.dataUnits * kUnitSize;
    parityStart_ = d_ * static_cast<std::uint64_t>(k_);
    const std::uint64_t size = static_cast<std::uint64_t>(n_) * w_;
    s_ = nullptr;
    if (!hold) return;
    if (storage.size() < size) {
        reserveLarge(storage, static_cast<std::size_t>(size));
        storage.resize(static_cast<std::size_t>(size));
    }
    s_ = storage.data();
}

std::uint64_t ColumnWindow::unitStart(std::uint64_t u) const {
    return u < group_.dataUnits ? u * kUnitSize : parityStart_ + (u - group_.dataUnits) * kPayloadSize;
}

std::uint64_t ColumnWindow::unitSymbols(std::uint64_t u) const {
    if (u < group_.dataUnits) return kUnitSize;
    const std::uint64_t start = unitStart(u), end = d_ * static_cast<std::uint64_t>(n_);
    return start >= end ? 0 : std::min<std::uint64_t>(kPayloadSize, end - start);
}

std::int64_t ColumnWindow::unitOf(std::uint64_t p) const {
    if (p < dataEnd_) return static_cast<std::int64_t>(p / kUnitSize);
    if (p < parityStart_) return -1;
    return static_cast<std::int64_t>(group_.dataUnits + (p - parityStart_) / kPayloadSize);
}

// The runs of a unit's positions, one per shard it touches, cut to the
// window: f(shard, window column, offset in the unit, length).
template <class F>
static void forEachRunIn(std::uint64_t start, std::uint64_t symbols, std::uint64_t d, std::uint64_t c0,
                         std::uint64_t w, const F& f) {
    std::uint64_t off = 0;
    while (off < symbols) {
        const std::uint64_t p = start + off, c = p % d;
        const std::uint64_t run = std::min(symbols - off, d - c);
        const std::uint64_t a = std::max(c, c0), b = std::min(c + run, c0 + w);
        if (a < b) f(static_cast<int>(p / d), a - c0, off + (a - c), b - a);
        off += run;
    }
}

std::uint64_t ColumnWindow::copyUnitPart(std::uint64_t u, std::uint8_t* to) const {
    std::uint64_t copied = 0;
    forEachRunIn(unitStart(u), unitSymbols(u), d_, c0_, w_, [&](int s, std::uint64_t c, std::uint64_t off, std::uint64_t len) {
        std::memcpy(to + off, s_ + static_cast<std::uint64_t>(s) * w_ + c, static_cast<std::size_t>(len));
        copied += len;
    });
    return copied;
}

bool ColumnWindow::holdsUnit(std::uint64_t u) const {
    std::uint64_t inside = 0;
    forEachRunIn(unitStart(u), unitSymbols(u), d_, c0_, w_, [&](int, std::uint64_t, std::uint64_t, std::uint64_t len) {
        inside += len;
    });
    return inside == unitSymbols(u);
}

std::vector<std::uint64_t> ColumnWindow::inWindow(const std::vector<std::uint64_t>& damaged) const {
    std::vector<std::uint64_t> units;
    for (const std::uint64_t u : damaged) {
        bool touches = false;
        forEachRunIn(unitStart(u), unitSymbols(u), d_, c0_, w_, [&](int, std::uint64_t, std::uint64_t, std::uint64_t) {
            touches = true;
        });
        if (touches) units.push_back(u);
    }
    return units;
}

ColumnWindow::RepairCounts ColumnWindow::repair(std::vector<std::uint8_t>& sound,
                                                const std::vector<std::uint64_t>& damaged,
                                                std::vector<std::uint64_t>& nowSound, WorkerPool& pool,
                                                CodecSet& codecs) {
    RepairCounts total;
    const std::vector<std::uint64_t> units = inWindow(damaged);
    // Each pass decodes the codewords that have a symbol in a unit that does
    // not check, with those units as erasures; units repaired by one pass
    // shrink the erasures of the next.
    for (int pass = 0; pass < 3; ++pass) {
        if (std::all_of(units.begin(), units.end(), [&](std::uint64_t u) { return sound[u] != 0; })) break;
        const RepairCounts counts = codecs.stripe() != nullptr ? repairByStripe(sound, units, pool, codecs)
                                                               : repairByCodeword(sound, units, pool, codecs);
        total.decoded += counts.decoded;
        total.corrected += counts.corrected;
        total.uncorrectable = counts.uncorrectable;
        if (!recheck(sound, units, nowSound)) break;
    }
    return total;
}

bool ColumnWindow::recheck(std::vector<std::uint8_t>& sound, const std::vector<std::uint64_t>& units,
                           std::vector<std::uint64_t>& nowSound) {
    bool changed = false;
    UnitBytes unit{};
    for (const std::uint64_t u : units) {
        if (sound[u] || u >= group_.dataUnits || !holdsUnit(u)) continue;
        copyUnitPart(u, unit.data());
        if (get32(unit.data() + kPayloadSize) !=
            unitCheck(key_, Layout::fileUnit(group_.firstUnit + u), Role::data, unit.data()))
            continue;
        sound[u] = 1;
        nowSound.push_back(u);
        changed = true;
    }
    return changed;
}

ColumnWindow::RepairCounts ColumnWindow::repairByStripe(const std::vector<std::uint8_t>& sound,
                                                        const std::vector<std::uint64_t>& units, WorkerPool& pool,
                                                        CodecSet& codecs) {
    const int parity = n_ - k_;
    // Where each unsound unit's symbols lie: a range of window columns of
    // one shard, or two when it crosses into the next shard.
    struct Edge {
        std::uint64_t column;
        int shard;
        int step;
    };
    std::vector<Edge> edges;
    for (const std::uint64_t u : units) {
        if (sound[u]) continue;
        forEachRunIn(unitStart(u), unitSymbols(u), d_, c0_, w_, [&](int s, std::uint64_t c, std::uint64_t, std::uint64_t len) {
            edges.push_back({c, s, 1});
            edges.push_back({c + len, s, -1});
        });
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.column < b.column; });

    // Column ranges with one erasure pattern each, cut to the size one call
    // of the stripe codec takes.
    struct Piece {
        std::uint64_t column, width;
        std::vector<std::int32_t> erased;
    };
    std::vector<Piece> pieces;
    int depth[255] = {};
    int open = 0;
    for (std::size_t i = 0; i < edges.size();) {
        const std::uint64_t at = edges[i].column;
        for (; i < edges.size() && edges[i].column == at; ++i) {
            const int before = depth[edges[i].shard];
            depth[edges[i].shard] += edges[i].step;
            if (before == 0 && depth[edges[i].shard] > 0) ++open;
            if (before > 0 && depth[edges[i].shard] == 0) --open;
        }
        if (open == 0 || i == edges.size()) continue;
        const std::uint64_t next = edges[i].column;
        std::vector<std::int32_t> erased;
        for (int s = 0; s < n_; ++s)
            if (depth[s] > 0) erased.push_back(s);
        for (std::uint64_t c = at; c < next; c += kCorrectColumns)
            pieces.push_back({c, std::min<std::uint64_t>(kCorrectColumns, next - c), erased});
    }

    std::vector<RepairCounts> counts(pool.size());
    const std::size_t fixCapacity = static_cast<std::size_t>(kCorrectColumns) * static_cast<std::size_t>(parity / 2 + 1);
    std::vector<std::vector<StripeFix>> fixes(pool.size());
    const StripeContext_8u* context = codecs.stripe()->context();
    pool.run(pieces.size(), [&](std::size_t t, unsigned worker) {
        const Piece& piece = pieces[t];
        std::uint8_t* shards[255];
        for (int s = 0; s < n_; ++s) shards[s] = row(s) + piece.column;
        std::vector<StripeFix>& list = fixes[worker];
        list.resize(fixCapacity);
        // A correction among the zeros that are not stored, or in a unit whose
        // check holds, means the decoder reached another codeword than the one
        // written: only units that fail their check can hold wrong symbols.
        // Such a column gets its symbols back as they were and counts as
        // uncorrectable.
        auto keepPlausible = [&](std::uint64_t fixCount) {
            const std::size_t listed = static_cast<std::size_t>(std::min<std::uint64_t>(fixCount, list.size()));
            std::uint64_t kept = 0, rejected = 0;
            for (std::size_t i = 0; i < listed;) {
                std::size_t j = i;
                bool plausible = true;
                for (; j < listed && list[j].column == list[i].column; ++j) {
                    const std::int64_t unit = unitOf(static_cast<std::uint64_t>(list[j].shard) * d_ + c0_ +
                                                     piece.column + list[j].column);
                    if (unit < 0 || sound[static_cast<std::size_t>(unit)]) plausible = false;
                }
                if (plausible) {
                    kept += j - i;
                } else {
                    for (std::size_t f = i; f < j; ++f) shards[list[f].shard][list[f].column] ^= list[f].value;
                    ++rejected;
                }
                i = j;
            }
            counts[worker].corrected += kept;
            return rejected;
        };
        const bool erasures = piece.erased.size() <= static_cast<std::size_t>(parity);
        std::uint64_t fixCount = 0, failed = 0, rejected = 0;
        Status status = StatusOk;
        if (erasures) {
            status = zansStripeCorrect_8u(piece.erased.data(), static_cast<std::int32_t>(piece.erased.size()), shards,
                                          piece.width, list.data(), static_cast<std::int32_t>(list.size()),
                                          &fixCount, nullptr, 0, &failed, context, codecs.stripeBuffer(worker));
            if (status != StatusOk && status != StatusDecodeFailure) failed = piece.width;
            rejected += keepPlausible(fixCount);
            counts[worker].corrected += piece.erased.size() * (piece.width - failed);
        }
        // Columns the erasures did not settle (more of them than the parity,
        // or errors besides them) are decoded once more for errors alone.
        if (!erasures || failed > 0) {
            status = zansStripeCorrect_8u(nullptr, 0, shards, piece.width, list.data(),
                                          static_cast<std::int32_t>(list.size()), &fixCount, nullptr, 0, &failed,
                                          context, codecs.stripeBuffer(worker));
            if (status != StatusOk && status != StatusDecodeFailure) failed = piece.width;
            rejected += keepPlausible(fixCount);
        }
        counts[worker].decoded += piece.width;
        counts[worker].uncorrectable += failed + rejected;
    });
    return sum(counts);
}

ColumnWindow::RepairCounts ColumnWindow::repairByCodeword(const std::vector<std::uint8_t>& sound,
                                                          const std::vector<std::uint64_t>& units, WorkerPool& pool,
                                                          CodecSet& codecs) {
    const std::size_t n = static_cast<std::size_t>(n_), k = static_cast<std::size_t>(k_);
    const std::size_t parity = n - k;
    std::vector<std::uint8_t> touched(static_cast<std::size_t>(w_));
    for (const std::uint64_t u : units) {
        if (sound[u]) continue;
        forEachRunIn(unitStart(u), unitSymbols(u), d_, c0_, w_, [&](int, std::uint64_t c, std::uint64_t, std::uint64_t len) {
            std::fill_n(touched.begin() + static_cast<std::ptrdiff_t>(c), static_cast<std::ptrdiff_t>(len), std::uint8_t{1});
        });
    }
    std::vector<std::uint32_t> work;
    for (std::size_t c = 0; c < touched.size(); ++c)
        if (touched[c]) work.push_back(static_cast<std::uint32_t>(c));
    std::vector<RepairCounts> counts(pool.size());
    pool.run(static_cast<std::size_t>(tasksFor(work.size(), kBatch)), [&](std::size_t t, unsigned worker) {
        const std::size_t end = std::min(work.size(), (t + 1) * static_cast<std::size_t>(kBatch));
        std::uint8_t word[255];
        std::int32_t erasures[255];
        for (std::size_t i = t * kBatch; i < end; ++i) {
            const std::uint64_t c = work[i];
            int erased = 0;
            for (std::size_t s = 0; s < n; ++s) {
                word[s] = row(static_cast<int>(s))[c];
                const std::int64_t unit = unitOf(s * d_ + c0_ + c);
                if (unit >= 0 && !sound[static_cast<std::size_t>(unit)]) erasures[erased++] = static_cast<std::int32_t>(s);
            }
            CodewordCodec& codec = codecs[worker];
            ++counts[worker].decoded;
            zandi::DecodeResult r;
            r.status = zandi::DecodeStatus::uncorrectable;
            if (erased > 0 && static_cast<std::size_t>(erased) <= parity)
                r = codec.decode(zandi::span<std::uint8_t>(word, n),
                                 zandi::span<const std::int32_t>(erasures, static_cast<std::size_t>(erased)), -1);
            if (r.uncorrectable())
                r = codec.decode(zandi::span<std::uint8_t>(word, n), zandi::span<const std::int32_t>(), -1);
            // A correction among the zeros that are not stored, or in a unit
            // whose check holds, means the decoder reached another codeword
            // than the one written: only units that fail their check can hold
            // wrong symbols.
            bool plausible = !r.uncorrectable();
            for (const zandi::Correction& fix : r.corrections) {
                const std::int64_t unit = unitOf(static_cast<std::uint64_t>(fix.position) * d_ + c0_ + c);
                if (unit < 0 || sound[static_cast<std::size_t>(unit)]) plausible = false;
            }
            if (!plausible) {
                ++counts[worker].uncorrectable;
                continue;
            }
            for (const zandi::Correction& fix : r.corrections) row(fix.position)[c] = word[fix.position];
            counts[worker].corrected += r.corrections.size();
        }
    });
    return sum(counts);
}

}  // namespace zanrs
