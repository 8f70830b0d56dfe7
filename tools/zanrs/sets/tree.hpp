// SPDX-License-Identifier: Apache-2.0 OR MIT
// The protected tree as the set commands see it: every path is relative to
// the tree's directory and is walked one component at a time without
// following a symbolic link anywhere (openat with O_NOFOLLOW on POSIX), so
// nothing read or written can lie outside the tree, whatever was planted
// in it. On Windows, where no such calls exist, each component is checked
// for a link (a reparse point) just before the file is opened or renamed.
//
// A file is replaced only through a temporary file in its own directory
// (removed on any catchable signal) and a rename, so a reader sees either
// the old file or the whole new one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zanrs::sets {

struct TreeStat {
    enum Type { missing, file, directory, other, unsafe } type = missing;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;
    std::int64_t mtimeSeconds = 0;
    std::uint32_t mtimeNanoseconds = 0;
};

// A regular file of the tree, open for reading.
class TreeFile {
public:
    virtual ~TreeFile() = default;
    // Up to `size` bytes at `offset`; fewer only at the end.
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) = 0;
};

// A new version of a file being written; removed unless commit() succeeds.
class Replacement {
public:
    virtual ~Replacement() = default;
    virtual void write(const std::uint8_t* data, std::size_t size) = 0;
    // Gives the file its mode and modification time, flushes it and renames
    // it over the path. With keepOld, a file already at the path is first
    // kept as PATH.N (the lowest free N from 1), and its new name returned.
    virtual std::string commit(std::uint32_t mode, std::int64_t seconds, std::uint32_t nanoseconds,
                               bool keepOld) = 0;
};

class Tree {
public:
    // The directory's own name may go through links: the caller chose it.
    explicit Tree(const std::string& directory);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // What is at the path, without following links; `unsafe` when a
    // directory on the way is a link or not a directory.
    TreeStat examine(const std::string& path) const;
    // Nothing unless the path is a regular file reached without links.
    std::unique_ptr<TreeFile> openRead(const std::string& path) const;
    // Creates the directories on the way that are missing (the last one
    // with `mode` when makeDirectory is asked for the path itself). Throws
    // IoError when a component is a link or not a directory.
    void makeDirectory(const std::string& path, std::uint32_t mode) const;
    std::unique_ptr<Replacement> replace(const std::string& path) const;

    const std::string& name() const { return name_; }

private:
    struct Impl;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

// The components of a recorded path ('/' between them).
std::vector<std::string> splitPath(const std::string& path);

}  // namespace zanrs::sets
