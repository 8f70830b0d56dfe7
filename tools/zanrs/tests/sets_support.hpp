// SPDX-License-Identifier: Apache-2.0 OR MIT
// Helpers of the set-mode tests: a scratch directory, files with chosen
// bytes and times, and damage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sets_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes randomBytes(std::size_t size, unsigned seed);
Bytes readFile(const fs::path& p);
void writeFile(const fs::path& p, const Bytes& data);
// Changes a file's bytes in memory and writes them back, keeping its time.
void edit(const fs::path& p, const std::function<void(Bytes&)>& change);
// Copies a tree (files, folders, modification times).
void copyTree(const fs::path& from, const fs::path& to);
// Overwrites `size` bytes at `offset` with zeros, keeping the file's time.
void zeroRange(const fs::path& p, std::uint64_t offset, std::uint64_t size);
// Flips one byte at each offset, keeping the file's time.
void flipBytes(const fs::path& p, const std::vector<std::uint64_t>& offsets);

// A fresh directory under the system's temporary directory, removed after.
class Scratch {
public:
    Scratch();
    ~Scratch();
    const fs::path& dir() const { return dir_; }
    std::string at(const std::string& relative) const { return (dir_ / relative).string(); }

private:
    fs::path dir_;
};

// Every regular file under `root` (relative path -> bytes).
std::vector<std::pair<std::string, Bytes>> snapshot(const fs::path& root);

}  // namespace sets_test
