// SPDX-License-Identifier: Apache-2.0 OR MIT
// The zanrs command line: parses the arguments, runs a command and returns
// the exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zanrs {

constexpr int kExitOk = 0;            // clean, or repaired byte for byte
constexpr int kExitDamaged = 1;       // damage that could not be fully repaired
constexpr int kExitFailure = 2;       // usage or I/O error
constexpr int kExitNotProtected = 3;  // not a protected file, or no usable header copy

// args excludes the program name. Reports for scripts (--help, --json) go
// to `out` (data may go to standard output instead, when OUT is -);
// messages and progress to `err`, progress only when `progress` is set.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress);

}  // namespace zanrs
