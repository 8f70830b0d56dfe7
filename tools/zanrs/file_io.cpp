// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "file_io.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <time.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifndef _WIN32
#include <climits>
#include <sys/uio.h>
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>
#include <process.h>
#define ZANRS_OPEN _open
#define ZANRS_CLOSE _close
#define ZANRS_READ(fd, p, n) _read(fd, p, static_cast<unsigned>(n))
#define ZANRS_WRITE(fd, p, n) _write(fd, p, static_cast<unsigned>(n))
#define ZANRS_SEEK _lseeki64
#define ZANRS_SYNC _commit
#define ZANRS_UNLINK _unlink
#define ZANRS_GETPID _getpid
using StatBuffer = struct _stati64;
#define ZANRS_FSTAT _fstati64
#define ZANRS_STAT _stati64
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#define O_BINARY 0
#define ZANRS_OPEN ::open
#define ZANRS_CLOSE ::close
#define ZANRS_READ ::read
#define ZANRS_WRITE ::write
#define ZANRS_SEEK ::lseek
#define ZANRS_SYNC fsync
#define ZANRS_UNLINK unlink
#define ZANRS_GETPID getpid
using StatBuffer = struct stat;
#define ZANRS_FSTAT fstat
#define ZANRS_STAT stat
#endif

namespace zanrs {
namespace {

// One read or write call moves at most this much (the Windows calls take
// 32-bit counts).
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

[[noreturn]] void fail(const std::string& name, const std::string& what, int error) {
    throw IoError(name + ": " + what + ": " + std::generic_category().message(error));
}

bool isRegular(const StatBuffer& st) {
#ifdef _WIN32
    return (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    return S_ISREG(st.st_mode);
#endif
}

// Temporary files to remove when the process is ended by a signal (or, on
// Windows, a console event): a handler may only touch these fixed slots.
// Only an end that nothing can catch (SIGKILL, a crash of the machine) can
// leave one behind; its name (".NAME.zanrs-PID-N.tmp") is never one that a
// later run reads or renames.
constexpr int kSlots = 64;
constexpr std::size_t kPathMax = 4096;
#ifdef _WIN32
wchar_t gTemporary[kSlots][kPathMax];
#else
char gTemporary[kSlots][kPathMax];
volatile std::sig_atomic_t gTemporaryDirectory[kSlots];  // what the name is relative to
#endif
volatile std::sig_atomic_t gTemporaryFd[kSlots];  // open descriptor, or -1 (Windows closes it first)
volatile std::sig_atomic_t gTemporaryUsed[kSlots];
std::mutex gSlotsMutex;

void removeTemporaries() {
    for (int i = 0; i < kSlots; ++i) {
        if (!gTemporaryUsed[i]) continue;
#ifdef _WIN32
        // An open file cannot be deleted there.
        if (gTemporaryFd[i] >= 0) ZANRS_CLOSE(gTemporaryFd[i]);
        DeleteFileW(gTemporary[i]);
#else
        unlinkat(gTemporaryDirectory[i], gTemporary[i], 0);
#endif
    }
}

#ifdef _WIN32
// The console handler runs on a thread of its own: it waits while a
// temporary file is being created and registered.
std::mutex gCreating;

BOOL WINAPI endOnConsoleEvent(DWORD /*event*/) {
    const std::lock_guard<std::mutex> lock(gCreating);
    removeTemporaries();
    return FALSE;  // the next handler, by default the one that ends the process
}

void installHandlers() {
    static const bool installed = SetConsoleCtrlHandler(endOnConsoleEvent, TRUE) != 0;
    (void)installed;
}
#else
// Every signal whose default action ends the process and that a handler
// can catch. The faults come last: they are not held back while a
// temporary file is made.
const int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
const int kFaultSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

// Threads creating a temporary file right now (each with the ending
// signals held back), and whether a handler is ending the process. A
// handler on another thread waits for those creations to be registered;
// a creation that starts after it does not make its file.
std::atomic<int> gCreatingNow{0};
std::atomic<int> gEnding{0};
thread_local int tCreating = 0;

void pauseBriefly() {
    struct timespec t {0, 100000};
    nanosleep(&t, nullptr);
}

extern "C" void removeTemporariesAndEnd(int signal) {
    const int saved = errno;
    gEnding.store(1);
    if (tCreating == 0)
        for (int i = 0; i < 20000 && gCreatingNow.load() != 0; ++i) pauseBriefly();
    removeTemporaries();
    // End as the signal would have: the default action, delivered now.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    errno = saved;
}

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndingSignals) sigaddset(&set, s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
#endif
    return set;
}

// Takes over only signals left at their default action: one ignored by
// whoever started the process stays ignored (a write to a closed pipe then
// fails, and the run ends through its error path), and a handler someone
// else installed (a sanitizer's, for the faults) stays in place.
void takeOver(int signal, const sigset_t& mask) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
        return;
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndEnd;
    action.sa_mask = mask;
    sigaction(signal, &action, nullptr);
}

void installHandlers() {
    static const bool installed = [] {
        const sigset_t mask = endingSet();
        for (const int s : kEndingSignals) takeOver(s, mask);
        for (const int s : kFaultSignals) takeOver(s, mask);
#ifdef SIGRTMIN
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) takeOver(s, mask);
#endif
        return true;
    }();
    (void)installed;
}
#endif

