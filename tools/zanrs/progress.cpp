// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "progress.hpp"

#include <cstdio>
#include <ostream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zanrs {

bool standardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

ProgressLine::ProgressLine(std::ostream& err, bool enabled, std::string label)
    : err_(err), enabled_(enabled), label_(std::move(label)), start_(Clock::now()), last_(start_) {}

void ProgressLine::update(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    if (shown_ && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char line[200];
    if (total == 0 || done > total) {
        std::snprintf(line, sizeof line, "\r%s: %llu MiB, %.0f MB/s   ", label_.c_str(),
                      static_cast<unsigned long long>(done >> 20), rate / 1e6);
    } else {
        const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
        const unsigned long long secondsLeft = static_cast<unsigned long long>(left + 0.5);
        std::snprintf(line, sizeof line, "\r%s: %3u%% of %llu MiB, %.0f MB/s, %llu:%02llu left   ", label_.c_str(),
                      static_cast<unsigned>(done * 100 / total), static_cast<unsigned long long>(total >> 20),
                      rate / 1e6, secondsLeft / 60, secondsLeft % 60);
    }
    err_ << line << std::flush;
}

void ProgressLine::finish() {
    if (!shown_) return;
    err_ << "\r" << std::string(label_.size() + 60, ' ') << "\r" << std::flush;
    shown_ = false;
}

}  // namespace zanrs
