// SPDX-License-Identifier: Apache-2.0 OR MIT
// Verify and correct.
//
// Both run the check matrix H = [P | I] over the shards with the fused zero
// test, which reads and writes nothing else while the columns are
// codewords. Where it finds a nonzero block, one flag per column of a
// strip from there (the OR of the column's syndromes) is computed into the
// work buffer in the same pass over the shards; verify lists the flagged
// columns, correct gathers them while the strip is in cache, sends each
// through the errors-and-erasures decoder of the full-length code and
// writes back only the symbols it changed.
#include <bit>
#include <cstring>

#include "kernels/generic/stripe_kernels.hpp"
#include "stripe/stripe_checks.hpp"
#include "stripe/stripe_plan.hpp"
#include "stripe/stripe_record.hpp"

namespace zandi::stripe {
namespace {

// The zero test takes its columns in windows of kZeroWindowMin after a strip
// with bad columns, doubling while they are clean up to kZeroWindowMax
// (multiples of its 64-byte block): the columns it tests past the first bad
// one are tested again by the flags pass. On one core of an EPYC (223 + 32,
// 4 KiB shards, 1% of the columns bad) the windows took a sixth off the time
// of correct; a clean stripe runs at the same speed.
constexpr size_t kZeroWindowMin = 128;
constexpr size_t kZeroWindowMax = 1024;

// Columns whose flags one pass computes (at most kStrip): the bad columns
// of such a strip are gathered at once, while its bytes are still in the
// second-level cache.
constexpr size_t kFlagStrip = 1024;
static_assert(kFlagStrip <= kStrip && kFlagStrip % 64 == 0);

// Whether any of the len flags is set.
bool anyFlag(const uint8_t* flags, size_t len) {
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        std::memcpy(&w, flags + i, 8);
        any |= w;
    }
    for (; i < len; ++i) any |= flags[i];
    return any != 0;
}

// The high bit of every nonzero byte of x, the other bits clear.
uint64_t nonzeroHighBits(uint64_t x) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    return (((x & kLow7) + kLow7) | x) & ~kLow7;
}

// The number of nonzero bytes of x: their high bits moved to the low bit
// and the eight summed by a multiply.
int32_t nonzeroBytes(uint64_t x) {
    return static_cast<int32_t>(((nonzeroHighBits(x) >> 7) * 0x0101010101010101ULL) >> 56);
}

// The lowest-addressed byte of an eight-byte word loaded from memory whose
// high bit is set in `high` (not zero); that bit is cleared.
int32_t takeLowestByte(uint64_t& high) {
    if constexpr (std::endian::native == std::endian::little) {
        const int32_t b = std::countr_zero(high) / 8;
        high &= high - 1;
        return b;
    } else {
        const int32_t b = std::countl_zero(high) / 8;
        high &= ~(uint64_t{0x80} << (56 - 8 * b));
        return b;
    }
}

// Lists the offsets i < len with flags[i] != 0 into bad, ascending; returns
// their number. Zero flags go eight at a time.
size_t badColumns(const uint8_t* flags, size_t len, uint16_t* bad) {
    size_t count = 0, i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        std::memcpy(&w, flags + i, 8);
        if (w == 0) continue;
        for (size_t j = i; j < i + 8; ++j)
            if (flags[j] != 0) bad[count++] = static_cast<uint16_t>(j);
    }
    for (; i < len; ++i)
        if (flags[i] != 0) bad[count++] = static_cast<uint16_t>(i);
    return count;
}

// Calls visit(strip start, strip length, flags) for every strip of the
// `len` columns of `view` that holds a bad column; returns nothing.
template <class Visit>
void scanStrips(const StripeContext_8u* context, uint8_t* work, const uint8_t* const* view, size_t len, Visit&& visit) {
    const StripeHeader* h = header(context);
    const StripeLayout L = layoutOf(h);
    const WorkLayout W{L.n, L.k, L.p};
    const zandi::KernelSet set = kernelSetOf(context);
    const uint8_t* tables = bytes(context) + L.checkTables();
    const uint8_t* encodeTables = bytes(context) + L.encodeTables();
    uint8_t* flags = work + W.failed();
    const uint8_t* in[255];
    // After a strip with bad columns the next strip's syndromes are taken
    // at once: where bad columns are dense, the zero test would stop within
    // its first block and its work up to there would be done twice.
    size_t from = 0;
    bool dense = false;
    size_t window = kZeroWindowMin;
    while (from < len) {
        size_t b = from;
        if (!dense) {
            // The zero test runs in windows, from a short one after a bad
            // strip up to kZeroWindowMax: the columns it tests past the first
            // bad one are tested again by the flags pass.
            for (;;) {
                const size_t end = len - b > window ? b + window : len;
                const size_t hit = zandi::stripeFirstNonzeroBlock(set, tables, L.p, L.n, view, end, b);
                if (hit < end || end == len) {
                    b = hit;  // len when no column is bad
                    break;
                }
                b = end;
                if (window < kZeroWindowMax) window *= 2;
            }
        }
        if (b >= len) break;
        const size_t strip = len - b < kFlagStrip ? len - b : kFlagStrip;
        for (int32_t j = 0; j < L.n; ++j) in[j] = view[j] + b;
        // H c = P d + parity: the product with P alone reads k shards, not n,
        // and only its OR over the rows is written, one flag per column.
        zandi::stripeColumnFlags(set, encodeTables, L.p, L.k, in, in + L.k, strip, flags);
        dense = anyFlag(flags, strip);
        window = kZeroWindowMin;
        if (dense) visit(b, strip, static_cast<const uint8_t*>(flags));
        from = b + strip;
    }
}

}  // namespace
}  // namespace zandi::stripe

