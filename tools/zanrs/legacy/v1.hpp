// SPDX-License-Identifier: Apache-2.0 OR MIT
// Protecting a stream (header, then interleaved codewords) and repairing or
// verifying one, in memory bounded by one group of codewords.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "v1_format.hpp"

namespace zanrs::legacy {

// Called after each group with the bytes done and the bytes in all.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Why a run stopped: an I/O error, a bad header or unusable parameters.
struct Failure {
    bool inOutput = false;   // concerns the output file, else the input
    bool hasOffset = false;  // offset means something
    std::uint64_t offset = 0;
    std::string what;
};

// Something found while repairing, at an offset of the input.
struct Notice {
    std::uint64_t offset;
    std::string text;
};

struct RepairReport {
    Header header;
    std::uint64_t blocks = 0;
    std::uint64_t blocksCorrected = 0;
    std::uint64_t symbolsCorrected = 0;
    std::uint64_t blocksUncorrectable = 0;
    std::vector<Notice> notices;  // at most kMaxNotices of them
    std::uint64_t noticesDropped = 0;
};

constexpr std::size_t kMaxNotices = 20;

// Empty when a file can be protected with these parameters, else why not
// (ranges, then whether the field and code can be built).
std::string checkCode(const Parameters& code);

// Writes the protected form of the `length` bytes that `in` holds to `out`.
bool protect(std::istream& in, std::uint64_t length, std::ostream& out, const Parameters& code,
             Failure& failure, const Progress& progress = {});

// Reads a protected file from `in`, corrects what it can and writes the
// original data to `out` (nothing is written when `out` is null: verify).
// Uncorrectable blocks are written as read. Returns false on a failure
// (unreadable or untrustworthy header, I/O error); damaged data is not a
// failure but shows in the report.
bool repair(std::istream& in, std::ostream* out, RepairReport& report, Failure& failure,
            const Progress& progress = {});

}  // namespace zanrs::legacy
