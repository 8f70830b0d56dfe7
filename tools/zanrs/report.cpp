// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "report.hpp"

#include <cstdio>

#include "identity.hpp"

namespace zanrs {
namespace {

std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += ch;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            q += escape;
        } else {
            q += ch;
        }
    }
    return q + "\"";
}

// A JSON object built field by field.
class Json {
public:
    Json& raw(const char* name, const std::string& value) {
        text_.append(first_ ? "{" : ",").append(quoted(name)).append(":").append(value);
        first_ = false;
        return *this;
    }
    Json& text(const char* name, const std::string& value) { return raw(name, quoted(value)); }
    Json& number(const char* name, std::uint64_t value) { return raw(name, std::to_string(value)); }
    std::string done() const { return (first_ ? std::string("{") : text_) + "}"; }

private:
    std::string text_;
    bool first_ = true;
};

std::string jsonCode(const CodeSpec& c, int depth) {
    return Json()
        .number("polynomial", c.polynomial)
        .number("n", static_cast<std::uint64_t>(c.n))
        .number("k", static_cast<std::uint64_t>(c.k))
        .number("fcr", static_cast<std::uint64_t>(c.firstRootExponent))
        .number("rootStep", static_cast<std::uint64_t>(c.rootStep))
        .text("basis", c.basis == Basis::dual ? "dual" : "conventional")
        .number("depth", static_cast<std::uint64_t>(depth))
        .done();
}

const char* hashKindName(HashKind kind) { return kind == HashKind::xxh3Leaves ? "xxh3-128" : "blake2b-256"; }

// The digest's significant bytes: 16 for XXH3-128, all 32 for BLAKE2b.
std::string hexDigestOf(HashKind kind, const Digest& d) {
    const std::string all = hexDigest(d);
    return kind == HashKind::xxh3Leaves ? all.substr(0, 32) : all;
}

}  // namespace

std::string hexDigest(const Digest& d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string describeCode(const CodeSpec& c, int depth) {
    char text[160];
    std::snprintf(text, sizeof text, "RS(%d,%d) over 0x%X, first root alpha^%d, root step %d, depth %d", c.n, c.k,
                  c.polynomial, c.firstRootExponent, c.rootStep, depth);
    return text;
}

std::string describeRanges(const RepairReport& report, std::size_t shown) {
    std::string s;
    const std::size_t count = report.unrepaired.size();
    for (std::size_t i = 0; i < count && i < shown; ++i) {
        const Range& r = report.unrepaired[i];
        if (i > 0) s += (i + 1 == count && count <= shown) ? " and " : ", ";
        s += std::to_string(r.offset) + "-" + std::to_string(r.offset + r.length - 1);
    }
    if (count > shown) s += " and " + std::to_string(count - shown) + " more ranges";
    return s;
}

std::string jsonRepair(const std::string& command, const std::string& file, const RepairReport& r, int exitStatus) {
    std::string ranges = "[";
    for (std::size_t i = 0; i < r.unrepaired.size(); ++i) {
        ranges.append(i ? ",[" : "[").append(std::to_string(r.unrepaired[i].offset)).append(",");
        ranges.append(std::to_string(r.unrepaired[i].length)).append("]");
    }
    ranges += "]";
    std::string notes = "[";
    for (std::size_t i = 0; i < r.notes.size(); ++i) notes.append(i ? "," : "").append(quoted(r.notes[i]));
    notes += "]";
    const char* outcome = r.intact() ? (r.damageFound() ? "repaired" : "clean") : "damaged";
    const char* hash = !r.hashKnown ? "unknown" : r.hashMatches ? "matches" : "differs";
    return Json()
               .text("command", command)
               .text("file", file)
               .text("outcome", outcome)
               .number("exitStatus", static_cast<std::uint64_t>(exitStatus))
               .number("formatVersion", r.legacyFormat ? 1 : r.formatVersion)
               .text("identity", r.identity ? hexIdentity(*r.identity) : std::string())
               .raw("code", jsonCode(r.code, r.depth))
               .number("dataLength", r.dataLength)
               .number("fileSize", r.fileSize)
               .number("expectedSize", r.expectedSize)
               .number("unexplainedBytes", r.unexplainedBytes)
               .number("headerCopiesFound", r.copiesFound)
               .number("headerCopiesDamaged", r.copiesDamaged)
               .number("headerCopiesStale", r.copiesStale)
               .number("unitsDamaged", r.unitsDamaged)
               .number("codewordsDecoded", r.codewordsDecoded)
               .number("symbolsCorrected", r.symbolsCorrected)
               .number("codewordsUncorrectable", r.codewordsUncorrectable)
               .text("dataHash", hash)
               .text("dataHashKind", r.legacyFormat ? "none" : hashKindName(r.hashKind))
               .number("unrepairedBytes", r.unrepairedBytes)
               .raw("unrepaired", ranges)
               .raw("notes", notes)
               .done() +
           "\n";
}

std::string jsonProtect(const std::string& file, const ProtectSummary& s) {
    return Json()
               .text("command", "encode")
               .text("file", file)
               .number("exitStatus", 0)
               .number("formatVersion", kFormatVersion)
               .text("identity", hexIdentity(s.identity))
               .raw("code", jsonCode(s.code, s.depth))
               .number("dataLength", s.dataLength)
               .number("fileSize", s.fileSize)
               .text("dataHashKind", hashKindName(s.hashKind))
               .text("dataHash", hexDigestOf(s.hashKind, s.dataHash))
               .done() +
           "\n";
}

std::string jsonFailure(const std::string& command, const std::string& message, int exitStatus) {
    return Json()
               .text("command", command)
               .number("exitStatus", static_cast<std::uint64_t>(exitStatus))
               .text("error", message)
               .done() +
           "\n";
}

}  // namespace zanrs