#ifdef _WIN32
int registerSlot(const std::wstring& name, int fd) {
    if (name.size() >= kPathMax) return -1;
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (gTemporaryUsed[i]) continue;
        std::memcpy(gTemporary[i], name.c_str(), (name.size() + 1) * sizeof(wchar_t));
        gTemporaryFd[i] = fd;
        gTemporaryUsed[i] = 1;
        return i;
    }
    return -1;
}

std::wstring wide(const std::string& name) {
    const int n = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}
#else
int registerSlot(int directory, const std::string& name, int fd) {
    if (name.size() >= kPathMax) return -1;
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (gTemporaryUsed[i]) continue;
        std::memcpy(gTemporary[i], name.c_str(), name.size() + 1);
        gTemporaryDirectory[i] = directory;
        gTemporaryFd[i] = fd;
        gTemporaryUsed[i] = 1;
        return i;
    }
    return -1;
}
#endif

std::atomic<unsigned> gCounter{0};

// Creates a new file in `directory` named after `stem`, registered for
// removal on a signal, and returns its descriptor.
int createTemporary(const std::filesystem::path& directory, const std::string& stem, std::string& name, int& slot) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path path = directory / temporaryFileName(stem);
        name = path.string();
        TemporaryCreation creating;
        const int fd = ZANRS_OPEN(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
        if (fd >= 0) {
#ifdef _WIN32
            slot = creating.add(path.wstring(), fd);
#else
            slot = creating.add(AT_FDCWD, name, fd);
#endif
            return fd;
        }
        if (errno != EEXIST) fail(name, "cannot create a temporary file", errno);
    }
    fail(name, "cannot create a temporary file", EEXIST);
}

}  // namespace

std::string temporaryFileName(const std::string& base) {
    std::string file = ".";
    file.append(base).append(".zanrs-").append(std::to_string(ZANRS_GETPID()));
    file.append("-").append(std::to_string(gCounter.fetch_add(1))).append(".tmp");
    return file;
}

