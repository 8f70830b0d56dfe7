// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "legacy.hpp"

#include <istream>
#include <ostream>
#include <streambuf>

#include "v1.hpp"
#include "v1_layout.hpp"

namespace zanrs {
namespace {

// Lets the stream-based version 1 repair run on the engine's sources and sinks. Two small stream
// buffers turn a RandomSource into an istream and a Sink into an ostream; legacyRepair() runs the
// old repair through them, turns its failures into exceptions and translates its report into the
// current one. The format check reads the header directly and needs no stream.
class SourceBuffer final : public std::streambuf {
public:
    explicit SourceBuffer(RandomSource& in) : in_(in) {}

private:
    int_type underflow() override {
        // Reading only moves forward, 64 KiB at a time, and there is no seeking. An exception from
        // readAt() is caught by the istream, which sets badbit, and readUpTo() then reports a
        // failed read.
        const std::size_t got = in_.readAt(at_, reinterpret_cast<std::uint8_t*>(buffer_), sizeof buffer_);
        at_ += got;
        if (got == 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(buffer_[0]);
    }

    RandomSource& in_;
    std::uint64_t at_ = 0;
    char buffer_[1 << 16];
};

class SinkBuffer final : public std::streambuf {
public:
    explicit SinkBuffer(Sink& out) : out_(out) {}

private:
    // An exception from write() likewise becomes badbit on the ostream, which is how the old code
    // learns of a failed sink.
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        out_.write(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
        return size;
    }
    int_type overflow(int_type c) override {
        // There is no put area, so each single character lands here. End-of-file as the argument
        // means nothing to write, and not_eof() reports success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const std::uint8_t byte = static_cast<std::uint8_t>(c);
        out_.write(&byte, 1);
        return c;
    }

    Sink& out_;
};

}  // namespace

bool isLegacyContainer(RandomSource& in) {
    legacy::HeaderBytes head{};
    // A file shorter than a header is not refused here; readHeader() gets the count and decides.
    const std::size_t got = in.readAt(0, head.data(), head.size());
    legacy::Header header;
    std::string why;
    std::uint64_t offset = 0;
    return legacy::readHeader(head.data(), got, header, why, offset);
}

RepairReport legacyRepair(RandomSource& in, Sink* out, const Progress& progress) {
    SourceBuffer inBuffer(in);
    std::istream input(&inBuffer);
    // Each buffer is declared before its stream, so the stream is destroyed first. Without a sink
    // both stay empty and the repair only verifies.
    std::optional<SinkBuffer> outBuffer;
    std::optional<std::ostream> output;
    if (out != nullptr) {
        outBuffer.emplace(*out);
        output.emplace(&*outBuffer);
    }
    legacy::RepairReport legacyReport;
    legacy::Failure failure;
    if (!legacy::repair(input, output ? &*output : nullptr, legacyReport, failure, progress)) {
        if (failure.inOutput) throw IoError(failure.what);
        throw FormatError("format version 1: " + failure.what);
    }
    RepairReport r;
    r.legacyFormat = true;
    const legacy::Parameters& p = legacyReport.header.code;
    r.code.polynomial = p.polynomial;
    r.code.n = p.n;
    r.code.k = p.k;
    const zandi::Field field(p.polynomial);
    // The old header stores the first root as a field element, while the current code description
    // wants its exponent; a root of 1 becomes 0.
    r.code.firstRootExponent = field.log(p.firstRoot);
    r.depth = p.interleave;
    r.dataLength = legacyReport.header.dataLength;
    r.fileSize = in.size();
    // This is the size the header implies; it differs from fileSize when the file was cut short or
    // has bytes appended.
    r.expectedSize = legacy::Layout(p, r.dataLength).fileSize();
    r.codewordsDecoded = legacyReport.blocks;
    r.symbolsCorrected = legacyReport.symbolsCorrected;
    r.codewordsUncorrectable = legacyReport.blocksUncorrectable;
    r.legacyDamage = legacyReport.blocksUncorrectable > 0;
    for (const legacy::Notice& n : legacyReport.notices)
        r.notes.push_back("offset " + std::to_string(n.offset) + ": " + n.text);
    r.notes.push_back("format version 1 has no checks of its own: damage beyond its code's reach can go unseen; "
                      "protect the data again to get the current format");
    return r;
}

}  // namespace zanrs
