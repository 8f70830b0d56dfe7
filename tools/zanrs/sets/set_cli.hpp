// SPDX-License-Identifier: Apache-2.0 OR MIT
// The set commands of the zanrs command line: protect, and verify and
// repair of a recovery file.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zanrs {

// The usage lines and option text of the set commands, for --help.
extern const char kSetUsage[];

// True when the file is a recovery file (by its content, even damaged at
// the front), so verify and repair go to the set commands.
bool looksLikeRecoveryFile(const std::string& path);

// Runs "protect", "verify" or "repair" (args[0]) on a recovery file and
// returns the exit status: 0 every file intact or repaired (verify: or
// repairable), 1 some damaged or missing file not repairable, 2 usage or
// I/O error, 3 not a recovery file or no usable manifest copy.
int runSetCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progress);

}  // namespace zanrs