#ifdef _WIN32
TemporaryCreation::TemporaryCreation() {
    installHandlers();
    gCreating.lock();
}
TemporaryCreation::~TemporaryCreation() { gCreating.unlock(); }
int TemporaryCreation::add(const std::wstring& path, int fd) { return registerSlot(path, fd); }
#else
TemporaryCreation::TemporaryCreation() {
    installHandlers();
    const sigset_t set = endingSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    ++tCreating;
    gCreatingNow.fetch_add(1);
    // A handler is already ending the process: make nothing more.
    while (gEnding.load() != 0) {
        gCreatingNow.fetch_sub(1);
        for (;;) pauseBriefly();
    }
}
TemporaryCreation::~TemporaryCreation() {
    gCreatingNow.fetch_sub(1);
    --tCreating;
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
int TemporaryCreation::add(int directory, const std::string& name, int fd) { return registerSlot(directory, name, fd); }
#endif

void setTemporaryDescriptor(int slot, int fd) {
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    gTemporaryFd[slot] = fd;
}

void forgetTemporary(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard<std::mutex> lock(gSlotsMutex);
    gTemporaryUsed[slot] = 0;
}

namespace {

void writeAll(int fd, const std::uint8_t* data, std::size_t size, const std::string& name) {
    while (size > 0) {
        const auto n = ZANRS_WRITE(fd, data, size < kMaxChunk ? size : kMaxChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(name, "write failed", errno);
        }
        if (n == 0) fail(name, "write failed", ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

InputFile::InputFile(const std::string& name) : name_(name) {
    if (name == "-") {
        name_ = "standard input";
        fd_ = 0;
#ifdef _WIN32
        _setmode(0, _O_BINARY);
#endif
    } else {
        fd_ = ZANRS_OPEN(name.c_str(), O_RDONLY | O_BINARY);
        if (fd_ < 0) fail(name, "cannot open", errno);
        ownFd_ = true;
    }
    StatBuffer st{};
    if (ZANRS_FSTAT(fd_, &st) != 0) fail(name_, "cannot examine", errno);
#ifndef _WIN32
    if (S_ISDIR(st.st_mode)) fail(name_, "cannot read", EISDIR);
#endif
    regular_ = isRegular(st);
    if (regular_) size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() {
    if (ownFd_) ZANRS_CLOSE(fd_);
}

std::size_t InputFile::read(std::uint8_t* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const auto n = ZANRS_READ(fd_, data + got, (size - got) < kMaxChunk ? size - got : kMaxChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(name_, "read failed", errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    position_ += got;
    return got;
}

std::size_t InputFile::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
    if (!regular_) fail(name_, "cannot read at an offset", ESPIPE);
    if (offset >= size_) return 0;
#ifdef _WIN32
    std::lock_guard<std::mutex> lock(seekMutex_);
    if (ZANRS_SEEK(fd_, static_cast<std::int64_t>(offset), SEEK_SET) < 0) fail(name_, "seek failed", errno);
    return read(data, size);
#else
    std::size_t got = 0;
    while (got < size) {
        const std::size_t chunk = (size - got) < kMaxChunk ? size - got : kMaxChunk;
        const auto n = ::pread(fd_, data + got, chunk, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(name_, "read failed", errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
#endif
}

OutputFile::OutputFile(const std::string& name) : name_(name) {
    if (name == "-") {
        toStandardOutput_ = true;
        fd_ = 1;
#ifdef _WIN32
        _setmode(1, _O_BINARY);
#endif
        return;
    }
    StatBuffer st{};
    bool exists = false;
    if (ZANRS_STAT(name.c_str(), &st) == 0) {
        exists = true;
        if (!isRegular(st))
            throw IoError(name + ": not a regular file; refusing to write to it (- is standard output)");
    } else if (errno != ENOENT) {
        fail(name, "cannot examine", errno);
    }
    const std::filesystem::path path(name);
    const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    fd_ = createTemporary(directory, path.filename().string(), temporary_, slot_);
#ifndef _WIN32
    if (exists) fchmod(fd_, st.st_mode & 07777);
#else
    (void)exists;
#endif
}

OutputFile::~OutputFile() {
    if (toStandardOutput_ || committed_) return;
    if (fd_ >= 0) {
        setTemporaryDescriptor(slot_, -1);
        ZANRS_CLOSE(fd_);
    }
    ZANRS_UNLINK(temporary_.c_str());
    forgetTemporary(slot_);
}

void OutputFile::write(const std::uint8_t* data, std::size_t size) {
    writeAll(fd_, data, size, toStandardOutput_ ? std::string("standard output") : name_);
}

void OutputFile::rewriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    const std::int64_t end = ZANRS_SEEK(fd_, 0, SEEK_CUR);
    if (end < 0 || ZANRS_SEEK(fd_, static_cast<std::int64_t>(offset), SEEK_SET) < 0) fail(name_, "seek failed", errno);
    writeAll(fd_, data, size, name_);
    if (ZANRS_SEEK(fd_, end, SEEK_SET) < 0) fail(name_, "seek failed", errno);
}

bool OutputFile::parallelWrites() const {
#ifdef _WIN32
    return false;
#else
    return !toStandardOutput_;
#endif
}

void OutputFile::writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
#ifdef _WIN32
    rewriteAt(offset, data, size);
#else
    while (size > 0) {
        const ssize_t n = pwrite(fd_, data, size < kMaxChunk ? size : kMaxChunk, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(name_, "write failed", errno);
        }
        if (n == 0) fail(name_, "write failed", ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
        wrote(static_cast<std::uint64_t>(n));
    }
#endif
}

void OutputFile::writeGatherAt(std::uint64_t offset, const std::uint8_t* data, std::size_t stride, std::size_t piece,
                               std::uint64_t size) {
#ifdef _WIN32
    Sink::writeGatherAt(offset, data, stride, piece, size);
#else
#ifdef IOV_MAX
    constexpr int kBatch = IOV_MAX < 1024 ? IOV_MAX : 1024;
#else
    constexpr int kBatch = 16;
#endif
    iovec pieces[kBatch];
    while (size > 0) {
        int count = 0;
        std::uint64_t bytes = 0;
        for (; count < kBatch && bytes < size; ++count) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(piece, size - bytes));
            pieces[count].iov_base = const_cast<std::uint8_t*>(data + static_cast<std::size_t>(count) * stride);
            pieces[count].iov_len = take;
            bytes += take;
        }
        const ssize_t n = pwritev(fd_, pieces, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(name_, "write failed", errno);
        }
        if (n == 0) fail(name_, "write failed", ENOSPC);
        // A short write: what is left of the batch, piece by piece.
        const std::uint64_t written = static_cast<std::uint64_t>(n);
        for (std::uint64_t at = 0, i = 0; written < bytes && i < static_cast<std::uint64_t>(count); ++i) {
            const std::uint64_t len = pieces[i].iov_len;
            if (at + len > written) {
                const std::uint64_t skip = written > at ? written - at : 0;
                writeAt(offset + at + skip, static_cast<const std::uint8_t*>(pieces[i].iov_base) + skip,
                        static_cast<std::size_t>(len - skip));
            }
            at += len;
        }
        wrote(std::min(written, bytes));  // a short write's rest went through writeAt()
        offset += bytes;
        data += static_cast<std::size_t>(count) * stride;
        size -= bytes;
    }
#endif
}

// The device is asked to start writing dirty pages back every 16 MiB
// written, without waiting: the writing then overlaps the work, and the
// flush before the rename finds little left to do.
void OutputFile::wrote(std::uint64_t bytes) {
#if defined(__linux__)
    constexpr std::uint64_t kWriteback = std::uint64_t{16} << 20;
    if (unflushed_.fetch_add(bytes, std::memory_order_relaxed) + bytes < kWriteback) return;
    unflushed_.store(0, std::memory_order_relaxed);
    sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)bytes;
#endif
}

void OutputFile::preallocate(std::uint64_t size) {
#if defined(__linux__)
    if (toStandardOutput_ || size == 0) return;
    const int error = posix_fallocate(fd_, 0, static_cast<off_t>(size));
    // No room is a failure now rather than later; a file system that cannot
    // preallocate just writes as it goes.
    if (error == ENOSPC || error == EFBIG) fail(name_, "write failed", error);
#else
    (void)size;
#endif
}

void OutputFile::truncate(std::uint64_t size) {
    if (toStandardOutput_) return;
#ifdef _WIN32
    const int error = _chsize_s(fd_, static_cast<__int64>(size));
    if (error != 0) fail(name_, "write failed", error);
#else
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) fail(name_, "write failed", errno);
#endif
}

void OutputFile::commit() {
    if (toStandardOutput_) return;
    if (ZANRS_SYNC(fd_) != 0) fail(name_, "cannot flush to the device", errno);
    const int fd = fd_;
    fd_ = -1;
    setTemporaryDescriptor(slot_, -1);
    if (ZANRS_CLOSE(fd) != 0) fail(name_, "write failed", errno);
    std::error_code ec;
    std::filesystem::rename(temporary_, name_, ec);
    if (ec) fail(name_, "cannot rename the temporary file " + temporary_ + " to it", ec.value());
    committed_ = true;
    forgetTemporary(slot_);
#ifndef _WIN32
    // The rename itself reaches the device with the directory.
    const std::filesystem::path path(name_);
    const std::string directory = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    const int dirFd = open(directory.c_str(), O_RDONLY);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
#endif
}

bool sameFile(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return false;
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec);
}

SpooledInput::SpooledInput() {
    std::error_code ec;
    std::filesystem::path directory = std::filesystem::temp_directory_path(ec);
    if (ec) directory = ".";
    const int fd = createTemporary(directory, "stdin", name_, slot_);
    try {
        InputFile in("-");
        std::uint8_t buffer[1 << 16];
        for (;;) {
            const std::size_t got = in.read(buffer, sizeof buffer);
            if (got == 0) break;
            writeAll(fd, buffer, got, name_);
        }
    } catch (...) {
        setTemporaryDescriptor(slot_, -1);
        ZANRS_CLOSE(fd);
        ZANRS_UNLINK(name_.c_str());
        forgetTemporary(slot_);
        throw;
    }
    setTemporaryDescriptor(slot_, -1);
    ZANRS_CLOSE(fd);
    file_.emplace(name_);
    setTemporaryDescriptor(slot_, file_->descriptor());
}

SpooledInput::~SpooledInput() {
    setTemporaryDescriptor(slot_, -1);
    file_.reset();
    ZANRS_UNLINK(name_.c_str());
    forgetTemporary(slot_);
}

}  // namespace zanrs
