// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "set_cli.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "cli.hpp"
#include "file_io.hpp"
#include "identity.hpp"
#include "report.hpp"
#include "set_engine.hpp"

namespace zanrs {

// Runs protect, verify and repair on a recovery set, with text for people on err and, under
// --json, one object on out. runSetCommand parses the arguments into SetOptions and passes them to
// protectCommand or checkCommand, which call the set engine and format the report it returns.
// Errors travel up as exceptions, which runSetCommand turns into messages and exit statuses.
// looksLikeRecoveryFile stands apart: it tests a path by content and answers false on an error.
const char kSetUsage[] =
    "usage: zanrs protect [-r PERCENT] [options] PATH... -o SET.zrs\n"
    "       zanrs verify [options] SET.zrs\n"
    "       zanrs repair [--restore-changed] [options] SET.zrs\n"
    "\n"
    "  protect  write recovery data for files and directory trees beside them,\n"
    "           leaving them as they are; every PATH lies inside the directory\n"
    "           of SET.zrs, the root of the set, and is recorded relative to it\n"
    "           with each file's size, mode and modification time (symbolic\n"
    "           links and special files are listed and skipped)\n"
    "  verify   say for every file of the set whether it is intact, damaged\n"
    "           and repairable, missing, changed since protected, or lost\n"
    "  repair   repair damaged files in place and recreate missing ones, each\n"
    "           through a temporary file in its directory and a rename, with\n"
    "           its mode and time; nothing is written outside the set's tree\n"
    "           and no symbolic link is followed\n"
    "\n"
    "  -r PERCENT         parity as a share of the data, 1 .. 100 (default 10)\n"
    "  -o SET.zrs         the recovery file to write\n"
    "  --restore-changed  also restore files changed since protected (their\n"
    "                     size or time differs), keeping each as NAME.N\n"
    "  -j N               threads (default: one per processor)\n"
    "  --quiet, --json    as for the other commands\n"
    "\n"
    "  verify and repair tell a recovery file from a protected file by its\n"
    "  content. Exit status: 0 every file intact or repaired (verify: or\n"
    "  repairable); 1 a damaged or missing file that cannot be repaired;\n"
    "  2 usage or I/O error; 3 not a recovery file, or no usable manifest\n"
    "  copy. Files changed since protected are reported and left alone.\n";

namespace {

using namespace sets;

// Not derived from std::exception, so it reaches its own handler in runSetCommand, the one that
// prints the usage text after the message.
struct SetUsageError {
    std::string what;
};

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8Length(const std::string& text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned c = at(i);
    // The gaps between the ranges are deliberate: 0x80 to 0xBF are continuation bytes, 0xC0 and
    // 0xC1 could only start overlong forms, and 0xF5 upwards would pass U+10FFFF. All of them give
    // 0.
    std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the text is malformed. This test also keeps the reads of
    // later bytes below inside the string.
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    // The second byte narrows what the lead byte allows. E0 80 80 would be an overlong zero and ED
    // A0 80 the surrogate U+D800, and both are refused.
    if ((c == 0xE0 && at(i + 1) < 0xA0) || (c == 0xED && at(i + 1) > 0x9F) || (c == 0xF0 && at(i + 1) < 0x90) ||
        (c == 0xF4 && at(i + 1) > 0x8F))
        return 0;  // overlong, a surrogate, or beyond U+10FFFF
    return n;
}

// Empty text counts as valid.
bool validUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A JSON string: UTF-8 as it is, a byte that is not part of UTF-8 as
// U+FFFD (names are bytes on POSIX; see pathHex for the exact ones).
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = utf8Length(text, i);
        // Only the one bad byte is replaced, and scanning resumes at the next. A lead byte E2
        // followed by "a" thus gives U+FFFD and then "a", so the readable character is kept.
        if (n == 0) {
            q += "\xEF\xBF\xBD";
            ++i;
        } else if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            q += escape;
            ++i;
        } else {
            // A well-formed sequence is copied whole, as its later bytes would look malformed if
            // examined on their own.
            q.append(text, i, n);
            i += n;
        }
    }
    return q + "\"";
}

