// SPDX-License-Identifier: Apache-2.0 OR MIT
// Finding blocks of known length at any byte offset by their checks alone,
// and the units of a container wherever they lie.
//
// A check that is the CRC-32C of a prefix (identity, number, role) followed
// by the block is linear in that prefix's state:
//     crc32c(state, block, length) == crc32c(0, block, length) ^ crc32cShift(state, length).
// So with the CRC-32C of every window of the file at hand (windowCrcs), a
// block that would pass under prefix state P sits at offset i exactly when
// its check ^ window crc at i == crc32cShift(P, length): one lookup an
// offset, whatever the length.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "checksum.hpp"
#include "engine.hpp"
#include "format.hpp"

namespace zanrs {

// out[i] = crc32c(0, data + i, window) for i = 0 .. size - window (none
// when size < window): the CRC-32C of every window, rolling. A few cycles a
// byte whatever the window; the processor's CRC instruction where there is
// one.
void windowCrcs(const std::uint8_t* data, std::size_t size, std::size_t window, std::uint32_t* out);

// What a starting value contributes after `length` more bytes:
// crc32c(crc, d, length) == crc32c(0, d, length) ^ crc32cShift(crc, length) for every d.
// (A product by x^(8 length) modulo the CRC polynomial; linear in crc.)
std::uint32_t crc32cShift(std::uint32_t crc, std::uint64_t length);

// The rolling CRC of one window length, its table made once, for callers
// that scan many pieces.
class WindowCrc {
public:
    explicit WindowCrc(std::size_t window);
    std::size_t window() const { return window_; }
    // As windowCrcs. `portable` forces the table form (the tests compare).
    void run(const std::uint8_t* data, std::size_t size, std::uint32_t* out, bool portable = false) const;

private:
    std::size_t window_;
    std::uint32_t leaving_[256];  // what a byte leaving the window contributes
};

// The three above are defined inline here, so that readers built without
// the engine (the recovery-file fuzz target) have them with checksum.cpp
// alone.
namespace window_crc {

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZANRS_SCAN_CRC_INSTRUCTION 1
#else
#define ZANRS_SCAN_CRC_INSTRUCTION 0
#endif

inline constexpr std::uint32_t kPolynomial = 0x82F63B78u;  // reflected: bit 31 is x^0

// Product of two residues modulo the polynomial, in the reflected order.
constexpr std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1u) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x[k] = x^(2^k) modulo the polynomial, k = 0 .. 66 (enough for 8 * length
// with any 64-bit length).
struct PowersOfX {
    std::uint32_t x[67];
    constexpr PowersOfX() : x{} {
        x[0] = 1u << 30;  // x^1
        for (int k = 1; k < 67; ++k) x[k] = multiplyModP(x[k - 1], x[k - 1]);
    }
};
inline constexpr PowersOfX kPowers;

// x^(8 length) modulo the polynomial.
inline std::uint32_t xToBytes(std::uint64_t length) {
    std::uint32_t p = 1u << 31;  // x^0
    for (int k = 3; length != 0; length >>= 1, ++k)
        if (length & 1u) p = multiplyModP(kPowers.x[k], p);
    return p;
}

struct ByteTable {
    std::uint32_t t[256];
    constexpr ByteTable() : t{} {
        for (std::uint32_t b = 0; b < 256; ++b) {
            std::uint32_t c = b;
            for (int i = 0; i < 8; ++i) c = (c >> 1) ^ (kPolynomial & (0u - (c & 1u)));
            t[b] = c;
        }
    }
};
inline constexpr ByteTable kByte;

// The rolling step on the raw (uninverted) register: a byte enters, and
// what the byte leaving the window contributed is taken out. Four chains
// over four parts of the output run interleaved, so the step's latency is
// hidden.
template <class Enter, class Start>
inline void roll(const std::uint8_t* data, std::size_t count, std::size_t window, const std::uint32_t* leaving,
                 std::uint32_t* out, Enter enter, Start start) {
    constexpr int kChains = 4;
    const int chains = count >= 256 ? kChains : 1;
    std::size_t from[kChains] = {}, to[kChains] = {};
    std::uint32_t v[kChains] = {};
    for (int c = 0; c < chains; ++c) {
        from[c] = count * static_cast<std::size_t>(c) / static_cast<std::size_t>(chains);
        to[c] = count * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(chains);
        v[c] = ~start(data + from[c], window);
        out[from[c]] = ~v[c];
    }
    std::size_t shortest = to[0] - from[0];
    for (int c = 1; c < chains; ++c) shortest = shortest < to[c] - from[c] ? shortest : to[c] - from[c];
    // Window i + 1 from window i: data[i + window] enters, data[i] leaves.
    for (std::size_t j = 0; j + 1 < shortest; ++j)
        for (int c = 0; c < chains; ++c) {
            const std::size_t i = from[c] + j;
            v[c] = enter(v[c], data[i + window]) ^ leaving[data[i]];
            out[i + 1] = ~v[c];
        }
    for (int c = 0; c < chains; ++c)
        for (std::size_t i = from[c] + shortest - 1; i + 1 < to[c]; ++i) {
            v[c] = enter(v[c], data[i + window]) ^ leaving[data[i]];
            out[i + 1] = ~v[c];
        }
}

struct EnterPortable {
    std::uint32_t operator()(std::uint32_t v, std::uint8_t b) const { return (v >> 8) ^ kByte.t[(v ^ b) & 0xFFu]; }
};
struct StartPortable {
    std::uint32_t operator()(const std::uint8_t* p, std::size_t n) const { return crc32cPortable(0, p, n); }
};

#if ZANRS_SCAN_CRC_INSTRUCTION
struct EnterInstruction {
    __attribute__((target("sse4.2"))) std::uint32_t operator()(std::uint32_t v, std::uint8_t b) const {
        return __builtin_ia32_crc32qi(v, b);
    }
};
struct StartInstruction {
    std::uint32_t operator()(const std::uint8_t* p, std::size_t n) const { return crc32c(0, p, n); }
};

// Flattened, so the rolling loop and its step are compiled together for
// the instruction.
__attribute__((target("sse4.2"), flatten)) inline void rollInstruction(const std::uint8_t* data, std::size_t count,
                                                                       std::size_t window,
                                                                       const std::uint32_t* leaving,
                                                                       std::uint32_t* out) {
    roll(data, count, window, leaving, out, EnterInstruction{}, StartInstruction{});
}

inline bool haveInstruction() {
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#endif

}  // namespace window_crc

inline std::uint32_t crc32cShift(std::uint32_t crc, std::uint64_t length) {
    return window_crc::multiplyModP(window_crc::xToBytes(length), crc);
}

inline WindowCrc::WindowCrc(std::size_t window) : window_(window) {
    const std::uint32_t x = window_crc::xToBytes(window);
    for (unsigned b = 0; b < 256; ++b) {
        const std::uint8_t byte = static_cast<std::uint8_t>(b);
        leaving_[b] = window_crc::multiplyModP(x, crc32cPortable(0, &byte, 1));
    }
}

inline void WindowCrc::run(const std::uint8_t* data, std::size_t size, std::uint32_t* out, bool portable) const {
    if (size < window_) return;
    const std::size_t count = size - window_ + 1;
    if (window_ == 0) {
        for (std::size_t i = 0; i < count; ++i) out[i] = 0;
        return;
    }
#if ZANRS_SCAN_CRC_INSTRUCTION
    if (!portable && window_crc::haveInstruction()) {
        window_crc::rollInstruction(data, count, window_, leaving_, out);
        return;
    }
#endif
    window_crc::roll(data, count, window_, leaving_, out, window_crc::EnterPortable{}, window_crc::StartPortable{});
}

inline void windowCrcs(const std::uint8_t* data, std::size_t size, std::size_t window, std::uint32_t* out) {
    WindowCrc(window).run(data, size, out);
}

// A run of consecutive container units found at one shift: file units
// [firstUnit, firstUnit + units) lie at fileUnit * 512 + shift (a header
// copy's place inside the run is part of it, whatever it holds).
struct UnitRun {
    std::uint64_t firstUnit = 0;
    std::uint64_t units = 0;
    std::int64_t shift = 0;
};

// Container units of one layout at any byte offset. A window passes as
// unit f when its last 4 bytes are f's check of its first 508: with the
// window's rolling CRC, the check is an affine function of f's low 32 bits
// that is one to one, so the number is computed from the window (four
// table lookups), not looked up. A unit must also lie in the layout, have
// the role the layout gives its number, and not be blank.
class UnitFinder {
public:
    explicit UnitFinder(const Layout& layout);

    struct Found {
        std::uint64_t offset;    // of the window, in the file
        std::uint64_t fileUnit;  // the number it passes as
    };
    // Appends every window of `data` (at file offset `base`) starting
    // before `starts` (at most size - 511) that passes as a unit, in
    // order of offset. `crcs` is scratch.
    void find(const std::uint8_t* data, std::size_t size, std::size_t starts, std::uint64_t base,
              std::vector<Found>& found, std::vector<std::uint32_t>& crcs) const;

    // Whether file unit f is a data or parity unit of the layout, and its role.
    bool holds(std::uint64_t fileUnit) const;
    Role role(std::uint64_t fileUnit) const;
    const Layout& layout() const { return layout_; }

private:
    std::uint32_t invert(std::uint32_t v) const {
        return inverse_[0][v & 0xFFu] ^ inverse_[1][(v >> 8) & 0xFFu] ^ inverse_[2][(v >> 16) & 0xFFu] ^
               inverse_[3][v >> 24];
    }

    Layout layout_;
    WindowCrc payloadCrc_;
    bool usable_ = false;
    std::uint64_t stride_ = 0;  // units from one group's start to the next
    std::uint32_t inverse_[4][256];
    // For each role and each value of the number's high 32 bits: the low
    // 32 bits that a window's value maps to are invert(value) ^ base.
    struct Offset {
        Role role;
        std::uint64_t high;
        std::uint32_t base;
    };
    std::vector<Offset> offsets_;
};

// Groups units found in order of offset into runs of consecutive numbers
// at one shift; runs of at least two units go to `out`, and single units
// only with numbers in [singlesFrom, singlesTo). (One unit alone may be a
// chance match of its 32-bit check: with n possible numbers, about
// n / 2^32 of random windows pass as some unit; two in a row almost
// never.) Memory is bounded by the runs still open: a run closes once the
// offsets pass it by.
class RunBuilder {
public:
    explicit RunBuilder(std::vector<UnitRun>& out, std::uint64_t singlesFrom = 0, std::uint64_t singlesTo = 0)
        : out_(out), singlesFrom_(singlesFrom), singlesTo_(singlesTo) {}
    void add(const UnitFinder::Found& found);
    // Closes every run (the caller's scan is over).
    void finish();

private:
    struct Open {
        UnitRun run;
        std::uint64_t lastOffset;
    };
    void close(const Open& open);
    std::vector<UnitRun>& out_;
    std::uint64_t singlesFrom_, singlesTo_;
    std::unordered_map<std::int64_t, Open> open_;  // by shift
    std::uint64_t swept_ = 0;
};

// Where the units of a container lie when they are not where the header
// copies put them: each file unit has its segment's shift (given), and a
// unit that fails there is searched for by its check, with bounded work:
//  - around it: the bytes between the nearest units before and after it
//    that check where they are believed to lie (one scan a stretch of
//    failing units; every run found there is placed, whatever its
//    numbers, so a swapped neighbour is found with it; a unit alone only
//    when its number lies between those two units', wholly in the bytes
//    between theirs, at the shift of one of them or of a run found);
//  - failing that, once, the whole file, sampled: every 16 KiB a probe
//    of 1.5 KiB tests every offset, and a displaced run it meets is
//    followed unit by unit to both its ends. So a moved stretch longer
//    than about 17 KiB is found wherever it lies, with its copy or not.
// Work: at most twice the file's size scanned around failing units (then
// no more is scanned), the probes, and reads along the runs found; memory:
// one scan piece and the runs placed (at most kMaxPlaced).
class UnitSearch {
public:
    static constexpr std::size_t kMaxPlaced = std::size_t{1} << 20;

    UnitSearch(RandomSource& in, std::uint64_t size, const Layout& layout, std::vector<std::int64_t> segmentShifts,
               RepairReport* report);

    // The shift at which file unit `fileUnit` was found by its check away
    // from its segment's shift, searching first when it has not been. For
    // units that fail at their segment's shift. Safe from any thread.
    std::optional<std::int64_t> find(std::uint64_t fileUnit);

    struct Piece {
        std::uint64_t firstFileUnit, count;
        std::int64_t shift;
    };
    // The file units [first, first + count) in pieces of one shift: those
    // found by their checks at the shift found, the others at their
    // segment's. Safe from any thread.
    void pieces(std::uint64_t first, std::uint64_t count, std::vector<Piece>& out);

private:
    std::int64_t segmentShift(std::uint64_t fileUnit) const;
    std::optional<std::int64_t> placedAt(std::uint64_t fileUnit) const;
    std::int64_t believed(std::uint64_t fileUnit) const;
    bool soundAt(std::uint64_t fileUnit, std::int64_t shift);
    bool searched(std::uint64_t fileUnit) const;
    void markSearched(std::uint64_t from, std::uint64_t to);
    void searchAround(std::uint64_t fileUnit);
    void searchEverywhere();
    // Runs in the bytes [from, to); single units numbered in [singlesFrom, singlesTo) too.
    void scan(std::uint64_t from, std::uint64_t to, std::uint64_t singlesFrom, std::uint64_t singlesTo,
              std::vector<UnitRun>& runs);
    void place(const UnitRun& run);
    void placePart(std::uint64_t from, std::uint64_t to, std::int64_t shift);

    RandomSource& in_;
    std::uint64_t size_;
    UnitFinder finder_;
    std::vector<std::int64_t> shifts_;
    RepairReport* report_;
    std::size_t noteAt_ = SIZE_MAX;
    std::uint64_t unitsPlaced_ = 0;

    std::mutex mutex_;
    std::map<std::uint64_t, std::pair<std::uint64_t, std::int64_t>> placed_;  // first -> (end, shift)
    std::map<std::uint64_t, std::uint64_t> searched_;                         // first -> end, merged
    std::atomic<bool> anyPlaced_{false};
    bool everywhere_ = false;
    std::uint64_t budget_;
    std::vector<std::uint8_t> buffer_;
    static constexpr std::size_t kCacheBytes = 64 * 1024;
    std::vector<std::uint8_t> cache_;  // bytes at cacheAt_, for soundAt
    std::uint64_t cacheAt_ = 0;
    std::vector<std::uint32_t> crcs_;
    std::vector<UnitFinder::Found> found_;
};

}  // namespace zanrs
