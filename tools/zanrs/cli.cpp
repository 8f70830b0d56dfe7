#include "cli.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "bench.hpp"
#include "codec.hpp"
#include "progress.hpp"
#include "zandi.hpp"

namespace zanrs {
namespace {

const char kUsage[] =
    "usage: zanrs encode [-n N] [-k K] [--poly P] [--first-root R] [--interleave D] IN OUT\n"
    "       zanrs decode IN OUT\n"
    "       zanrs verify IN\n"
    "       zanrs bench [-n N] [-k K] [--poly P] [--first-root R] [--size BYTES]\n"
    "\n"
    "  encode   protect IN with a Reed-Solomon code; OUT starts with a header that\n"
    "           describes the code, so decode and verify need no options\n"
    "  decode   repair a protected IN and write the original data to OUT\n"
    "  verify   check a protected IN and report what decode would repair\n"
    "  bench    measure encoding and decoding speed in memory\n"
    "\n"
    "  -n N             codeword length, 2 .. 255 (default 255)\n"
    "  -k K             data bytes per codeword, 1 .. N-1 (default 223);\n"
    "                   each codeword corrects (N-K)/2 damaged bytes\n"
    "  --poly P         field polynomial of degree 8 (default 0x11D)\n"
    "  --first-root R   first root of the generator: an element, or a^E for\n"
    "                   alpha to the power E (default 1)\n"
    "  --interleave D   codewords interleaved per group, 1 .. 4096 (default 16);\n"
    "                   a burst of up to D*(N-K)/2 bytes per group is repaired\n"
    "  --size BYTES     data size for bench (default 8388608)\n"
    "\n"
    "exit status: 0 clean or repaired, 1 uncorrectable data found, 2 usage or I/O error\n";

struct UsageError {
    std::string what;
};

bool parseNumber(const std::string& text, std::uint64_t& value) {
    if (text.empty()) return false;
    int base = 10;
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
        if (value > (UINT64_MAX - digit) / static_cast<unsigned>(base)) return false;
        value = value * static_cast<unsigned>(base) + digit;
    }
    return true;
}

std::uint64_t number(const std::string& option, const std::string& text, std::uint64_t max) {
    std::uint64_t v = 0;
    if (!parseNumber(text, v) || v > max) throw UsageError{"bad value '" + text + "' for " + option};
    return v;
}

struct Options {
    Parameters code;
    std::string firstRoot = "1";
    std::uint64_t benchBytes = 8u << 20;
    std::vector<std::string> files;
};

// Options that the command accepts: "code" (-n -k --poly --first-root),
// "interleave", "size".
Options parseOptions(const std::vector<std::string>& args, bool code, bool interleave, bool size) {
    Options o;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
            continue;
        }
        const bool known = (code && (arg == "-n" || arg == "-k" || arg == "--poly" || arg == "--first-root")) ||
                           (interleave && arg == "--interleave") || (size && arg == "--size");
        if (!known) throw UsageError{"unknown option " + arg + " for " + args[0]};
        if (!hasValue) {
            if (i + 1 >= args.size()) throw UsageError{"option " + arg + " needs a value"};
            value = args[++i];
        }
        if (arg == "-n") o.code.n = static_cast<int>(number(arg, value, 255));
        else if (arg == "-k") o.code.k = static_cast<int>(number(arg, value, 255));
        else if (arg == "--poly") o.code.polynomial = static_cast<unsigned>(number(arg, value, 0xFFFF));
        else if (arg == "--first-root") o.firstRoot = value;
        else if (arg == "--interleave") o.code.interleave = static_cast<int>(number(arg, value, 65535));
        else o.benchBytes = number(arg, value, std::uint64_t{1} << 32);
    }
    return o;
}

// Turns --first-root (an element, or a^E) into the element, once the field
// polynomial is known.
void resolveCode(Options& o) {
    const std::string problem = checkParameters(Parameters{o.code.polynomial, o.code.n, o.code.k, 1, o.code.interleave});
    if (!problem.empty()) throw UsageError{problem};
    const std::string& r = o.firstRoot;
    if (r.size() > 2 && (r[0] == 'a' || r[0] == 'A') && r[1] == '^') {
        const std::uint64_t e = number("--first-root", r.substr(2), UINT32_MAX);
        std::error_code ec;
        const zandi::Field field = zandi::Field::create(o.code.polynomial, ec);
        if (ec) throw UsageError{checkCode(o.code)};
        o.code.firstRoot = field.exp(static_cast<std::uint32_t>(e % (field.order() - 1)));
    } else {
        o.code.firstRoot = static_cast<unsigned>(number("--first-root", r, 255));
    }
    const std::string why = checkCode(o.code);
    if (!why.empty()) throw UsageError{why};
}

void say(std::ostream& err, const std::string& file, const Failure& f) {
    err << "zanrs: " << file << ": ";
    if (f.hasOffset) err << "offset " << f.offset << ": ";
    err << f.what << "\n";
}

bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec);
}

std::string codeName(const Parameters& p) {
    char text[96];
    std::snprintf(text, sizeof text, "RS(%d,%d) over 0x%X, first root %u, interleave %d", p.n, p.k, p.polynomial,
                  p.firstRoot, p.interleave);
    return text;
}

int encodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress) {
    Options o = parseOptions(args, true, true, false);
    if (o.files.size() != 2) throw UsageError{"encode needs IN and OUT"};
    resolveCode(o);
    const std::string& inName = o.files[0];
    const std::string& outName = o.files[1];
    if (sameFile(inName, outName)) throw UsageError{"IN and OUT must be different files"};
    std::ifstream in(inName, std::ios::binary);
    if (!in) {
        err << "zanrs: " << inName << ": cannot open for reading\n";
        return kExitFailure;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 0 || !in) {
        err << "zanrs: " << inName << ": cannot determine its size (not a regular file?)\n";
        return kExitFailure;
    }
    std::ofstream output(outName, std::ios::binary | std::ios::trunc);
    if (!output) {
        err << "zanrs: " << outName << ": cannot open for writing\n";
        return kExitFailure;
    }
    Failure failure;
    bool ok;
    {
        ProgressLine line(err, progress, "zanrs: encoding " + inName);
        ok = protect(in, static_cast<std::uint64_t>(end), output, o.code, failure,
                     [&](std::uint64_t done, std::uint64_t total) { line.update(done, total); });
    }
    output.close();
    if (ok && !output) {
        failure = Failure{true, false, 0, "write failed"};
        ok = false;
    }
    if (!ok) {
        say(err, failure.inOutput ? outName : inName, failure);
        std::remove(outName.c_str());
        return kExitFailure;
    }
    out << "zanrs: " << inName << ": " << end << " bytes protected into " << outName << " with " << codeName(o.code)
        << "\n";
    return kExitOk;
}

// decode (out != nullptr) and verify.
int repairCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress,
                  bool write) {
    const Options o = parseOptions(args, false, false, false);
    if (o.files.size() != (write ? 2u : 1u)) throw UsageError{write ? "decode needs IN and OUT" : "verify needs IN"};
    const std::string& inName = o.files[0];
    if (write && sameFile(inName, o.files[1])) throw UsageError{"IN and OUT must be different files"};
    std::ifstream in(inName, std::ios::binary);
    if (!in) {
        err << "zanrs: " << inName << ": cannot open for reading\n";
        return kExitFailure;
    }
    // The header is checked before OUT is created, so that a file that is
    // not protected, or whose header is damaged, leaves OUT alone.
    {
        HeaderBytes head{};
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        Header header;
        std::string why;
        std::uint64_t offset = 0;
        if (in.bad() || !readHeader(head.data(), static_cast<std::size_t>(in.gcount()), header, why, offset)) {
            say(err, inName, Failure{false, true, offset, in.bad() ? "read failed" : why});
            return kExitFailure;
        }
        in.clear();
        in.seekg(0, std::ios::beg);
    }
    std::ofstream output;
    if (write) {
        output.open(o.files[1], std::ios::binary | std::ios::trunc);
        if (!output) {
            err << "zanrs: " << o.files[1] << ": cannot open for writing\n";
            return kExitFailure;
        }
    }
    RepairReport report;
    Failure failure;
    bool ok;
    {
        ProgressLine line(err, progress, std::string(write ? "zanrs: decoding " : "zanrs: verifying ") + inName);
        ok = repair(in, write ? &output : nullptr, report, failure,
                    [&](std::uint64_t done, std::uint64_t total) { line.update(done, total); });
    }
    if (write) output.close();
    if (ok && write && !output) {
        failure = Failure{true, false, 0, "write failed"};
        ok = false;
    }
    if (!ok) {
        say(err, failure.inOutput ? o.files[1] : inName, failure);
        if (write) std::remove(o.files[1].c_str());
        return kExitFailure;
    }
    for (const Notice& notice : report.notices)
        err << "zanrs: " << inName << ": offset " << notice.offset << ": " << notice.text << "\n";
    if (report.noticesDropped > 0) err << "zanrs: " << inName << ": " << report.noticesDropped << " more not listed\n";
    out << "zanrs: " << inName << ": " << codeName(report.header.code) << ", " << report.header.dataLength
        << " bytes of data\n";
    out << "zanrs: " << inName << ": " << report.blocks << " blocks, " << report.symbolsCorrected << " symbols "
        << (write ? "corrected" : "to correct") << " in " << report.blocksCorrected << " blocks, "
        << report.blocksUncorrectable << " blocks uncorrectable\n";
    return report.blocksUncorrectable > 0 ? kExitUncorrectable : kExitOk;
}

int benchCommand(const std::vector<std::string>& args, std::ostream& out) {
    Options o = parseOptions(args, true, false, true);
    if (!o.files.empty()) throw UsageError{"bench takes no files"};
    if (o.benchBytes == 0) throw UsageError{"--size must be at least 1"};
    resolveCode(o);
    bench(o.code, o.benchBytes, out);
    return kExitOk;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress) {
    try {
        if (args.empty()) throw UsageError{"no command given"};
        const std::string& command = args[0];
        if (command == "--help" || command == "-h" || command == "help") {
            out << kUsage;
            return kExitOk;
        }
        if (command == "--version") {
            out << "zanrs 1 (format " << kFormatVersion << "), library " << zandiGetLibVersion()->versionText << "\n";
            return kExitOk;
        }
        if (command == "encode") return encodeCommand(args, out, err, progress);
        if (command == "decode") return repairCommand(args, out, err, progress, true);
        if (command == "verify") return repairCommand(args, out, err, progress, false);
        if (command == "bench") return benchCommand(args, out);
        throw UsageError{"unknown command '" + command + "'"};
    } catch (const UsageError& e) {
        err << "zanrs: " << e.what << "\n" << kUsage;
        return kExitFailure;
    } catch (const std::exception& e) {
        err << "zanrs: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace zanrs