std::string hexBytes(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (const char ch : text) {
        // char may be signed, and without the cast a byte from 0x80 up could give a negative index
        // into digits.
        const unsigned char c = static_cast<unsigned char>(ch);
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

// A directory reads as "intact", because it has no blocks that could be damaged. The switch has no
// default, so a compiler can warn when a new state is not handled; the final "?" covers values
// outside the enumeration.
const char* stateName(FileState s) {
    switch (s) {
    case FileState::intact: return "intact";
    case FileState::damaged: return "damaged";
    case FileState::missing: return "missing";
    case FileState::changed: return "changed since protected";
    case FileState::unsafe: return "unsafe path";
    case FileState::skipped: return "skipped";
    case FileState::directory: return "intact";
    }
    return "?";
}

const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::none: return "none";
    case Outcome::repaired: return "repaired";
    case Outcome::recreated: return "recreated";
    case Outcome::restored: return "restored";
    case Outcome::notRepaired: return "not repaired";
    }
    return "?";
}

const char* kindName(EntryKind k) {
    return k == EntryKind::file ? "file" : k == EntryKind::directory ? "directory" : "skipped";
}

// What one line says about a file after verify or repair.
std::string describe(const FileReport& f, bool write, bool restoreChanged) {
    std::string s = stateName(f.state);
    if (f.state == FileState::damaged) s += " (" + std::to_string(f.badBlocks) + " blocks)";
    if (f.state == FileState::unsafe) s += ": a directory on the way is a symbolic link or not a directory";
    // Returns before any outcome is looked at and drops the text gathered so far, since a skipped
    // entry has no recorded content to verify or repair.
    if (f.state == FileState::skipped) return "skipped when protected (not a regular file or directory)";
    // The states that call for a repair. A changed file is not among them, because it is left
    // alone unless its restoration is asked for, and it gets its own wording below.
    const bool needs = f.state == FileState::damaged || f.state == FileState::missing || f.state == FileState::unsafe;
    // Verify can only say what a repair could do, so it goes by repairable; after a repair the
    // outcome decides. A damaged file with 3 bad blocks reads "damaged (3 blocks), repairable"
    // from verify and "damaged (3 blocks), repaired" from repair.
    if (!write) {
        if (f.state == FileState::unsafe) s += "; repair writes nothing through a link";
        else if (needs) s += f.repairable ? ", repairable" : ", LOST: not repairable";
        if (f.state == FileState::changed)
            s += f.repairable ? "; left alone (repair --restore-changed would restore it)"
                              : "; left alone (the recorded version is not repairable)";
        return s;
    }
    // Must come before the switch, whose case for no outcome would call the file lost, although it
    // was left alone because of the link on its way.
    if (f.state == FileState::unsafe && f.outcome == Outcome::none)
        return s + "; left alone: repair writes nothing through a link";
    switch (f.outcome) {
    case Outcome::repaired: return s + ", repaired";
    case Outcome::recreated: return s + ", recreated";
    case Outcome::restored: return s + ", restored" + (f.keptAs.empty() ? "" : "; the newer file kept as " + f.keptAs);
    case Outcome::notRepaired: return s + ", NOT REPAIRED: " + (f.note.empty() ? "not repairable" : f.note);
    case Outcome::none:
        // No outcome after a repair means that nothing was done for the file, which for a damaged
        // or missing one is reported as a loss.
        if (needs) return s + ", LOST: not repairable";
        if (f.state == FileState::changed)
            return s + (restoreChanged ? "; the recorded version is not repairable, left alone"
                                       : "; left alone (--restore-changed restores it)");
        return s;
    }
    return s;
}