using namespace zandi::stripe;

extern "C" {

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeGetBufferSize_8u(const StripeContext_8u* context, int32_t* sizeOut) {
    if (context == nullptr || sizeOut == nullptr) return StatusNullPointer;
    if (identifierOf(context) != CtxIdStripe) return StatusContextMismatch;
    const StripeLayout L = layoutOf(header(context));
    *sizeOut = WorkLayout{L.n, L.k, L.p}.size();
    return StatusOk;
}

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeVerify_8u(const uint8_t* const* shards, uint64_t length,
                                                       uint64_t* badColumns, int32_t badCapacity,
                                                       uint64_t* badCountOut, const StripeContext_8u* context,
                                                       uint8_t* workBuffer) {
    if (shards == nullptr || badCountOut == nullptr || context == nullptr || workBuffer == nullptr ||
        (badColumns == nullptr && badCapacity > 0))
        return StatusNullPointer;
    if (identifierOf(context) != CtxIdStripe) return StatusContextMismatch;
    const StripeLayout L = layoutOf(header(context));
    if (anyNull(shards, L.n)) return StatusNullPointer;
    if (badCapacity < 0 || !addressable(length)) return StatusOutOfRange;
    uint64_t count = 0;
    scanStrips(context, workBuffer, shards, static_cast<size_t>(length),
               [&](size_t start, size_t strip, const uint8_t* flags) {
                   for (size_t i = 0; i < strip; ++i) {
                       if (flags[i] == 0) continue;
                       if (count < static_cast<uint64_t>(badCapacity)) badColumns[count] = start + i;
                       ++count;
                   }
               });
    *badCountOut = count;
    return StatusOk;
}

ZANDI_STRIPE_API Status ZANDI_CALL zansStripeCorrect_8u(const int32_t* erasureList, int32_t erasureCount,
                                                        uint8_t* const* shards, uint64_t length,
                                                        StripeFix* fixes, int32_t fixCapacity,
                                                        uint64_t* fixCountOut, uint64_t* failedColumns,
                                                        int32_t failedCapacity, uint64_t* failedCountOut,
                                                        const StripeContext_8u* context, uint8_t* workBuffer) {
    if (shards == nullptr || fixCountOut == nullptr || failedCountOut == nullptr || context == nullptr ||
        workBuffer == nullptr || (fixes == nullptr && fixCapacity > 0) ||
        (failedColumns == nullptr && failedCapacity > 0))
        return StatusNullPointer;
    if (identifierOf(context) != CtxIdStripe) return StatusContextMismatch;
    const StripeLayout L = layoutOf(header(context));
    const int32_t n = L.n, p = L.p;
    if (anyNull(shards, n)) return StatusNullPointer;
    if (fixCapacity < 0 || failedCapacity < 0 || !addressable(length)) return StatusOutOfRange;
    uint8_t erased[255], order[255];
    int32_t e = 0;
    if (!readErasures(erasureList, erasureCount, n, p, erased, order, &e)) return StatusBadArgument;

    const WorkLayout W{n, L.k, p};
    uint8_t* work = workBuffer;
    const size_t len = static_cast<size_t>(length);
    const int32_t pad = 255 - n;
    const int32_t radius = (p - e) / 2;
    const auto* decoder = reinterpret_cast<const RSDecodeContext_8u*>(bytes(context) + L.decoder());
    uint8_t* word = work + W.column();
    uint8_t* decoderWork = work + W.decoderWork();
    int32_t positions[255];
    for (int32_t i = 0; i < e; ++i) positions[i] = pad + order[i];

    // With erasures the columns go in strips: the erased bytes of a strip
    // are rebuilt into the work buffer first (from any k survivors), so that
    // the check sees whole columns; they reach the shards only for columns
    // that end as codewords.
    uint8_t* rebuilt[255];
    if (e > 0) {
        buildPlan(context, erased, order, e, work + W.plan());
        for (int32_t i = 0; i < e; ++i) rebuilt[i] = work + W.erased() + static_cast<size_t>(i) * kStrip;
    }
    int32_t slot[255];
    for (int32_t i = 0; i < e; ++i) slot[order[i]] = i;
    // Byte masks over a full-length word (256 bytes, the last one unused):
    // the symbols whose change counts as an error, the leading zeros,
    // and the 255 symbols of the word.
    alignas(8) uint8_t counted[256], leading[256], live[256];
    for (int32_t i = 0; i < 256; ++i) {
        counted[i] = i >= pad && i < 255 && !erased[i - pad] ? 0xFF : 0;
        leading[i] = i < pad ? 0xFF : 0;
        live[i] = i < 255 ? 0xFF : 0;
    }

    uint64_t fixCount = 0, failedCount = 0;
    const size_t step = e > 0 ? kStrip : (len > 0 ? len : 1);
    uint8_t* view[255];
    for (size_t off = 0; off < len; off += step) {
        const size_t chunk = len - off < step ? len - off : step;
        for (int32_t j = 0; j < n; ++j) view[j] = erased[j] ? rebuilt[slot[j]] : shards[j] + off;
        if (e > 0) runPlan(work + W.plan(), shards, rebuilt, off, chunk);
        bool anyFailed = false;
        uint8_t failedHere[kStrip / 8];  // one bit per column of a chunk with erasures
        if (e > 0) std::memset(failedHere, 0, sizeof failedHere);
        // Each decoder call gets its column as a full-length word (pad
        // leading zeros). The strip's bad columns are gathered in batches,
        // shard by shard, so each shard's bytes are read in order, and
        // compared against the gathered copy after decoding.
        const auto decodeColumn = [&](size_t col, const uint8_t* original) {
            std::memcpy(word, original, 256);
            bool ok = zansRSDecodeBM_8u(e > 0 ? positions : nullptr, e, word, decoder, decoderWork) == StatusOk;
            // The differences, eight symbols at a time: none may fall in
            // the leading zeros, and those in unerased shards are errors.
            uint64_t diff[32];
            int32_t errors = 0;
            for (int32_t w = 0; w < 32; ++w) {
                uint64_t a, o, m;
                std::memcpy(&a, word + 8 * w, 8);
                std::memcpy(&o, original + 8 * w, 8);
                std::memcpy(&m, live + 8 * w, 8);
                diff[w] = (a ^ o) & m;
                std::memcpy(&m, counted + 8 * w, 8);
                errors += nonzeroBytes(diff[w] & m);
                std::memcpy(&m, leading + 8 * w, 8);
                ok = ok && (diff[w] & m) == 0;
            }
            if (!ok || errors > radius) {
                if (failedCount < static_cast<uint64_t>(failedCapacity)) failedColumns[failedCount] = off + col;
                ++failedCount;
                anyFailed = true;
                if (e > 0) failedHere[col / 8] = static_cast<uint8_t>(failedHere[col / 8] | (1u << (col % 8)));
                return;
            }
            for (int32_t w = pad / 8; w < 32; ++w) {
                if (diff[w] == 0) continue;
                // One pass per changed symbol, in the order of the shards.
                for (uint64_t high = nonzeroHighBits(diff[w]); high != 0;) {
                    const int32_t i = 8 * w + takeLowestByte(high);
                    const uint8_t v = static_cast<uint8_t>(word[i] ^ original[i]);
                    const int32_t j = i - pad;  // the leading zeros never differ here
                    view[j][col] = word[i];     // the shard itself, or the rebuilt strip
                    if (erased[j]) continue;
                    if (fixCount < static_cast<uint64_t>(fixCapacity)) {
                        StripeFix& f = fixes[fixCount];
                        f.column = off + col;
                        f.shard = j;
                        f.value = v;
                        std::memset(f.reserved, 0, sizeof f.reserved);
                    }
                    ++fixCount;
                }
            }
        };
        uint8_t* gathered = work + W.gathered();
        const size_t batch = static_cast<size_t>(p) * kStrip / 256;
        scanStrips(context, work, view, chunk, [&](size_t start, size_t strip, const uint8_t* flags) {
            uint16_t bad[kFlagStrip];
            const size_t count = badColumns(flags, strip, bad);
            for (size_t b0 = 0; b0 < count; b0 += batch) {
                const size_t nb = count - b0 < batch ? count - b0 : batch;
                for (size_t b = 0; b < nb; ++b) std::memset(gathered + b * 256, 0, static_cast<size_t>(pad));
                for (int32_t j = 0; j < n; ++j) {
                    const uint8_t* src = view[j] + start;
                    uint8_t* dst = gathered + pad + j;
                    for (size_t b = 0; b < nb; ++b) dst[b * 256] = src[bad[b0 + b]];
                }
                for (size_t b = 0; b < nb; ++b) gathered[b * 256 + 255] = 0;
                for (size_t b = 0; b < nb; ++b) decodeColumn(start + bad[b0 + b], gathered + b * 256);
            }
        });
        for (int32_t i = 0; i < e; ++i) {
            uint8_t* dst = shards[order[i]] + off;
            if (!anyFailed) {
                std::memcpy(dst, rebuilt[i], chunk);
                continue;
            }
            for (size_t c = 0; c < chunk; ++c)
                if (!(failedHere[c / 8] & (1u << (c % 8)))) dst[c] = rebuilt[i][c];
        }
    }
    *fixCountOut = fixCount;
    *failedCountOut = failedCount;
    return failedCount == 0 ? StatusOk : StatusDecodeFailure;
}

}  // extern "C"
