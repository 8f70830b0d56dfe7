// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "group_codec.hpp"
#include "large_buffer.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "little_endian.hpp"

namespace zanrs {
namespace {

// Codewords handled together: their symbols are gathered row by row into a
// small tile (contiguous runs of the stream), so the stride-d walk of each
// codeword stays in the first-level cache.
constexpr int kBatch = 64;
// Units checked or sealed per task.
constexpr std::uint64_t kUnitsPerTask = 256;
// Columns of a group encoded per task at least, and corrected per call of
// the stripe codec at most (its list of fixes is sized for that).
constexpr std::uint64_t kMinColumns = 2048;
constexpr std::uint64_t kCorrectColumns = 4096;

std::uint64_t tasksFor(std::uint64_t items, std::uint64_t per) { return (items + per - 1) / per; }


}  // namespace

CodecSet::CodecSet(const CodeSpec& code, unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) codecs_.push_back(makeCodec(code));
    if (code.rootStep != 1 || code.basis != Basis::conventional) return;
    stripe_.emplace(zandi::Code(zandi::Field(code.polynomial), code.n, code.k,
                                zandi::FirstRootExponent{code.firstRootExponent}));
    std::int32_t size = 0;
    if (zansStripeGetBufferSize_8u(stripe_->context(), &size) != StatusOk) {
        stripe_.reset();
        return;
    }
    stripeBuffers_.assign(threads, std::vector<std::uint8_t>(static_cast<std::size_t>(size)));
}

GroupStream::GroupStream(const Layout& layout, const Layout::Group& group, std::vector<std::uint8_t>& storage)
    : group_(group), key_(layout.unitKey()), n_(layout.code().n), k_(layout.code().k), d_(group.codewords) {
    dataEnd_ = group.dataUnits * kUnitSize;
    parityStart_ = static_cast<std::uint64_t>(d_) * static_cast<std::uint64_t>(k_);
    size_ = parityStart_ + group.parityUnits * kPayloadSize;
    if (storage.size() < size_) {
        reserveLarge(storage, static_cast<std::size_t>(size_));
        storage.resize(static_cast<std::size_t>(size_));
    }
    s_ = storage.data();
}

std::int64_t GroupStream::unitOf(std::uint64_t p) const {
    if (p < dataEnd_) return static_cast<std::int64_t>(p / kUnitSize);
    if (p < parityStart_) return -1;
    return static_cast<std::int64_t>(group_.dataUnits + (p - parityStart_) / kPayloadSize);
}

void GroupStream::fillData(const std::uint8_t* data, WorkerPool& pool) {
    const std::uint64_t units = group_.dataUnits;
    pool.run(static_cast<std::size_t>(tasksFor(units, kUnitsPerTask)), [&](std::size_t t, unsigned) {
        const std::uint64_t begin = t * kUnitsPerTask;
        const std::uint64_t end = std::min<std::uint64_t>(units, begin + kUnitsPerTask);
        std::uint64_t numbers[kUnitsPerTask];
        const std::uint8_t* payloads[kUnitsPerTask];
        std::uint32_t checks[kUnitsPerTask];
        for (std::uint64_t j = begin; j < end; ++j) {
            std::uint8_t* unit = dataUnit(j);
            const std::uint64_t at = j * kPayloadSize;
            const std::uint64_t take = std::min<std::uint64_t>(kPayloadSize, group_.dataBytes - at);
            std::memcpy(unit, data + at, static_cast<std::size_t>(take));
            std::memset(unit + take, 0, static_cast<std::size_t>(kPayloadSize - take));
            numbers[j - begin] = dataFileUnit(j);
            payloads[j - begin] = unit;
        }
        const std::size_t count = static_cast<std::size_t>(end - begin);
        unitChecks(key_, numbers, count, Role::data, payloads, checks);
        for (std::size_t i = 0; i < count; ++i) put32(dataUnit(begin + i) + kPayloadSize, checks[i]);
    });
    std::memset(s_ + dataEnd_, 0, static_cast<std::size_t>(parityStart_ - dataEnd_));
    std::memset(s_ + parityStart_, 0, static_cast<std::size_t>(size_ - parityStart_));
}