// Builds the object by hand, so every string that comes from outside must pass through quoted. The
// write flag marks a repair and adds an outcome to each file; keptAs and note appear only when
// they are not empty.
std::string jsonSet(const std::string& command, const std::string& file, const SetReport& r, int status,
                    bool write, bool restoreChanged) {
    std::string files = "[";
    bool first = true;
    for (const FileReport& f : r.files) {
        files += first ? "{" : ",{";
        first = false;
        files += "\"path\":" + quoted(f.entry.path);
        // quoted replaces malformed bytes with U+FFFD, so different names could look the same in
        // path. The hexadecimal form keeps the exact bytes, and its presence tells a script that
        // path is not exact.
        if (!validUtf8(f.entry.path)) files += ",\"pathHex\":" + quoted(hexBytes(f.entry.path));
        files += ",\"kind\":" + quoted(kindName(f.entry.kind));
        // Scripts get the single words "changed" and "unsafe" in place of the longer phrases
        // stateName has for people.
        files += ",\"state\":" + quoted(f.state == FileState::changed ? "changed" : f.state == FileState::unsafe ? "unsafe" : stateName(f.state));
        files += ",\"size\":" + std::to_string(f.entry.size);
        files += ",\"blocksDamaged\":" + std::to_string(f.badBlocks);
        files += std::string(",\"repairable\":") + (f.repairable ? "true" : "false");
        if (write) files += ",\"outcome\":" + quoted(outcomeName(f.outcome));
        if (!f.keptAs.empty()) files += ",\"keptAs\":" + quoted(f.keptAs);
        if (!f.note.empty()) files += ",\"note\":" + quoted(f.note);
        (void)restoreChanged;
        files += "}";
    }
    files += "]";
    // The overall outcome follows the exit status, so the two cannot disagree.
    return "{\"command\":" + quoted(command) + ",\"file\":" + quoted(file) + ",\"mode\":\"set\"" +
           ",\"outcome\":" + quoted(status == kExitOk ? "ok" : "damaged") +
           ",\"exitStatus\":" + std::to_string(status) + ",\"identity\":" + quoted(hexIdentity(r.identity)) +
           ",\"blockSize\":" + std::to_string(r.layout.blockSize) + ",\"stripes\":" + std::to_string(r.layout.stripes) +
           ",\"dataShards\":" + std::to_string(r.layout.dataShards) +
           ",\"parityShards\":" + std::to_string(r.layout.parityShards) +
           ",\"manifestCopiesFound\":" + std::to_string(r.copiesFound) +
           ",\"manifestCopiesDamaged\":" + std::to_string(r.copiesDamaged) +
           ",\"parityBlocksDamaged\":" + std::to_string(r.parityBlocksBad) +
           ",\"dataBlocksDamaged\":" + std::to_string(r.dataBlocksBad) +
           ",\"stripesUnrepairable\":" + std::to_string(r.stripesUnrepairable) + ",\"files\":" + files + "}\n";
}

// The exit status is a constant 0, because protectCommand calls this only after protectSet has
// returned; a failure leaves by an exception and is reported elsewhere.
std::string jsonProtectSet(const std::string& file, const SetProtectSummary& s) {
    std::string warnings = "[";
    for (std::size_t i = 0; i < s.warnings.size(); ++i) warnings += (i ? "," : "") + quoted(s.warnings[i]);
    warnings += "]";
    return "{\"command\":\"protect\",\"file\":" + quoted(file) + ",\"mode\":\"set\",\"exitStatus\":0" +
           ",\"identity\":" + quoted(hexIdentity(s.identity)) + ",\"files\":" + std::to_string(s.files) +
           ",\"directories\":" + std::to_string(s.directories) + ",\"skipped\":" + std::to_string(s.skipped) +
           ",\"dataBytes\":" + std::to_string(s.dataBytes) + ",\"recoveryBytes\":" + std::to_string(s.recoveryBytes) +
           ",\"blockSize\":" + std::to_string(s.layout.blockSize) + ",\"stripes\":" + std::to_string(s.layout.stripes) +
           ",\"dataShards\":" + std::to_string(s.layout.dataShards) +
           ",\"parityShards\":" + std::to_string(s.layout.parityShards) + ",\"warnings\":" + warnings + "}\n";
}

// What parse found on the command line. An empty output means that -o was not given, and threads
// stays 0 without -j, a value the user cannot ask for.
struct SetOptions {
    unsigned percent = kDefaultPercent;
    std::string output;
    bool restoreChanged = false;
    bool quiet = false;
    bool json = false;
    unsigned threads = 0;
    std::vector<std::string> files;
};

