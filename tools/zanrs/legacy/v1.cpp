// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "v1.hpp"

#include <algorithm>
#include <istream>
#include <ostream>

#include "v1_layout.hpp"
#include "zandi.hpp"

namespace zanrs::legacy {
namespace {

// Writes and repairs version 1 containers as plain forward streams: a header, then groups of
// interleaved Reed-Solomon codewords. protect() and repair() take the groups in order, with Layout
// giving the sizes and offsets and interleavedIndex() the place of each symbol. Both hold one
// group in memory, so memory follows the interleave depth and not the file length. Fatal trouble
// ends in a Failure and a false return, while damage to the data only goes into the report.
std::string hex(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15u]);
        v >>= 4;
    } while (v != 0);
    return "0x" + s;
}

// Reads up to `size` bytes; returns how many arrived (fewer only at the end
// of the stream). False when the stream failed for another reason.
bool readUpTo(std::istream& in, std::uint8_t* data, std::size_t size, std::size_t& got) {
    in.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(size));
    got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return false;
    // A short read sets failbit and eofbit. Only failbit is cleared, so a further call finds the
    // stream at its end and delivers 0 bytes instead of an error.
    if (got < size) in.clear(in.rdstate() & ~(std::ios::failbit));
    return true;
}

bool writeAll(std::ostream& out, const std::uint8_t* data, std::size_t size) {
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // True only means the stream took the bytes; a buffered one may fail later, hence the flush
    // and check that end protect() and repair().
    return static_cast<bool>(out);
}

Failure failureAt(bool inOutput, std::uint64_t offset, std::string what) {
    Failure f;
    f.inOutput = inOutput;
    f.hasOffset = true;
    f.offset = offset;
    f.what = std::move(what);
    return f;
}

// The field of the parameters; an invalid Field, with the reason in `why`,
// when the polynomial is not irreducible.
zandi::Field makeField(const Parameters& p, std::string& why) {
    // The error_code form reports a bad polynomial without throwing, so callers test valid() or
    // `why`.
    std::error_code ec;
    zandi::Field field = zandi::Field::create(p.polynomial, ec);
    if (ec) why = "the field polynomial " + hex(p.polynomial) + " is not irreducible";
    return field;
}

void note(RepairReport& report, std::uint64_t offset, std::string text) {
    // The cap bounds the memory a badly damaged file can use for notices; the rest are only
    // counted.
    if (report.notices.size() < kMaxNotices)
        report.notices.push_back({offset, std::move(text)});
    else
        ++report.noticesDropped;
}

// "blocks 32-47 uncorrectable (16 of the 16 codewords of the group here) ..."
std::string describeLoss(const std::vector<std::uint64_t>& blocks, int depth) {
    std::string list;
    // Holds only for a non-empty, ascending list without duplicates, which is how repair() builds
    // it. For 32 to 47, 47 - 32 + 1 = 16 equals the size, so it is one run.
    const bool run = blocks.back() - blocks.front() + 1 == blocks.size();
    if (blocks.size() == 1) {
        list = "block " + std::to_string(blocks.front());
    } else if (run) {
        list = "blocks " + std::to_string(blocks.front()) + "-" + std::to_string(blocks.back());
    } else {
        list = "blocks";
        for (std::size_t i = 0; i < blocks.size() && i < 8; ++i)
            list += (i == 0 ? " " : ", ") + std::to_string(blocks[i]);
        if (blocks.size() > 8) list += ", ...";
    }
    return list + " uncorrectable (" + std::to_string(blocks.size()) + " of the " + std::to_string(depth) +
           " codewords of the group here); their data is left as read";
}

}  // namespace

// Returns an empty string for a usable code, else the reason. The checks build on each other:
// ranges, then the field, then the code over that field.
std::string checkCode(const Parameters& code) {
    std::string why = checkParameters(code);
    if (!why.empty()) return why;
    const zandi::Field field = makeField(code, why);
    if (!field.valid()) return why;
    std::error_code ec;
    // The encoder is thrown away; making it is the test.
    zandi::Encoder::create(zandi::Code(field, code.n, code.k, zandi::FirstRoot{code.firstRoot}), ec);
    if (ec) return "no code with these parameters: " + ec.message();
    return {};
}