void GroupStream::encodeParity(WorkerPool& pool, CodecSet& codecs) {
    const zandi::StripeCodec* stripe = codecs.stripe();
    if (stripe == nullptr) return encodeByCodeword(pool, codecs);
    // The stream is already a stripe: shard s is positions s*d .. s*d + d - 1,
    // so each thread encodes a range of columns in place.
    const std::uint64_t d = static_cast<std::uint64_t>(d_);
    const std::uint64_t tasks = std::max<std::uint64_t>(1, std::min<std::uint64_t>(2 * pool.size(), d / kMinColumns));
    const std::uint64_t per = (tasks == 0 ? d : (d + tasks - 1) / tasks + 63) / 64 * 64;
    pool.run(static_cast<std::size_t>(tasksFor(d, per)), [&](std::size_t t, unsigned) {
        const std::uint64_t c0 = t * per;
        const std::uint64_t width = std::min<std::uint64_t>(per, d - c0);
        const std::uint8_t* data[255];
        std::uint8_t* parity[255];
        for (int s = 0; s < k_; ++s) data[s] = s_ + static_cast<std::uint64_t>(s) * d + c0;
        for (int s = k_; s < n_; ++s) parity[s - k_] = s_ + static_cast<std::uint64_t>(s) * d + c0;
        if (zansStripeEncode_8u(data, parity, width, stripe->context()) != StatusOk)
            throw std::logic_error("the stripe encoder refused a group");
    });
}

void GroupStream::encodeByCodeword(WorkerPool& pool, CodecSet& codecs) {
    const std::size_t n = static_cast<std::size_t>(n_), k = static_cast<std::size_t>(k_);
    const std::size_t d = static_cast<std::size_t>(d_);
    pool.run(static_cast<std::size_t>(tasksFor(d, kBatch)), [&](std::size_t t, unsigned worker) {
        const std::size_t c0 = t * kBatch;
        const std::size_t width = std::min<std::size_t>(kBatch, d - c0);
        std::uint8_t tile[255 * kBatch];
        std::uint8_t message[255], codeword[255];
        for (std::size_t s = 0; s < k; ++s) std::memcpy(tile + s * kBatch, s_ + s * d + c0, width);
        for (std::size_t j = 0; j < width; ++j) {
            for (std::size_t s = 0; s < k; ++s) message[s] = tile[s * kBatch + j];
            codecs[worker].encode(zandi::span<const std::uint8_t>(message, k), zandi::span<std::uint8_t>(codeword, n));
            for (std::size_t s = k; s < n; ++s) tile[s * kBatch + j] = codeword[s];
        }
        for (std::size_t s = k; s < n; ++s) std::memcpy(s_ + s * d + c0, tile + s * kBatch, width);
    });
}

void GroupStream::sealParityUnit(std::uint64_t j, std::uint8_t* unit) {
    std::memcpy(unit, paritySegment(j), kPayloadSize);
    sealUnit(key_, parityFileUnit(j), Role::parity, unit);
}

void GroupStream::sealParityUnits(std::uint8_t* units, WorkerPool& pool) {
    const std::uint64_t count = group_.parityUnits;
    pool.run(static_cast<std::size_t>(tasksFor(count, kUnitsPerTask)), [&](std::size_t t, unsigned) {
        const std::uint64_t begin = t * kUnitsPerTask;
        const std::uint64_t end = std::min<std::uint64_t>(count, begin + kUnitsPerTask);
        std::uint64_t numbers[kUnitsPerTask];
        const std::uint8_t* payloads[kUnitsPerTask];
        std::uint32_t checks[kUnitsPerTask];
        for (std::uint64_t j = begin; j < end; ++j) {
            std::memcpy(units + j * kUnitSize, paritySegment(j), kPayloadSize);
            numbers[j - begin] = parityFileUnit(j);
            payloads[j - begin] = units + j * kUnitSize;
        }
        const std::size_t n = static_cast<std::size_t>(end - begin);
        unitChecks(key_, numbers, n, Role::parity, payloads, checks);
        for (std::size_t i = 0; i < n; ++i) put32(units + (begin + i) * kUnitSize + kPayloadSize, checks[i]);
    });
}

