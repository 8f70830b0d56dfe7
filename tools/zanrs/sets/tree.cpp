// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "tree.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "engine.hpp"
#include "file_io.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <io.h>
#include <process.h>
#include <sys/utime.h>
#else
#include <unistd.h>
#endif

namespace zanrs::sets {

// Examines, reads, creates and replaces entries below one directory, in a POSIX or a Windows form
// chosen at compile time. A Tree call splits its path, walks the directories before the last
// component, refusing links among them, and then acts on the last one. On POSIX the walk hands
// back an open directory that the following calls work in; on Windows it gives only a verdict, and
// whole paths are used after it. A Replacement collects its bytes under a temporary name, and
// commit() moves that name over the target; destroying it uncommitted removes the temporary file.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        // Empty components are kept: "a//b" gives "a", "" and "b", and an empty path gives one
        // empty part. The result therefore has at least one element, which lets callers use back()
        // without a check.
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& what, int error) {
    throw IoError(name + ": " + what + ": " + std::generic_category().message(error));
}

}  // namespace

#ifndef _WIN32
// ---- POSIX: descriptors all the way down ------------------------------------

namespace {

// Sole owner of a POSIX descriptor, with -1 for none. A move leaves -1 in the source, so one
// number is closed once; declaring the moves also rules out copies.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Descriptor& operator=(Descriptor&& o) noexcept {
        if (this != &o) {
            if (fd_ >= 0) close(fd_);
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    // Gives up ownership without closing, so that the caller can close the number itself and look
    // at the result, which the destructor ignores.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

TreeStat fromStat(const struct stat& st) {
    TreeStat t;
    t.type = S_ISREG(st.st_mode) ? TreeStat::file : S_ISDIR(st.st_mode) ? TreeStat::directory : TreeStat::other;
    t.size = static_cast<std::uint64_t>(st.st_size);
    // The mask keeps the set-ID and sticky bits as well as the nine permission bits: 0104755
    // becomes 04755.
    t.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    t.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    t.mtimeNanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    return t;
}

class PosixFile final : public TreeFile {
public:
    explicit PosixFile(Descriptor fd) : fd_(std::move(fd)) {}
    // Loops because pread may return less than asked before the end of the file. With 1000 bytes
    // in the file, 100 bytes at offset 950 take one read of 50 and one of 0, and 50 is returned.
    // The offset is passed each time, so no file position is shared between calls.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = pread(fd_.get(), data + got, size - got, static_cast<off_t>(offset + got));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw IoError(std::string("read failed: ") + std::strerror(errno));
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

private:
    Descriptor fd_;
};

class PosixReplacement final : public Replacement {
public:
    // Creates the temporary file in the target's own directory, which keeps the later rename
    // within one file system. Only a name already taken leads to another attempt; any other error
    // is reported at once.
    PosixReplacement(Descriptor directory, std::string name, std::string shown)
        : directory_(std::move(directory)), name_(std::move(name)), shown_(std::move(shown)) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            temporary_ = temporaryFileName(name_);
            TemporaryCreation creating;
            // O_EXCL makes the call fail on an existing entry, a link included, so the file opened
            // is a new one. Mode 0600 keeps the contents from other users until commit() sets the
            // final mode.
            const int fd = openat(directory_.get(), temporary_.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                fd_ = Descriptor(fd);
                slot_ = creating.add(directory_.get(), temporary_, fd);
                return;
            }
            if (errno != EEXIST) fail(shown_, "cannot create a temporary file", errno);
        }
        fail(shown_, "cannot create a temporary file", EEXIST);
    }
    // Undoes an uncommitted replacement, also after commit() has thrown. The slot is given up
    // last, so the name stays registered until the file is gone.
    ~PosixReplacement() override {
        if (committed_) return;
        fd_ = Descriptor();
        unlinkat(directory_.get(), temporary_.c_str(), 0);
        forgetTemporary(slot_);
    }
    // A write may accept only part of the data, so the rest is offered again; an interrupted call
    // is simply repeated.
    void write(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(fd_.get(), data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(shown_, "write failed", errno);
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    std::string commit(std::uint32_t mode, std::int64_t seconds, std::uint32_t nanoseconds, bool keepOld) override {
        // The permission bits only: a recovery file never makes a program
        // set-user-ID or set-group-ID.
        if (fchmod(fd_.get(), static_cast<mode_t>(mode & 0777)) != 0) fail(shown_, "cannot set the mode", errno);
        // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
        // modification time. Both are set after the last write, which would otherwise change the
        // modification time again.
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(seconds);
        times[1].tv_nsec = static_cast<long>(nanoseconds);
        if (futimens(fd_.get(), times) != 0) fail(shown_, "cannot set the time", errno);
        // The contents must reach the device before the rename; otherwise a crash could leave the
        // final name on a file whose data was lost.
        if (fsync(fd_.get()) != 0) fail(shown_, "cannot flush to the device", errno);
        // Some file systems report a delayed write error only at close, so the result counts.
        // release() comes first so that the destructor cannot close the same number a second time.
        if (close(fd_.release()) != 0) fail(shown_, "write failed", errno);
        std::string kept;
        if (keepOld) kept = keepExisting();
        // Both names are looked up in the held directory, so the rename stays there even if the
        // directory itself has been moved. A link at the final name is replaced, not followed.
        if (renameat(directory_.get(), temporary_.c_str(), directory_.get(), name_.c_str()) != 0)
            fail(shown_, "cannot rename the temporary file over it", errno);
        // The temporary name no longer exists from here on, so the destructor must leave it alone.
        committed_ = true;
        forgetTemporary(slot_);
        // Flushes the directory entry, as the fsync above covered the file and not its new name.
        // The rename has already taken effect, so the result does not alter the outcome.
        fsync(directory_.get());
        return kept;
    }

private:
    // Gives what is at the path a new name NAME.N that did not exist: a
    // hard link where the file system has them (the path never vanishes),
    // a rename of the entry itself (never of what a link points to)
    // otherwise.
    std::string keepExisting() {
        struct stat st {};
        if (fstatat(directory_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // With nothing at the path there is nothing to keep, and the empty string tells the
            // caller so.
            if (errno == ENOENT) return std::string();
            fail(shown_, "cannot examine", errno);
        }
        // If "a.txt.1" is taken, the first round moves on and the second tries "a.txt.2".
        for (unsigned n = 1; n < 100000; ++n) {
            const std::string kept = name_ + "." + std::to_string(n);
            if (S_ISREG(st.st_mode)) {
                // linkat refuses an existing name by itself, so no check is needed before it. An
                // error other than EEXIST, such as a file system without hard links, falls through
                // to the rename below.
                if (linkat(directory_.get(), name_.c_str(), directory_.get(), kept.c_str(), 0) == 0) return kept;
                if (errno == EEXIST) continue;
            }
            // renameat would silently replace an existing entry, so this way has to find the name
            // absent first.
            struct stat other {};
            if (fstatat(directory_.get(), kept.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0) continue;
            if (errno != ENOENT) fail(shown_, "cannot examine " + kept, errno);
            if (renameat(directory_.get(), name_.c_str(), directory_.get(), kept.c_str()) == 0) return kept;
            fail(shown_, "cannot keep the file as " + kept, errno);
        }
        fail(shown_, "no free name to keep the file under", EEXIST);
    }

    Descriptor directory_;
    Descriptor fd_;
    std::string name_;
    std::string shown_;
    std::string temporary_;
    int slot_ = -1;
    bool committed_ = false;
};

}  // namespace

struct Tree::Impl {
    Descriptor root;

    // The directory holding the path's last component, reached without
    // links; an invalid descriptor with errno set otherwise.
    Descriptor parent(const std::vector<std::string>& parts, bool create, std::uint32_t mode = 0777) const {
        // Starts from a duplicate, because the loop closes each directory as it moves on and root
        // must stay open. For "a/b/c" it opens a, then b, and returns b; for "c" the loop does not
        // run and the duplicate is returned.
        Descriptor dir(fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
        for (std::size_t i = 0; i + 1 < parts.size() && dir.get() >= 0; ++i) {
            // Each component is opened relative to the one before, and the flags refuse both a
            // link and anything that is not a directory.
            int fd = openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT && create) {
                // EEXIST is accepted because another process may have made the entry since the
                // failed open. The second open then decides whether it is a real directory.
                if (mkdirat(dir.get(), parts[i].c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
                    return Descriptor();
                fd = openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            const int error = errno;  // closing the previous directory must not hide why
            dir = Descriptor(fd);
            errno = error;
        }
        return dir;
    }
};

Tree::Tree(const std::string& directory) : name_(directory), impl_(std::make_unique<Impl>()) {
    // Every later walk starts from this descriptor, so the Tree stays with the same directory even
    // if its name is moved or reused.
    impl_->root = Descriptor(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (impl_->root.get() < 0) fail(directory, "cannot open the directory", errno);
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
Tree::~Tree() = default;

TreeStat Tree::examine(const std::string& path) const {
    const std::vector<std::string> parts = splitPath(path);
    const Descriptor dir = impl_->parent(parts, false);
    TreeStat t;
    if (dir.get() < 0) {
        // parent() leaves errno from the step that failed: ENOENT means a directory is absent, and
        // every other error is reported as unsafe.
        t.type = errno == ENOENT ? TreeStat::missing : TreeStat::unsafe;
        return t;
    }
    struct stat st {};
    // The last component is not followed either, so a link there comes back as other. When the
    // call fails, t still has its default type, missing.
    if (fstatat(dir.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return t;
    return fromStat(st);
}

std::unique_ptr<TreeFile> Tree::openRead(const std::string& path) const {
    const std::vector<std::string> parts = splitPath(path);
    const Descriptor dir = impl_->parent(parts, false);
    if (dir.get() < 0) return nullptr;
    // O_NONBLOCK keeps the open from waiting for a writer if the entry is a FIFO.
    Descriptor fd(openat(dir.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    // The type is taken from the open descriptor, not from the name, so what is checked is exactly
    // what will be read.
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::make_unique<PosixFile>(std::move(fd));
}

void Tree::makeDirectory(const std::string& path, std::uint32_t mode) const {
    const std::vector<std::string> parts = splitPath(path);
    // Missing directories on the way get parent()'s default mode 0777 less the umask; only the
    // last one gets the caller's mode.
    const Descriptor dir = impl_->parent(parts, true);
    if (dir.get() < 0) fail(path, "a directory on the way is a link or cannot be made", errno);
    // An entry already there is no error yet, so making a directory twice succeeds and leaves its
    // mode unchanged. The check below rejects an entry of another type.
    if (mkdirat(dir.get(), parts.back().c_str(), static_cast<mode_t>(mode & 0777)) != 0 && errno != EEXIST)
        fail(path, "cannot make the directory", errno);
    struct stat st {};
    if (fstatat(dir.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        throw IoError(path + ": is not a directory");
}

std::unique_ptr<Replacement> Tree::replace(const std::string& path) const {
    const std::vector<std::string> parts = splitPath(path);
    // Missing directories are created now, before any data is written, and the descriptor then
    // passes to the replacement, which can outlive this call.
    Descriptor dir = impl_->parent(parts, true);
    if (dir.get() < 0) fail(path, "a directory on the way is a link or cannot be made", errno);
    return std::make_unique<PosixReplacement>(std::move(dir), parts.back(), path);
}

#else
// ---- Windows: paths, each component checked for a link ----------------------

namespace {

namespace fs = std::filesystem;

// The char8_t string makes the path read the bytes as UTF-8; a plain char string would be read in
// the system's code page.
fs::path fromRecorded(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// Looks at the attributes of the entry itself, which also catches junctions, reparse points that
// is_symlink does not report. A path that cannot be queried counts as no link.
bool isLink(const fs::path& p) {
    const DWORD attributes = GetFileAttributesW(p.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The path's directories all exist as directories and none is a link.
enum class Walk { ok, missing, unsafe };
// Checks the components before the last and leaves the last to the caller. A missing directory
// ends the walk unless create is set, in which case it is made and the walk goes on below it.
Walk walk(const fs::path& root, const std::vector<std::string>& parts, bool create) {
    fs::path at = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        at /= fromRecorded(parts[i]);
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(at, ec);
        if (!fs::exists(st)) {
            if (!create) return Walk::missing;
            // create_directory returns false without an error when the directory is already there,
            // so only a set ec is a failure.
            if (!fs::create_directory(at, ec) && ec) return Walk::unsafe;
            continue;
        }
        if (fs::is_symlink(st) || isLink(at) || !fs::is_directory(st)) return Walk::unsafe;
    }
    return Walk::ok;
}

class WindowsFile final : public TreeFile {
public:
    explicit WindowsFile(int fd) : fd_(fd) {}
    ~WindowsFile() override { _close(fd_); }
    // The seek moves the descriptor's one position, so calls on the same object must not overlap.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override {
        if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) throw IoError("seek failed");
        std::size_t got = 0;
        while (got < size) {
            // _read returns its count as an int, so a request is capped at 1 GiB; a read of 3 GiB
            // takes at least three rounds.
            const int n = _read(fd_, data + got, static_cast<unsigned>(size - got < (1u << 30) ? size - got : 1u << 30));
            if (n < 0) throw IoError(std::string("read failed: ") + std::strerror(errno));
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }

private:
    int fd_;
};

class WindowsReplacement final : public Replacement {
public:
    WindowsReplacement(fs::path target, std::string shown) : target_(std::move(target)), shown_(std::move(shown)) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            // The file name goes out as UTF-8 and the result is converted back the same way, so
            // names outside the code page survive.
            temporary_ = target_.parent_path() / fromRecorded(temporaryFileName(
                                                     reinterpret_cast<const char*>(target_.filename().u8string().c_str())));
            TemporaryCreation creating;
            // _O_BINARY stops the runtime from turning line feeds into CR LF pairs, and _O_EXCL
            // refuses a name that exists.
            fd_ = _wopen(temporary_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
            if (fd_ >= 0) {
                slot_ = creating.add(temporary_.wstring(), fd_);
                return;
            }
            if (errno != EEXIST) fail(shown_, "cannot create a temporary file", errno);
        }
        fail(shown_, "cannot create a temporary file", EEXIST);
    }
    ~WindowsReplacement() override {
        if (committed_) return;
        // The slot lets go of the descriptor before it is closed, since the number may be reused
        // afterwards. The file is closed before the unlink because Windows does not delete a file
        // held open this way.
        setTemporaryDescriptor(slot_, -1);
        if (fd_ >= 0) _close(fd_);
        _wunlink(temporary_.c_str());
        forgetTemporary(slot_);
    }
    void write(const std::uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const unsigned chunk = static_cast<unsigned>(size < (1u << 30) ? size : 1u << 30);
            const int n = _write(fd_, data, chunk);
            if (n <= 0) fail(shown_, "write failed", errno);
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    std::string commit(std::uint32_t mode, std::int64_t seconds, std::uint32_t /*nanoseconds*/,
                       bool keepOld) override {
        // Flushing needs the open descriptor, so it comes before the close; the time and mode are
        // set by path afterwards.
        if (_commit(fd_) != 0) fail(shown_, "cannot flush to the device", errno);
        setTemporaryDescriptor(slot_, -1);
        const int fd = fd_;
        // Cleared before the close, so that a failure there does not lead the destructor to close
        // the number again.
        fd_ = -1;
        if (_close(fd) != 0) fail(shown_, "write failed", errno);
        struct __utimbuf64 times;
        times.actime = seconds;
        times.modtime = seconds;
        // Comes before the mode, because the time of a read-only file cannot be changed.
        if (_wutime64(temporary_.c_str(), &times) != 0) fail(shown_, "cannot set the time", errno);
        // Only the read-only bit exists there.
        _wchmod(temporary_.c_str(), (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD);
        // The moves below look the path up afresh, and time has passed since replace() walked it,
        // so the immediate parent is checked once more.
        if (isLink(target_.parent_path())) throw IoError(shown_ + ": its directory became a link; not replaced");
        std::string kept;
        if (keepOld && GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES) {
            for (unsigned n = 1;; ++n) {
                fs::path candidate = target_;
                candidate += L"." + std::to_wstring(n);
                // Without flags the move fails if the candidate exists, so a taken number is found
                // by trying it and n goes up by one.
                if (MoveFileExW(target_.c_str(), candidate.c_str(), 0)) {
                    kept = reinterpret_cast<const char*>(candidate.filename().u8string().c_str());
                    break;
                }
                if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
                    throw IoError(shown_ + ": cannot keep the file beside the new one");
            }
        }
        // Replacing must be allowed for the case where the old file was not kept. Write-through
        // makes the call return only once the move is on the disk.
        if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw IoError(shown_ + ": cannot rename the temporary file over it");
        committed_ = true;
        forgetTemporary(slot_);
        return kept;
    }

private:
    fs::path target_;
    fs::path temporary_;
    std::string shown_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

}  // namespace

struct Tree::Impl {
    fs::path root;
};

Tree::Tree(const std::string& directory) : name_(directory), impl_(std::make_unique<Impl>()) {
    // An empty name stands for the current directory.
    impl_->root = fs::path(directory.empty() ? std::string(".") : directory);
    std::error_code ec;
    if (!fs::is_directory(impl_->root, ec)) fail(directory, "cannot open the directory", ENOTDIR);
}

Tree::~Tree() = default;

TreeStat Tree::examine(const std::string& path) const {
    const std::vector<std::string> parts = splitPath(path);
    TreeStat t;
    const Walk w = walk(impl_->root, parts, false);
    if (w != Walk::ok) {
        t.type = w == Walk::missing ? TreeStat::missing : TreeStat::unsafe;
        return t;
    }
    const fs::path p = impl_->root / fromRecorded(path);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (!fs::exists(st)) return t;
    // This test must come before _wstat64, which would follow a link and describe its target.
    if (fs::is_symlink(st) || isLink(p)) {
        t.type = TreeStat::other;
        return t;
    }
    struct _stat64 s {};
    if (_wstat64(p.c_str(), &s) != 0) return t;
    t.type = (s.st_mode & _S_IFMT) == _S_IFREG ? TreeStat::file
             : (s.st_mode & _S_IFMT) == _S_IFDIR ? TreeStat::directory
                                                  : TreeStat::other;
    t.size = static_cast<std::uint64_t>(s.st_size);
    t.mode = static_cast<std::uint32_t>(s.st_mode & 0777);
    t.mtimeSeconds = static_cast<std::int64_t>(s.st_mtime);
    return t;
}

std::unique_ptr<TreeFile> Tree::openRead(const std::string& path) const {
    // examine() rejects links and anything but a regular file, so the open below is tried only for
    // a path that passed.
    const TreeStat t = examine(path);
    if (t.type != TreeStat::file) return nullptr;
    const fs::path p = impl_->root / fromRecorded(path);
    const int fd = _wopen(p.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) return nullptr;
    return std::make_unique<WindowsFile>(fd);
}

void Tree::makeDirectory(const std::string& path, std::uint32_t /*mode*/) const {
    std::vector<std::string> parts = splitPath(path);
    // walk() leaves out the last component, so a filler is added: "a/b" becomes a, b, x, which
    // creates a and b and does not touch x.
    parts.push_back("x");
    if (walk(impl_->root, parts, true) != Walk::ok)
        throw IoError(path + ": a directory on the way is a link or cannot be made");
}

std::unique_ptr<Replacement> Tree::replace(const std::string& path) const {
    if (walk(impl_->root, splitPath(path), true) != Walk::ok)
        throw IoError(path + ": a directory on the way is a link or cannot be made");
    return std::make_unique<WindowsReplacement>(impl_->root / fromRecorded(path), path);
}

#endif

}  // namespace zanrs::sets
