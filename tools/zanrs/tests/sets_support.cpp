// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "sets_support.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#define SETS_GETPID _getpid
#else
#include <unistd.h>
#define SETS_GETPID getpid
#endif

namespace sets_test {

// The standard fixes mt19937's output, so equal size and seed give equal bytes: a test can call
// randomBytes(5, 4) again to check a repaired file.
Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const Bytes& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

void edit(const fs::path& p, const std::function<void(Bytes&)>& change) {
    // Read before the write, which would stamp a new time, and put back last; with the size also
    // unchanged, the edit then passes for silent damage.
    const auto time = fs::last_write_time(p);
    Bytes b = readFile(p);
    change(b);
    writeFile(p, b);
    fs::last_write_time(p, time);
}

void copyTree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / e.path().lexically_relative(from);
        // Tested first because is_directory() follows links and would turn a link to a folder into
        // a real folder.
        if (e.is_symlink()) continue;
        if (e.is_directory()) {
            fs::create_directories(target);
        } else {
            fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
            fs::permissions(target, fs::status(e.path()).permissions());
            fs::last_write_time(target, fs::last_write_time(e.path()));
        }
    }
}

void zeroRange(const fs::path& p, std::uint64_t offset, std::uint64_t size) {
    edit(p, [&](Bytes& b) {
        // A range running past the end is cut short there; the file never grows.
        for (std::uint64_t i = offset; i < offset + size && i < b.size(); ++i) b[i] = 0;
    });
}

void flipBytes(const fs::path& p, const std::vector<std::uint64_t>& offsets) {
    edit(p, [&](Bytes& b) {
        // XOR with a non-zero value always changes the byte, but an offset listed twice restores
        // it. An offset past the end throws before edit() writes.
        for (const std::uint64_t o : offsets) b.at(o) ^= 0x5A;
    });
}

Scratch::Scratch() {
    static std::atomic<unsigned> counter{0};
    // The process id separates test processes running at once, the counter the objects within one.
    dir_ = fs::temp_directory_path() /
           ("zanrs-sets-" + std::to_string(SETS_GETPID()) + "-" + std::to_string(counter.fetch_add(1)));
    // An ended process with the same id may have left its directory behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
}

Scratch::~Scratch() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::vector<std::pair<std::string, Bytes>> snapshot(const fs::path& root) {
    std::vector<std::pair<std::string, Bytes>> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            out.emplace_back(e.path().lexically_relative(root).generic_string(), readFile(e.path()));
    // Directory iteration has no specified order; sorting lets two snapshots be compared with ==.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace sets_test