// Needs a non-empty args whose first element is the command; runSetCommand checks this before the
// call. Options and paths may be mixed in any order, and a repeated option overrides the earlier
// one. Whether the paths suit the command is left to the command functions.
SetOptions parse(const std::vector<std::string>& args) {
    SetOptions o;
    const bool protect = args[0] == "protect";
    bool onlyFiles = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--" every argument is a path, which is how a name beginning with a dash can be
        // given.
        if (onlyFiles || a.empty() || a[0] != '-') {
            o.files.push_back(a);
            continue;
        }
        if (a == "--") onlyFiles = true;
        else if (a == "--quiet") o.quiet = true;
        else if (a == "--json") o.json = true;
        else if (a == "--restore-changed" && args[0] == "repair") o.restoreChanged = true;
        else if ((a == "-r" || a == "-o") && protect) {
            if (i + 1 >= args.size()) throw SetUsageError{"option " + a + " needs a value"};
            // The next argument is taken as the value whatever it looks like, and the increment
            // keeps the loop from reading it again as an option or path.
            const std::string& v = args[++i];
            if (a == "-o") {
                o.output = v;
            } else {
                char* end = nullptr;
                const unsigned long p = std::strtoul(v.c_str(), &end, 10);
                // strtoul stops at the first character it cannot use, so "10%" fails on the
                // remaining "%". It accepts a minus sign and wraps the number round, so "-5"
                // becomes huge and fails the upper bound.
                if (v.empty() || *end != '\0' || p < 1 || p > 100)
                    throw SetUsageError{"bad value '" + v + "' for -r (1 .. 100)"};
                o.percent = static_cast<unsigned>(p);
            }
        } else if (a == "-j") {
            if (i + 1 >= args.size()) throw SetUsageError{"option -j needs a value"};
            const std::string& v = args[++i];
            char* end = nullptr;
            const unsigned long j = std::strtoul(v.c_str(), &end, 10);
            // The lower bound refuses "0", which would otherwise be the same as giving no -j.
            if (v.empty() || *end != '\0' || j < 1 || j > 1024)
                throw SetUsageError{"bad value '" + v + "' for -j (1 .. 1024)"};
            o.threads = static_cast<unsigned>(j);
        } else {
            throw SetUsageError{"unknown option " + a + " for " + args[0]};
        }
    }
    return o;
}

int protectCommand(const SetOptions& o, std::ostream& out, std::ostream& err) {
    if (o.output.empty()) throw SetUsageError{"protect needs -o SET.zrs"};
    if (o.files.empty()) throw SetUsageError{"protect needs at least one PATH"};
    if (o.output == "-") throw SetUsageError{"a recovery file cannot go to standard output"};
    SetProtectOptions options;
    options.percent = o.percent;
    options.threads = o.threads;
    // The environment can fix the identity of the set; an empty variable counts as unset. A value
    // that does not parse stops the command before protectSet runs, so a mistyped identity is not
    // silently replaced.
    if (const char* fixed = std::getenv("ZANRS_IDENTITY"); fixed != nullptr && *fixed != '\0') {
        options.identity = parseIdentity(fixed);
        if (!options.identity) throw IoError("ZANRS_IDENTITY must be 32 hexadecimal digits");
    }
    const SetProtectSummary s = protectSet(o.files, o.output, options);
    if (!o.quiet)
        for (const std::string& w : s.warnings) err << "zanrs: warning: " << w << "\n";
    if (o.json) out << jsonProtectSet(o.output, s);
    if (!o.quiet) {
        char overhead[32];
        // A set with no data bytes is shown as 0.0%, which avoids a division by zero. Otherwise
        // 110 recovery bytes for 1000 data bytes give 11.0%.
        std::snprintf(overhead, sizeof overhead, "%.1f%%",
                      s.dataBytes == 0 ? 0.0 : 100.0 * static_cast<double>(s.recoveryBytes) / static_cast<double>(s.dataBytes));
        err << "zanrs: " << o.output << ": " << s.files << (s.files == 1 ? " file" : " files") << " (" << s.dataBytes
            << " bytes) in " << s.directories << (s.directories == 1 ? " directory" : " directories")
            << " protected; recovery file of " << s.recoveryBytes << " bytes (" << overhead << " of the data), "
            << s.layout.stripes << " stripes of " << s.layout.dataShards << "+" << s.layout.parityShards << " blocks of "
            << s.layout.blockSize << " bytes\n";
    }
    return kExitOk;
}