bool protect(std::istream& in, std::uint64_t length, std::ostream& out, const Parameters& p,
             Failure& failure, const Progress& progress) {
    const std::string why = checkCode(p);
    if (!why.empty()) {
        failure = Failure{};
        failure.what = why;
        return false;
    }
    std::string unused;
    // checkCode() has already made this field, so no reason can come back.
    const zandi::Field field = makeField(p, unused);
    zandi::Encoder encoder(zandi::Code(field, p.n, p.k, zandi::FirstRoot{p.firstRoot}));

    Header header;
    header.code = p;
    header.dataLength = length;
    const HeaderBytes head = writeHeader(header);
    if (!writeAll(out, head.data(), head.size())) {
        failure = failureAt(true, 0, "write failed");
        return false;
    }

    const Layout layout(p, length);
    const std::size_t n = static_cast<std::size_t>(p.n);
    const std::size_t k = static_cast<std::size_t>(p.k);
    // Both buffers are sized for a full group. A group may be shallower, so the loops below go by
    // layout.depth(g).
    std::vector<std::uint8_t> data(static_cast<std::size_t>(p.interleave) * k);
    std::vector<std::uint8_t> group(static_cast<std::size_t>(p.interleave) * n);
    std::vector<std::uint8_t> message(k), codeword(n);
    std::uint64_t inOffset = 0;
    for (std::uint64_t g = 0; g < layout.groupCount(); ++g) {
        const std::size_t want = static_cast<std::size_t>(layout.dataBytes(g));
        std::size_t got = 0;
        if (!readUpTo(in, data.data(), want, got)) {
            failure = failureAt(false, inOffset + got, "read failed");
            return false;
        }
        if (got < want) {
            failure = failureAt(false, inOffset + got, "input ended early (changed while being read?)");
            return false;
        }
        const int d = layout.depth(g);
        // The group is padded up to its own d * k symbols, not to the full buffer: with d = 4, k =
        // 223 and 700 data bytes, 892 - 700 = 192 zeros. Without them the codewords would take in
        // bytes of the group before.
        std::fill(data.begin() + static_cast<std::ptrdiff_t>(want),
                  data.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(d) * k), std::uint8_t{0});
        for (int c = 0; c < d; ++c) {
            // One index serves both buffers: message symbols come first in a codeword, so the
            // first d * k bytes of the stored group are the data in its original order. repair()
            // relies on this when it writes them straight out.
            for (std::size_t s = 0; s < k; ++s) message[s] = data[interleavedIndex(d, c, static_cast<int>(s))];
            encoder.encode(message, codeword);
            for (std::size_t s = 0; s < n; ++s) group[interleavedIndex(d, c, static_cast<int>(s))] = codeword[s];
        }
        if (!writeAll(out, group.data(), static_cast<std::size_t>(layout.groupBytes(g)))) {
            failure = failureAt(true, layout.groupOffset(g), "write failed");
            return false;
        }
        inOffset += want;
        if (progress) progress(inOffset, length);
    }
    out.flush();
    if (!out) {
        failure = failureAt(true, layout.fileSize(), "write failed");
        return false;
    }
    return true;
}

