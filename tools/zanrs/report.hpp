// SPDX-License-Identifier: Apache-2.0 OR MIT
// What the command line tells people and scripts: the summary lines of a
// repair or verify, and the --json objects.
#pragma once

#include <string>

#include "engine.hpp"

namespace zanrs {

std::string describeCode(const CodeSpec& code, int depth);
// "0-4095, 8192-12287 and 3 more ranges"
std::string describeRanges(const RepairReport& report, std::size_t shown = 8);

std::string jsonRepair(const std::string& command, const std::string& file, const RepairReport& r, int exitStatus);
std::string jsonProtect(const std::string& file, const ProtectSummary& s);
std::string jsonFailure(const std::string& command, const std::string& message, int exitStatus);

std::string hexDigest(const Digest& d);

}  // namespace zanrs