// Serves both verify and repair, so that they share their report and exit status; write selects
// the engine call and the wording.
int checkCommand(const SetOptions& o, bool write, std::ostream& out, std::ostream& err, const std::string& command) {
    if (o.files.size() != 1) throw SetUsageError{command + " needs SET.zrs"};
    const std::string& name = o.files[0];
    const SetReport r = write ? repairSet(name, o.restoreChanged, o.threads) : verifySet(name, o.threads);
    // One status feeds the JSON object, the summary line and the return value.
    const int status = r.allGood() ? kExitOk : kExitDamaged;
    if (o.json) out << jsonSet(command, name, r, status, write, o.restoreChanged);
    if (!o.quiet) {
        std::uint64_t intact = 0;
        for (const FileReport& f : r.files) {
            // Intact files and directories are counted without a line of their own, while any
            // entry with an outcome is listed. Skipped entries are listed too and not counted as
            // intact: five entries with one skipped and one damaged give "5 entries, 3 intact".
            if ((f.state == FileState::intact || f.state == FileState::directory) && f.outcome == Outcome::none) {
                ++intact;
                continue;
            }
            err << "zanrs: " << name << ": " << f.entry.path << ": " << describe(f, write, o.restoreChanged) << "\n";
        }
        if (r.copiesDamaged > 0)
            err << "zanrs: " << name << ": " << r.copiesDamaged << " of " << kCopies
                << " manifest copies damaged or outvoted"
                << (r.manifestRebuilt ? "; the manifest was rebuilt from them by a byte-wise vote"
                                      : status == kExitOk ? "; the others sufficed" : "")
                << "\n";
        if (r.parityBlocksBad > 0)
            err << "zanrs: " << name << ": " << r.parityBlocksBad << " of " << r.layout.parityBlocks()
                << " parity blocks damaged\n";
        err << "zanrs: " << name << ": " << r.files.size() << " entries, " << intact << " intact; "
            << (status == kExitOk ? (write ? "every damaged or missing file repaired" : "every damaged or missing file repairable")
                                  : "SOME FILES ARE NOT REPAIRABLE")
            << "\n";
    }
    return status;
}

}  // namespace

bool looksLikeRecoveryFile(const std::string& path) {
    try {
        // An exception while opening or examining the path means no, so the caller needs no
        // handler for a file that cannot be read. regular() comes first so that looksLikeSet does
        // not run on a pipe or device.
        InputFile in(path);
        return in.regular() && looksLikeSet(in);
    } catch (const std::exception&) {
        return false;
    }
}

int runSetCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool /*progress*/) {
    const std::string command = args.empty() ? std::string() : args[0];
    bool json = false;
    // Looked up in the raw arguments, because a failure has to know about --json outside the scope
    // of the parsed options.
    for (const std::string& a : args) json = json || a == "--json";
    // Reports on err even under --quiet and returns the status it was given, so a handler can
    // report and return in one step.
    auto failure = [&](const std::string& message, int status) {
        err << "zanrs: " << message << "\n";
        if (json) out << "{\"command\":" << quoted(command) << ",\"mode\":\"set\",\"exitStatus\":" << status
                      << ",\"error\":" << quoted(message) << "}\n";
        return status;
    };
    try {
        // Has to precede parse, which reads args[0]: with no arguments command is empty and is
        // refused here.
        if (command != "protect" && command != "verify" && command != "repair")
            throw SetUsageError{"unknown command '" + command + "'"};
        const SetOptions o = parse(args);
        if (command == "protect") return protectCommand(o, out, err);
        return checkCommand(o, command == "repair", out, err, command);
    } catch (const SetUsageError& e) {
        err << "zanrs: " << e.what << "\n" << kSetUsage;
        return kExitFailure;
    } catch (const FormatError& e) {
        // A file that is not a usable recovery set gets its own exit status, so scripts can tell
        // it from an I/O error.
        return failure(e.what(), kExitNotProtected);
    } catch (const std::exception& e) {
        return failure(e.what(), kExitFailure);
    }
}

}  // namespace zanrs