bool GroupStream::recheck(std::vector<std::uint8_t>& sound, const std::vector<std::int64_t>& parityChecks,
                          WorkerPool& pool) {
    const std::uint64_t units = group_.units();
    std::atomic<bool> changed{false};
    pool.run(static_cast<std::size_t>(tasksFor(units, kUnitsPerTask)), [&](std::size_t t, unsigned) {
        const std::uint64_t end = std::min<std::uint64_t>(units, (t + 1) * kUnitsPerTask);
        for (std::uint64_t u = t * kUnitsPerTask; u < end; ++u) {
            bool ok;
            if (u < group_.dataUnits) {
                const std::uint8_t* unit = dataUnit(u);
                ok = get32(unit + kPayloadSize) == unitCheck(key_, dataFileUnit(u), Role::data, unit);
            } else {
                // A parity unit's check is not among the symbols; one that was
                // read intact is checked against what was read.
                const std::uint64_t j = u - group_.dataUnits;
                const std::int64_t read = parityChecks[static_cast<std::size_t>(j)];
                ok = read >= 0 && static_cast<std::uint32_t>(read) == unitCheck(key_, parityFileUnit(j), Role::parity, paritySegment(j));
            }
            if (ok != (sound[static_cast<std::size_t>(u)] != 0)) changed = true;
            sound[static_cast<std::size_t>(u)] = ok ? 1 : 0;
        }
    });
    return changed;
}

std::vector<std::uint8_t> GroupStream::touchedColumns(const std::vector<std::uint8_t>& sound) const {
    const std::size_t d = static_cast<std::size_t>(d_);
    std::vector<std::uint8_t> touched(d);
    for (std::uint64_t u = 0; u < group_.units(); ++u) {
        if (sound[static_cast<std::size_t>(u)]) continue;
        const bool data = u < group_.dataUnits;
        const std::uint64_t from = data ? u * kUnitSize : parityStart_ + (u - group_.dataUnits) * kPayloadSize;
        const std::uint64_t size = data ? kUnitSize : kPayloadSize;
        const std::uint64_t span = std::min<std::uint64_t>(size, d);
        for (std::uint64_t p = from; p < from + span; ++p) touched[static_cast<std::size_t>(p % d)] = 1;
    }
    return touched;
}

GroupStream::RepairCounts GroupStream::repair(std::vector<std::uint8_t>& sound,
                                              const std::vector<std::int64_t>& parityChecks, WorkerPool& pool,
                                              CodecSet& codecs) {
    RepairCounts total;
    // Each pass decodes the codewords that have a symbol in a unit that does
    // not check, with those units as erasures; units repaired by one pass
    // shrink the erasures of the next.
    for (int pass = 0; pass < 3; ++pass) {
        if (std::find(sound.begin(), sound.end(), std::uint8_t{0}) == sound.end()) break;
        const RepairCounts counts = codecs.stripe() != nullptr
                                        ? repairByStripe(sound, pool, codecs)
                                        : repairByCodeword(sound, touchedColumns(sound), pool, codecs);
        total.decoded += counts.decoded;
        total.corrected += counts.corrected;
        total.uncorrectable = counts.uncorrectable;
        if (!recheck(sound, parityChecks, pool)) break;
    }
    return total;
}

