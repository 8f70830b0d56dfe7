// The zanrs command line: parses the arguments, runs a command and returns
// the exit status (0 clean or repaired, 1 uncorrectable data found, 2 usage
// or I/O error).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zanrs {

constexpr int kExitOk = 0;
constexpr int kExitUncorrectable = 1;
constexpr int kExitFailure = 2;

// args excludes the program name. Reports go to `out`, messages to `err`;
// progress lines go to `err` only when `progress` is set.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress);

}  // namespace zanrs
