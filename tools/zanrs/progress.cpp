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
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
    char line[128];
    std::snprintf(line, sizeof line, "\r%s: %3u%% (%llu of %llu MiB)", label_.c_str(), percent,
                  static_cast<unsigned long long>(done >> 20), static_cast<unsigned long long>(total >> 20));
    err_ << line << std::flush;
}

void ProgressLine::finish() {
    if (!shown_) return;
    err_ << "\r" << std::string(label_.size() + 40, ' ') << "\r" << std::flush;
    shown_ = false;
}

}  // namespace zanrs
