// SPDX-License-Identifier: Apache-2.0 OR MIT
// The set commands' work: protect a set of files into a recovery file, and
// check or repair the originals from it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine.hpp"
#include "set_format.hpp"
#include "set_reader.hpp"
#include "tree.hpp"

namespace zanrs::sets {

constexpr unsigned kDefaultPercent = 10;

struct SetProtectOptions {
    unsigned percent = kDefaultPercent;
    std::optional<Identity> identity;
    unsigned threads = 0;  // 0: one per processor
    // The first recovery files' BLAKE2b-256 is still written for tests.
    FileHashKind fileHash = FileHashKind::xxh3Leaves;
};

struct SetProtectSummary {
    Identity identity{};
    Layout layout;
    std::uint64_t files = 0;
    std::uint64_t directories = 0;
    std::uint64_t skipped = 0;
    std::uint64_t dataBytes = 0;
    std::uint64_t recoveryBytes = 0;
    std::vector<std::string> warnings;  // one per skipped entry
};

// Protects the files and trees named by `paths` (each inside the directory
// of `output`, which is the tree's root) into the recovery file `output`.
// Throws IoError for a path outside the tree or a file that changes while
// it is read.
SetProtectSummary protectSet(const std::vector<std::string>& paths, const std::string& output,
                             const SetProtectOptions& options);

enum class FileState { intact, damaged, missing, changed, unsafe, skipped, directory };
enum class Outcome { none, repaired, recreated, restored, notRepaired };

struct FileReport {
    Entry entry;
    FileState state = FileState::intact;
    std::uint64_t badBlocks = 0;
    bool repairable = true;     // every bad block lies in a stripe that can be rebuilt
    Outcome outcome = Outcome::none;
    std::string keptAs;         // where a restored changed file's newer version was kept
    std::string note;
};

struct SetReport {
    Identity identity{};
    Layout layout;
    int copiesFound = 0;
    int copiesDamaged = 0;
    bool manifestRebuilt = false;  // no copy was whole: rebuilt by a vote of the damaged ones
    std::uint64_t parityBlocksBad = 0;
    std::uint64_t dataBlocksBad = 0;
    std::uint64_t stripesUnrepairable = 0;
    std::vector<FileReport> files;
    // Every damaged or missing file intact again (repair) or repairable
    // (verify); changed files do not count.
    bool allGood() const;
};

// Checks every original against the record (reading each in full). A
// file's lost blocks are looked for at every byte offset of what is at its
// path now; stripes with more lost blocks than parity are corrected column
// by column (scattered byte errors) to tell whether they can be repaired.
// threads: 0 one per processor.
SetReport verifySet(const std::string& recoveryFile, unsigned threads = 0);
// Verifies, then repairs what can be repaired: damaged files in place,
// missing ones recreated; changed ones only with restoreChanged, the newer
// file kept as NAME.N.
SetReport repairSet(const std::string& recoveryFile, bool restoreChanged, unsigned threads = 0);

// The directory a recovery file's tree is rooted at.
std::string treeRoot(const std::string& recoveryFile);

}  // namespace zanrs::sets
