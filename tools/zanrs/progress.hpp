// SPDX-License-Identifier: Apache-2.0 OR MIT
// Progress on standard error: shown only when it is a terminal and only once
// the work has taken more than a second, so pipes, logs and short runs stay
// clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace zanrs {

// True when standard error is a terminal.
bool standardErrorIsTerminal();

class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool enabled, std::string label);
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(std::uint64_t done, std::uint64_t total);
    // Clears the line if one was shown.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
    std::string label_;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace zanrs