GroupStream::RepairCounts GroupStream::repairByStripe(const std::vector<std::uint8_t>& sound, WorkerPool& pool,
                                                      CodecSet& codecs) {
    const std::uint64_t d = static_cast<std::uint64_t>(d_);
    const int parity = n_ - k_;
    // Where each unsound unit's symbols lie: a range of columns of one shard,
    // or two when it crosses into the next shard.
    struct Edge {
        std::uint64_t column;
        int shard;
        int step;
    };
    std::vector<Edge> edges;
    for (std::uint64_t u = 0; u < group_.units(); ++u) {
        if (sound[static_cast<std::size_t>(u)]) continue;
        const bool data = u < group_.dataUnits;
        std::uint64_t from = data ? u * kUnitSize : parityStart_ + (u - group_.dataUnits) * kPayloadSize;
        const std::uint64_t end =
            std::min<std::uint64_t>(from + (data ? kUnitSize : kPayloadSize), d * static_cast<std::uint64_t>(n_));
        while (from < end) {
            const std::uint64_t c = from % d;
            const std::uint64_t run = std::min(end - from, d - c);
            const int shard = static_cast<int>(from / d);
            edges.push_back({c, shard, 1});
            edges.push_back({c + run, shard, -1});
            from += run;
        }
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

    struct Counts {
        std::uint64_t decoded = 0, corrected = 0, uncorrectable = 0;
    };
    std::vector<Counts> counts(pool.size());
    const std::size_t fixCapacity = static_cast<std::size_t>(kCorrectColumns) * static_cast<std::size_t>(parity / 2 + 1);
    std::vector<std::vector<StripeFix>> fixes(pool.size());
    const StripeContext_8u* context = codecs.stripe()->context();
    pool.run(pieces.size(), [&](std::size_t t, unsigned worker) {
        const Piece& piece = pieces[t];
        std::uint8_t* shards[255];
        for (int s = 0; s < n_; ++s) shards[s] = s_ + static_cast<std::uint64_t>(s) * d + piece.column;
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
                    const std::int64_t unit = unitOf(static_cast<std::uint64_t>(list[j].shard) * d + piece.column +
                                                     list[j].column);
                    if (unit < 0 || sound[static_cast<std::size_t>(unit)]) plausible = false;
                }
                if (plausible) {
                    kept += j - i;
                } else {
                    for (std::size_t f = i; f < j; ++f)
                        shards[list[f].shard][list[f].column] ^= list[f].value;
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
    RepairCounts total;
    for (const Counts& c : counts) {
        total.decoded += c.decoded;
        total.corrected += c.corrected;
        total.uncorrectable += c.uncorrectable;
    }
    return total;
}

GroupStream::RepairCounts GroupStream::repairByCodeword(std::vector<std::uint8_t>& sound,
                                                        const std::vector<std::uint8_t>& touched, WorkerPool& pool,
                                                        CodecSet& codecs) {
    const std::size_t n = static_cast<std::size_t>(n_), k = static_cast<std::size_t>(k_);
    const std::size_t d = static_cast<std::size_t>(d_);
    const std::size_t parity = n - k;
    std::vector<std::uint32_t> work;
    struct Counts {
        std::uint64_t decoded = 0, corrected = 0, uncorrectable = 0;
    };
    std::vector<Counts> counts(pool.size());
    for (std::size_t c = 0; c < d; ++c)
        if (touched[c]) work.push_back(static_cast<std::uint32_t>(c));

    pool.run(static_cast<std::size_t>(tasksFor(work.size(), kBatch)), [&](std::size_t t, unsigned worker) {
        const std::size_t end = std::min(work.size(), (t + 1) * static_cast<std::size_t>(kBatch));
        std::uint8_t word[255];
        std::int32_t erasures[255];
        for (std::size_t w = t * kBatch; w < end; ++w) {
            const std::size_t c = work[w];
            int erased = 0;
            for (std::size_t s = 0; s < n; ++s) {
                const std::uint64_t p = s * d + c;
                word[s] = s_[p];
                const std::int64_t unit = unitOf(p);
                if (unit >= 0 && !sound[static_cast<std::size_t>(unit)])
                    erasures[erased++] = static_cast<std::int32_t>(s);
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
                const std::int64_t unit = unitOf(static_cast<std::uint64_t>(fix.position) * d + c);
                if (unit < 0 || sound[static_cast<std::size_t>(unit)]) plausible = false;
            }
            if (!plausible) {
                ++counts[worker].uncorrectable;
                continue;
            }
            for (const zandi::Correction& fix : r.corrections)
                s_[static_cast<std::size_t>(fix.position) * d + c] = word[fix.position];
            counts[worker].corrected += r.corrections.size();
        }
    });
    RepairCounts total;
    for (const Counts& c : counts) {
        total.decoded += c.decoded;
        total.corrected += c.corrected;
        total.uncorrectable += c.uncorrectable;
    }
    return total;
}

}  // namespace zanrs
