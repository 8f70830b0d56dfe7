// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "cli.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "bench.hpp"
#include "codeword_codec.hpp"
#include "engine.hpp"
#include "file_io.hpp"
#include "identity.hpp"
#include "progress.hpp"
#include "report.hpp"
#include "set_cli.hpp"

namespace zanrs {
namespace {

const char kUsage[] =
    "usage: zanrs encode [-n N] [-k K] [--poly P] [--fcr E] [--root-step S] [--basis B] [--depth D]\n"
    "                    [--memory MIB] [--force] [options] IN OUT\n"
    "       zanrs decode [options] IN OUT\n"
    "       zanrs verify [options] IN\n"
    "       zanrs bench [-n N] [-k K] [--poly P] [--fcr E] [--root-step S] [--basis B] [--size BYTES]\n"
    "\n"
    "  encode   protect IN: OUT holds the data, Reed-Solomon parity, a check per\n"
    "           512-byte unit and copies of the header, so decode needs no options\n"
    "  decode   repair a protected IN and write the original data to OUT\n"
    "  verify   check a protected IN and report what decode would repair\n"
    "  bench    measure the code's encoding and decoding speed in memory\n"
    "\n"
    "  IN or OUT may be - for standard input or output. OUT is written to a\n"
    "  temporary file beside it and renamed only when complete; an OUT that is\n"
    "  not a regular file is refused. A run ended by a signal (or a console\n"
    "  event) removes its temporary files and ends as the signal would; only\n"
    "  an end nothing can catch (SIGKILL, a crash of the machine) can leave\n"
    "  one (.NAME.zanrs-PID-N.tmp), which no later run takes for output.\n"
    "\n"
    "  Every protected file has a random identity, recorded in each header\n"
    "  copy and bound into every unit's check, so that copies and units of\n"
    "  another file or an older version are never taken for its own. Header\n"
    "  copies that disagree are outvoted, and the units decide a tie.\n"
    "  ZANRS_IDENTITY=<32 hex digits> fixes the identity encode gives (for\n"
    "  tests that need the same bytes from the same input).\n"
    "\n"
    "  -n N            codeword length, 2 .. 255 (default 255)\n"
    "  -k K            data symbols per codeword, 1 .. N-1 (default 223); each\n"
    "                  codeword repairs N-K lost symbols or (N-K)/2 wrong ones\n"
    "  --poly P        field polynomial of degree 8 (default 0x11D)\n"
    "  --fcr E         first root of the generator, alpha^E (default 0)\n"
    "  --first-root R  the first root as an element, or a^E (root step 1 only)\n"
    "  --root-step S   the generator's roots are alpha^(S*(E+i)), i = 0 .. N-K-1\n"
    "                  (default 1; S must share no factor with 255; alpha = x)\n"
    "  --basis B       symbols in the conventional basis or the dual one of\n"
    "                  polynomial 0x187 (conventional or dual; default conventional)\n"
    "  --depth D       data units of 508 bytes per group (default: as deep as\n"
    "                  256 MiB allows, about 557 MB of data for RS(255,223), so\n"
    "                  a file of up to 1.11 GB is one group); deeper groups\n"
    "                  spread a loss over more codewords\n"
    "  --memory MIB    bound on the memory encoding takes, in MiB (default 256);\n"
    "                  given, groups are as deep as it allows (at most 2 GiB of\n"
    "                  stream a group); decoding any file takes no more than\n"
    "                  256 MiB whatever was given\n"
    "  --force         accept a code with fewer than 2 parity symbols\n"
    "  -j N            threads (default: one per processor)\n"
    "  --quiet         no summary and no progress, only errors\n"
    "  --json          a JSON summary on standard output (standard error when\n"
    "                  OUT is -)\n"
    "  --size BYTES    data size for bench (default 8388608)\n"
    "\n"
    "exit status: 0 clean, or repaired byte for byte (every data unit checks,\n"
    "the data hash matches and the file's size is explained); 1 damage that\n"
    "could not be fully repaired, or a file that does not agree with itself\n"
    "(decode still writes OUT, with the bytes it names as read); 2 usage or\n"
    "I/O error; 3 not a protected file, or no usable header copy\n";

struct UsageError {
    std::string what;
};
// A command that is well formed but cannot be run as asked: one line, no
// usage text.
struct Refusal {
    std::string what;
};

bool parseNumber(const std::string& text, std::uint64_t& value) {
    if (text.empty()) return false;
    unsigned base = 10;
    std::size_t i = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        if (value > (UINT64_MAX - digit) / base) return false;
        value = value * base + digit;
    }
    return true;
}

std::uint64_t number(const std::string& option, const std::string& text, std::uint64_t max) {
    std::uint64_t v = 0;
    if (!parseNumber(text, v) || v > max) throw UsageError{"bad value '" + text + "' for " + option};
    return v;
}

struct Options {
    CodeSpec code;
    std::optional<std::string> firstRoot;
    int depth = 0;
    std::optional<std::uint64_t> memory;  // bytes
    unsigned threads = 0;
    bool force = false;
    bool quiet = false;
    bool json = false;
    std::uint64_t benchBytes = 8u << 20;
    std::vector<std::string> files;
};

enum OptionSet : unsigned { kCode = 1, kRun = 2, kSize = 4 };

Options parseOptions(const std::vector<std::string>& args, unsigned accepted) {
    Options o;
    bool onlyFiles = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        if (arg.size() > 2 && arg[1] == '-') {
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        const bool code = arg == "-n" || arg == "-k" || arg == "--poly" || arg == "--fcr" || arg == "--first-root" ||
                          arg == "--root-step" || arg == "--basis";
        const bool encodeOnly = arg == "--depth" || arg == "--memory" || arg == "--force";
        const bool run = arg == "-j" || arg == "--quiet" || arg == "--json";
        const bool known = (code && (accepted & kCode)) || (encodeOnly && (accepted & kCode) && (accepted & kRun)) ||
                           (run && (accepted & kRun)) || (arg == "--size" && (accepted & kSize));
        if (!known) throw UsageError{"unknown option " + arg + " for " + args[0]};
        if (arg == "--force") o.force = true;
        else if (arg == "--quiet") o.quiet = true;
        else if (arg == "--json") o.json = true;
        else {
            if (!hasValue) {
                if (i + 1 >= args.size()) throw UsageError{"option " + arg + " needs a value"};
                value = args[++i];
            }
            if (arg == "-n") o.code.n = static_cast<int>(number(arg, value, 255));
            else if (arg == "-k") o.code.k = static_cast<int>(number(arg, value, 255));
            else if (arg == "--poly") o.code.polynomial = static_cast<unsigned>(number(arg, value, 0xFFFF));
            else if (arg == "--fcr") o.code.firstRootExponent = static_cast<int>(number(arg, value, 254));
            else if (arg == "--first-root") o.firstRoot = value;
            else if (arg == "--root-step") o.code.rootStep = static_cast<int>(number(arg, value, 254));
            else if (arg == "--basis") {
                if (value == "conventional") o.code.basis = Basis::conventional;
                else if (value == "dual") o.code.basis = Basis::dual;
                else throw UsageError{"--basis takes conventional or dual, not " + value};
            }
            else if (arg == "--depth") o.depth = static_cast<int>(number(arg, value, kMaxDepth));
            else if (arg == "--memory") o.memory = number(arg, value, std::uint64_t{1} << 20) << 20;
            else if (arg == "-j") o.threads = static_cast<unsigned>(number(arg, value, 1024));
            else o.benchBytes = number(arg, value, std::uint64_t{1} << 40);
        }
    }
    return o;
}

// --first-root (an element, or a^E) as an exponent, once the field is known.
void resolveCode(Options& o, std::ostream& err) {
    std::string why = checkCode(o.code);
    if (!why.empty()) throw UsageError{why};
    if (o.firstRoot) {
        if (o.code.rootStep != 1) throw UsageError{"with a root step, give the first root as an exponent (--fcr)"};
        const std::string& r = *o.firstRoot;
        const zandi::Field field(o.code.polynomial);
        if (r.size() > 2 && (r[0] == 'a' || r[0] == 'A') && r[1] == '^') {
            o.code.firstRootExponent = static_cast<int>(number("--first-root", r.substr(2), UINT32_MAX) % 255);
        } else {
            const std::uint64_t element = number("--first-root", r, 255);
            if (element == 0) throw UsageError{"the first root must be a nonzero element"};
            o.code.firstRootExponent = field.log(static_cast<std::uint32_t>(element));
        }
    }
    const int parity = o.code.parity();
    if (parity < 2 && !o.force)
        throw UsageError{"a code with " + std::to_string(parity) +
                         " parity symbol repairs nothing that it can also detect; use --force to accept it"};
    if (parity < 8 && !o.quiet)
        err << "zanrs: warning: with " << parity << " parity symbols per codeword, damage beyond "
            << parity << " lost symbols per codeword is detected but not repaired\n";
    if (o.depth != 0) {
        why = checkDepth(o.code, o.depth);
        if (!why.empty()) throw UsageError{why};
    }
}

// The depth that --memory gives, or checks: an input whose length is known
// (a regular file) is streamed, so only its parity and a batch of data
// shards are held; otherwise groups are encoded whole.
void resolveMemory(Options& o, bool lengthKnown) {
    if (!o.memory) return;
    const bool streamed = lengthKnown && streamsGroups(o.code);
    const int deepest = depthForMemory(o.code, *o.memory, streamed);
    if (deepest == 0) throw UsageError{"--memory " + std::to_string(*o.memory >> 20) + " holds no group"};
    if (o.depth == 0) o.depth = deepest;
    if (o.depth > deepest)
        throw UsageError{"groups of " + std::to_string(o.depth) + " data units need more than --memory " +
                         std::to_string(*o.memory >> 20)};
}

std::string displayName(const std::string& file) { return file == "-" ? "standard input" : file; }

int encodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress) {
    Options o = parseOptions(args, kCode | kRun);
    if (o.files.size() != 2) throw UsageError{"encode needs IN and OUT"};
    resolveCode(o, err);
    const std::string& inName = o.files[0];
    const std::string& outName = o.files[1];
    if (sameFile(inName, outName)) throw Refusal{"IN and OUT must be different files"};
    ProtectOptions options;
    if (const char* fixed = std::getenv("ZANRS_IDENTITY"); fixed != nullptr && *fixed != '\0') {
        options.identity = parseIdentity(fixed);
        if (!options.identity) throw Refusal{"ZANRS_IDENTITY must be 32 hexadecimal digits"};
    }
    InputFile in(inName);
    resolveMemory(o, in.regular());
    OutputFile output(outName);
    options.code = o.code;
    options.depth = o.depth;
    options.memory = o.memory.value_or(0);
    options.threads = o.threads;
    ProtectSummary summary;
    {
        ProgressLine line(err, progress && !o.quiet, "zanrs: encoding " + displayName(inName));
        summary = protect(in, in.regular() ? std::optional<std::uint64_t>(in.size()) : std::nullopt, output, options,
                          [&](std::uint64_t done, std::uint64_t total) { line.update(done, total); });
    }
    output.commit();
    if (o.json) (outName == "-" ? err : out) << jsonProtect(displayName(inName), summary);
    if (!o.quiet) {
        char overhead[32];
        std::snprintf(overhead, sizeof overhead, "%.1f%%",
                      summary.dataLength == 0
                          ? 0.0
                          : 100.0 * (static_cast<double>(summary.fileSize) / static_cast<double>(summary.dataLength) - 1));
        err << "zanrs: " << displayName(inName) << ": " << summary.dataLength << " bytes protected into "
            << (outName == "-" ? std::string("standard output") : outName) << " (" << summary.fileSize << " bytes, "
            << overhead << " more) with " << describeCode(summary.code, summary.depth) << "\n";
    }
    return kExitOk;
}

int repairCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress,
                  bool write) {
    const Options o = parseOptions(args, kRun);
    const char* command = write ? "decode" : "verify";
    if (o.files.size() != (write ? 2u : 1u)) throw UsageError{write ? "decode needs IN and OUT" : "verify needs IN"};
    const std::string& inName = o.files[0];
    const std::string name = displayName(inName);
    if (write && sameFile(inName, o.files[1])) throw Refusal{"IN and OUT must be different files"};
    std::optional<SpooledInput> spool;
    std::optional<InputFile> direct;
    if (inName == "-") spool.emplace();
    else direct.emplace(inName);
    InputFile& in = spool ? spool->file() : *direct;
    if (!in.regular()) throw IoError(name + ": not a regular file");
    std::unique_ptr<OutputFile> output;
    if (write) output = std::make_unique<OutputFile>(o.files[1]);
    RepairOptions options;
    options.threads = o.threads;
    RepairReport report;
    try {
        ProgressLine line(err, progress && !o.quiet, std::string("zanrs: ") + (write ? "decoding " : "verifying ") + name);
        report = repair(in, output.get(), options, [&](std::uint64_t done, std::uint64_t total) { line.update(done, total); });
    } catch (const FormatError& e) {
        throw FormatError(name + ": " + e.what());
    }
    if (output) output->commit();
    const int status = report.intact() ? kExitOk : kExitDamaged;
    if (o.json) (write && o.files[1] == "-" ? err : out) << jsonRepair(command, name, report, status);
    if (!o.quiet) {
        err << "zanrs: " << name << ": " << describeCode(report.code, report.depth) << ", " << report.dataLength
            << " bytes of data"
            << (report.legacyFormat ? " (format version 1)" : report.formatVersion < kFormatVersion ? " (format version 2)" : "")
            << "\n";
        for (const std::string& note : report.notes) err << "zanrs: " << name << ": " << note << "\n";
        if (report.damageFound())
            err << "zanrs: " << name << ": " << report.unitsDamaged << (report.unitsDamaged == 1 ? " unit" : " units")
                << " of 512 bytes damaged; "
                << report.symbolsCorrected << " symbols " << (write ? "corrected" : "to correct") << " in "
                << report.codewordsDecoded << " codewords decoded\n";
        if (!report.unrepaired.empty())
            err << "zanrs: " << name << ": NOT REPAIRED: " << report.unrepairedBytes << " bytes of the original at "
                << describeRanges(report) << (write ? " (written as read)" : "") << "\n";
        if (report.intact())
            err << "zanrs: " << name << ": "
                << (report.damageFound() ? (write ? "repaired: the output is the original, byte for byte"
                                                  : "damaged, and repairable: decode restores the original")
                                         : "clean")
                << "\n";
        else
            err << "zanrs: " << name << ": the " << (write ? "output is" : "data would be") << " NOT the original\n";
    }
    return status;
}

int benchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o = parseOptions(args, kCode | kSize);
    if (!o.files.empty()) throw UsageError{"bench takes no files"};
    if (o.benchBytes == 0) throw UsageError{"--size must be at least 1"};
    o.force = true;
    o.quiet = true;
    resolveCode(o, err);
    bench(o.code, o.benchBytes, out);
    return kExitOk;
}

bool wantsJson(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--json") return true;
    return false;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress) {
    const std::string command = args.empty() ? std::string() : args[0];
    auto failure = [&](const std::string& message, int status) {
        err << "zanrs: " << message << "\n";
        const bool dataOnStandardOutput = (command == "encode" || command == "decode") && args.back() == "-";
        if (wantsJson(args)) (dataOnStandardOutput ? err : out) << jsonFailure(command, message, status);
        return status;
    };
    try {
        if (args.empty()) throw UsageError{"no command given"};
        if (command == "--help" || command == "-h" || command == "help") {
            out << kUsage << "\n" << kSetUsage;
            return kExitOk;
        }
        if (command == "--version") {
            out << "zanrs 2 (format " << kFormatVersion << ", reads 1 and 2), library "
                << zandiGetLibVersion()->versionText << "\n";
            return kExitOk;
        }
        if (command == "encode") return encodeCommand(args, out, err, progress);
        if (command == "decode") return repairCommand(args, out, err, progress, true);
        if (command == "protect" || command == "repair") return runSetCommand(args, out, err, progress);
        if (command == "verify") {
            // A recovery file is told from a protected file by its content.
            for (std::size_t i = 1; i < args.size(); ++i)
                if (args[i] != "-" && !args[i].empty() && args[i][0] != '-' && looksLikeRecoveryFile(args[i]))
                    return runSetCommand(args, out, err, progress);
            return repairCommand(args, out, err, progress, false);
        }
        if (command == "bench") return benchCommand(args, out, err);
        throw UsageError{"unknown command '" + command + "'"};
    } catch (const UsageError& e) {
        err << "zanrs: " << e.what << "\n" << kUsage;
        return kExitFailure;
    } catch (const Refusal& e) {
        return failure(e.what, kExitFailure);
    } catch (const FormatError& e) {
        return failure(e.what(), kExitNotProtected);
    } catch (const IoError& e) {
        return failure(e.what(), kExitFailure);
    } catch (const std::invalid_argument& e) {
        return failure(e.what(), kExitFailure);
    } catch (const std::exception& e) {
        return failure(e.what(), kExitFailure);
    }
}

}  // namespace zanrs