// Returns true even when blocks are lost; callers must look at blocksUncorrectable. False means
// that the header was unusable or that reading or writing failed. A null `out` decodes and reports
// without writing.
bool repair(std::istream& in, std::ostream* out, RepairReport& report, Failure& failure,
            const Progress& progress) {
    report = RepairReport{};
    HeaderBytes head{};
    std::size_t got = 0;
    if (!readUpTo(in, head.data(), head.size(), got)) {
        failure = failureAt(false, got, "read failed");
        return false;
    }
    std::string why;
    std::uint64_t whyOffset = 0;
    if (!readHeader(head.data(), got, report.header, why, whyOffset)) {
        failure = failureAt(false, whyOffset, why);
        return false;
    }
    const Parameters& p = report.header.code;
    const zandi::Field field = makeField(p, why);
    // The parameters come from the file, so field and decoder are made through their error codes,
    // and a bad header ends in a Failure and not in an exception.
    if (!field.valid()) {
        failure = failureAt(false, 12, "header holds invalid parameters: " + why);
        return false;
    }
    std::error_code ec;
    zandi::Decoder decoder = zandi::Decoder::create(zandi::Code(field, p.n, p.k, zandi::FirstRoot{p.firstRoot}),
                                                    zandi::Algorithm::berlekampMassey, ec);
    if (ec) {
        failure = failureAt(false, 12, "header holds invalid parameters: " + ec.message());
        return false;
    }

    const Layout layout(p, report.header.dataLength);
    const std::size_t n = static_cast<std::size_t>(p.n);
    const std::size_t k = static_cast<std::size_t>(p.k);
    const std::size_t parity = n - k;
    std::vector<std::uint8_t> group(static_cast<std::size_t>(p.interleave) * n);
    std::vector<std::uint8_t> codeword(n);
    std::vector<std::int32_t> erasures;
    erasures.reserve(n);
    std::vector<std::uint64_t> lost;  // uncorrectable blocks of the current group
    std::uint64_t outOffset = 0;
    bool truncated = false;
    const std::uint64_t total = layout.fileSize();

    for (std::uint64_t g = 0; g < layout.groupCount(); ++g) {
        const std::size_t want = static_cast<std::size_t>(layout.groupBytes(g));
        const std::uint64_t offset = layout.groupOffset(g);
        got = 0;
        // After the first short group nothing more is read, and `got` keeps the 0 set above.
        if (!truncated && !readUpTo(in, group.data(), want, got)) {
            failure = failureAt(false, offset + got, "read failed");
            return false;
        }
        // The missing tail is zeroed so that no bytes of the previous group remain, and its
        // positions become erasures below. The notice is given once, for the group where the file
        // ends.
        if (got < want) {
            if (!truncated)
                note(report, offset + got,
                     "file truncated: " + std::to_string(total - offset - got) +
                         " bytes missing; they are treated as erasures");
            truncated = true;
            std::fill(group.begin() + static_cast<std::ptrdiff_t>(got),
                      group.begin() + static_cast<std::ptrdiff_t>(want), std::uint8_t{0});
        }
        if (truncated && got == 0) {
            // Nothing of this group or a later one is in the file: the rest
            // is lost, and no announced length is taken on trust.
            const std::uint64_t rest = layout.codewordCount() - report.blocks;
            report.blocks += rest;
            report.blocksUncorrectable += rest;
            note(report, offset, "the rest of the protected data is missing: " + std::to_string(rest) + " blocks lost");
            break;
        }
        const int d = layout.depth(g);
        lost.clear();
        for (int c = 0; c < d; ++c) {
            erasures.clear();
            for (std::size_t s = 0; s < n; ++s) {
                const std::size_t i = interleavedIndex(d, c, static_cast<int>(s));
                codeword[s] = group[i];
                // Positions from `got` on were never read. Interleaving spreads such a gap over
                // the codewords of the group, so each loses only some of its symbols.
                if (i >= got) erasures.push_back(static_cast<std::int32_t>(s));
            }
            ++report.blocks;
            // A code with n - k parity symbols can fill at most that many erasures: with n = 255
            // and k = 223, 32 are still tried and 33 are lost without calling the decoder.
            bool uncorrectable = erasures.size() > parity;
            if (!uncorrectable) {
                const zandi::DecodeResult result = decoder.decode(codeword, erasures);
                uncorrectable = result.uncorrectable();
                if (result.corrected()) {
                    ++report.blocksCorrected;
                    report.symbolsCorrected += result.corrections.size();
                    // Only message symbols go back, since only they are written out. A codeword
                    // that can't be corrected leaves the group as it was read.
                    for (std::size_t s = 0; s < k; ++s)
                        group[interleavedIndex(d, c, static_cast<int>(s))] = codeword[s];
                }
            }
            if (uncorrectable) {
                ++report.blocksUncorrectable;
                // Groups before the last are full, so numbering goes by the full interleave and
                // not by d: group 2, codeword 3 at interleave 16 is block 35.
                lost.push_back(g * static_cast<std::uint64_t>(p.interleave) + static_cast<std::uint64_t>(c));
            }
        }
        if (!lost.empty()) note(report, offset, describeLoss(lost, d));
        // Cuts off the padding that protect() added, so the output has the original length.
        const std::size_t dataBytes = static_cast<std::size_t>(layout.dataBytes(g));
        if (out != nullptr && !writeAll(*out, group.data(), dataBytes)) {
            failure = failureAt(true, outOffset, "write failed");
            return false;
        }
        // Counted without an output too; it only serves as the offset in write failures.
        outOffset += dataBytes;
        if (progress) progress(offset + want, total);
    }
    // A truncated file has nothing left to read. Otherwise the group buffer, no longer needed, is
    // reused to count the bytes that follow.
    if (!truncated) {
        std::uint64_t extra = 0;
        do {
            if (!readUpTo(in, group.data(), group.size(), got)) {
                failure = failureAt(false, total + extra, "read failed");
                return false;
            }
            extra += got;
        } while (got == group.size() && !group.empty());
        if (extra > 0)
            note(report, total, std::to_string(extra) + " bytes after the end of the protected data are ignored");
    }
    if (out != nullptr) {
        out->flush();
        if (!*out) {
            failure = failureAt(true, outOffset, "write failed");
            return false;
        }
    }
    return true;
}

}  // namespace zanrs::legacy
