// SPDX-License-Identifier: Apache-2.0 OR MIT
// Files for the engine: an input file (or standard input) and an output
// that is written to a temporary file beside its destination and renamed
// over it only when complete (or standard output). Offsets are 64-bit on
// every target. Errors throw IoError with the file's name and the operating
// system's reason.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

#include "engine.hpp"

namespace zanrs {

class InputFile final : public Source, public RandomSource {
public:
    // "-" is standard input.
    explicit InputFile(const std::string& name);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& name() const { return name_; }
    int descriptor() const { return fd_; }
    // Regular files have a size and can be read at any offset.
    bool regular() const { return regular_; }
    std::uint64_t size() override { return size_; }
    std::size_t read(std::uint8_t* data, std::size_t size) override;
    std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;
    bool concurrentReads() const override { return true; }

private:
    std::string name_;
    int fd_ = -1;
    bool ownFd_ = false;
    bool regular_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
    std::mutex seekMutex_;  // where reads at an offset need a seek first
};

class OutputFile final : public Sink {
public:
    // "-" is standard output. Refuses a destination that exists and is not a
    // regular file.
    explicit OutputFile(const std::string& name);
    // Removes the temporary file unless commit() succeeded.
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const std::uint8_t* data, std::size_t size) override;
    bool canRewrite() const override { return !toStandardOutput_; }
    void rewriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
    // Positional writes from any thread (not to standard output, nor on
    // Windows, whose C runtime has no positional write).
    bool parallelWrites() const override;
    void writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
    // One positional gathered write per batch of pieces (as many as the
    // system takes in one call).
    void writeGatherAt(std::uint64_t offset, const std::uint8_t* data, std::size_t stride, std::size_t piece,
                       std::uint64_t size) override;
    // Gives the file its space at once, so the blocks are not found one
    // write at a time; where the file system cannot, nothing happens.
    void preallocate(std::uint64_t size) override;
    void truncate(std::uint64_t size) override;
    // Flushes to the device and renames the temporary file over the
    // destination.
    void commit();
    const std::string& temporaryName() const { return temporary_; }

private:
    std::string name_;
    std::string temporary_;
    int slot_ = -1;
    int fd_ = -1;
    bool toStandardOutput_ = false;
    bool committed_ = false;
    // Bytes written since the device was last asked to start writing them
    // back (see wrote()).
    std::atomic<std::uint64_t> unflushed_{0};
    void wrote(std::uint64_t bytes);
};

// The same file (or both standard streams' "-" never counts).
bool sameFile(const std::string& a, const std::string& b);

// Copies standard input to a temporary file, for commands that need to read
// at any offset; removes it when destroyed.
class SpooledInput {
public:
    SpooledInput();
    ~SpooledInput();
    SpooledInput(const SpooledInput&) = delete;
    SpooledInput& operator=(const SpooledInput&) = delete;
    InputFile& file() { return *file_; }

private:
    std::string name_;
    int slot_ = -1;
    std::optional<InputFile> file_;
};

// ---- The registry of temporary files ------------------------------------
// Every temporary file of the process (an output being written, standard
// input spooled, a set's file being repaired) is registered here while it
// exists, and removed when a catchable ending signal (or, on Windows, a
// console event) ends the process: one set of handlers, installed with the
// first registration, that removes them all and ends the process as the
// signal would have. Signals ignored or handled by someone else are left.

// The name of a new temporary file beside `base`: ".BASE.zanrs-PID-N.tmp",
// N counting up in this process.
std::string temporaryFileName(const std::string& base);

// While one lives, this thread is creating a temporary file: the ending
// signals are held back on it, and a handler running on another thread
// waits until the file is registered (on Windows the console handler
// waits). Create the file, then add() it before this ends.
class TemporaryCreation {
public:
    TemporaryCreation();
    ~TemporaryCreation();
    TemporaryCreation(const TemporaryCreation&) = delete;
    TemporaryCreation& operator=(const TemporaryCreation&) = delete;
    // Registers the file and returns its slot (-1 when all are taken).
#ifdef _WIN32
    int add(const std::wstring& path, int fd);
#else
    // `name` is relative to the directory descriptor `directory` (AT_FDCWD:
    // a path), which stays open until the file is forgotten.
    int add(int directory, const std::string& name, int fd);

private:
    sigset_t previous_;
#endif
};

// The open descriptor of a registered file (-1 once closed): Windows
// deletes no open file, so its handler closes it first.
void setTemporaryDescriptor(int slot, int fd);
// The file was renamed into place or removed: no longer removed on a
// signal.
void forgetTemporary(int slot);

}  // namespace zanrs
