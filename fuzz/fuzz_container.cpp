// SPDX-License-Identifier: Apache-2.0 OR MIT
// The zanrs container reader on any bytes. The first byte chooses how the
// rest is used:
//   0: the rest is the file;
//   1: the rest damages a sound container of known data (overwrites,
//      insertions, deletions, a cut), and a repair reported intact must
//      give that data back byte for byte;
//   2: the rest chooses the fields of a header copy with a sound checksum
//      (code, depth, announced length) followed by a body, so that lengths
//      and layouts no writer would make reach the reader;
//   3: the rest puts units and header copies of other protected files
//      (the same data under another identity, depth or format version, an
//      older shorter version, another version of the same length, one
//      with the other data hash) into a
//      sound container, each copy valid and claiming the place it is put
//      in, and a repair reported intact must give back the data of the
//      file whose identity it names.
// The first byte's higher bits choose how narrow the repair's column
// windows and how small its store of repaired units are (the defaults,
// or windows of a few columns that end inside units and stores of a few
// units, so damaged groups take many windows and bands). Files of any
// shape (modes 0 and 2) get windows of at least 997 columns: a forged
// group of absent units in windows of 7 columns and a store of one unit
// costs a minute a run, which finds nothing more.
// Every repair must end without a fault, write no more than it can have
// read, and never call an output intact that is shorter than announced.
// The same repair into a sink with positional writes (as an output file)
// must give the same report and bytes: the ordered output, then only the
// zeros of the extension to the described length, never written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine.hpp"
#include "format.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& knownData() {
    static const Bytes data = [] {
        Bytes d(3000);
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
        return d;
    }();
    return data;
}

zanrs::ProtectOptions knownOptions(std::uint8_t identity) {
    zanrs::ProtectOptions o;
    o.code.k = 191;
    o.depth = 3;
    o.threads = 1;
    o.identity = zanrs::Identity{identity};
    return o;
}

const Bytes& knownContainer() {
    static const Bytes file = zanrs::protectBuffer(knownData(), knownOptions(1));
    return file;
}

// Protected files that could be mistaken for the known one, with the data
// each holds.
struct Other {
    Bytes data;
    Bytes file;
};

const std::vector<Other>& others() {
    static const std::vector<Other> list = [] {
        std::vector<Other> o;
        const Bytes& data = knownData();
        Bytes changed = data;
        for (std::size_t i = 0; i < changed.size(); i += 97) changed[i] ^= 0xA5;
        const Bytes shorter(data.begin(), data.begin() + 2000);
        zanrs::ProtectOptions deeper = knownOptions(3), version2 = knownOptions(0), blake = knownOptions(6);
        deeper.depth = 5;
        version2.formatVersion = 2;
        blake.hashKind = zanrs::HashKind::blake2bLeaves;
        o.push_back({data, zanrs::protectBuffer(data, knownOptions(2))});
        o.push_back({data, zanrs::protectBuffer(data, deeper)});
        o.push_back({data, zanrs::protectBuffer(data, version2)});
        o.push_back({shorter, zanrs::protectBuffer(shorter, knownOptions(4))});
        o.push_back({changed, zanrs::protectBuffer(changed, knownOptions(5))});
        o.push_back({changed, zanrs::protectBuffer(changed, blake)});
        return o;
    }();
    return list;
}

std::uint64_t take(const std::uint8_t*& data, std::size_t& size, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes && size > 0; ++i, ++data, --size) v |= static_cast<std::uint64_t>(*data) << (8 * i);
    return v;
}

// The data of the file whose identity (or, without one, format) the
// report names, if it is the known file or one of the others.
std::vector<const Bytes*> dataNamedBy(const zanrs::RepairReport& r) {
    std::vector<const Bytes*> candidates;
    std::string why;
    auto consider = [&](const Bytes& file, const Bytes& data) {
        const std::optional<zanrs::HeaderCopy> copy = zanrs::readCopy(file.data(), why);
        if (copy && copy->identity == r.identity && copy->version == r.formatVersion) candidates.push_back(&data);
    };
    consider(knownContainer(), knownData());
    for (const Other& o : others()) consider(o.file, o.data);
    return candidates;
}

// A sink with positional writes, as an output file: it keeps what lands in
// its first bytes (as many as the ordered output has) and counts the rest.
class PositionalSink final : public zanrs::Sink {
public:
    explicit PositionalSink(std::size_t kept) : head(kept) {}
    void write(const std::uint8_t*, std::size_t) override { std::abort(); }
    bool parallelWrites() const override { return true; }
    void writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < size; ++i) {
            if (offset + i < head.size())
                head[static_cast<std::size_t>(offset + i)] = data[i];
            else
                ++beyond;
        }
    }
    void truncate(std::uint64_t size) override { length = size; }
    Bytes head;
    std::uint64_t beyond = 0, length = 0;

private:
    std::mutex mutex_;
};

bool repairs(const Bytes& file, const Bytes* original, int limits, bool byIdentity = false) {
    Bytes out;
    zanrs::RepairOptions options;
    options.threads = 1;
    const struct {
        std::uint64_t window, store;
    } narrow[] = {{0, 0}, {7, 512}, {997, 65536}, {61, 4096}};
    options.windowColumns = narrow[limits].window;
    options.storeBytes = narrow[limits].store;
    zanrs::RepairReport r;
    try {
        r = zanrs::repairBuffer(file, &out, options);
    } catch (const zanrs::FormatError&) {
        return true;
    }
    zanrs::MemoryRandomSource in(file);
    PositionalSink positional(out.size());
    const zanrs::RepairReport p = zanrs::repair(in, &positional, options);
    if (positional.head != out || positional.beyond != 0 || positional.length != r.dataLength) return false;
    if (p.intact() != r.intact() || p.unrepairedBytes != r.unrepairedBytes || p.unitsDamaged != r.unitsDamaged)
        return false;
    if (r.intact() && out.size() != r.dataLength) return false;
    if (out.size() > r.dataLength) return false;
    if (original != nullptr && r.intact() && out != *original) return false;
    if (byIdentity && r.intact() && !r.legacyFormat) {
        bool named = false;
        for (const Bytes* d : dataNamedBy(r)) named = named || out == *d;
        if (!named) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    int limits = data[0] / 4 % 4;
    if ((mode == 0 || mode == 2) && limits != 0) limits = 2;
    ++data;
    --size;
    Bytes file;
    const Bytes* original = nullptr;
    if (mode == 0) {
        file.assign(data, data + size);
    } else if (mode == 1) {
        file = knownContainer();
        original = &knownData();
        while (size >= 4 && !file.empty()) {
            const int op = static_cast<int>(take(data, size, 1) % 4);
            const std::size_t at = static_cast<std::size_t>(take(data, size, 2)) % file.size();
            const std::size_t count = static_cast<std::size_t>(take(data, size, 1));
            if (op == 0) {
                for (std::size_t i = at; i < at + count && i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(take(data, size, 1));
            } else if (op == 1) {
                file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), count % 16 + 1, std::uint8_t{0});
            } else if (op == 2) {
                file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), at + count % 16 + 1)));
            } else {
                file.resize(file.size() - std::min(file.size(), count * 8));
            }
        }
    } else if (mode == 3) {
        file = knownContainer();
        const std::size_t units = file.size() / zanrs::kUnitSize;
        while (size >= 4) {
            const Other& from = others()[static_cast<std::size_t>(take(data, size, 1)) % others().size()];
            const int kind = static_cast<int>(take(data, size, 1) % 3);
            const std::size_t fromUnits = from.file.size() / zanrs::kUnitSize;
            const std::size_t a = static_cast<std::size_t>(take(data, size, 1)) % fromUnits;
            const std::size_t b = kind == 0 ? a % units : static_cast<std::size_t>(take(data, size, 1)) % units;
            std::uint8_t* at = file.data() + b * zanrs::kUnitSize;
            if (kind < 2) {
                std::memcpy(at, from.file.data() + a * zanrs::kUnitSize, zanrs::kUnitSize);
            } else {
                // A valid copy of the other file, claiming this place.
                std::string why;
                std::optional<zanrs::HeaderCopy> copy = zanrs::readCopy(from.file.data(), why);
                if (!copy) std::abort();
                copy->unit = b;
                copy->lastUnit = b + 1 == units;
                const zanrs::UnitBytes bytes = zanrs::writeCopy(*copy);
                std::memcpy(at, bytes.data(), bytes.size());
            }
        }
    } else {
        zanrs::HeaderCopy h;
        h.code.n = static_cast<int>(take(data, size, 1));
        h.code.k = static_cast<int>(take(data, size, 1));
        h.code.firstRootExponent = static_cast<int>(take(data, size, 1));
        // Small groups keep each run fast; the depth's own range is
        // checked by the header tests.
        h.depth = 1 + static_cast<int>(take(data, size, 2) % 300);
        h.dataLength = take(data, size, 8) >> (take(data, size, 1) % 64);
        const std::uint64_t hash = take(data, size, 1);
        if (hash & 1) h.dataHash = zanrs::Digest{};
        h.hashKind = hash & 2 ? zanrs::HashKind::blake2bLeaves : zanrs::HashKind::xxh3Leaves;
        if (!zanrs::checkCodeRanges(h.code).empty() || !zanrs::checkDepth(h.code, h.depth).empty() ||
            *h.dataLength > zanrs::kMaxDataLength)
            return 0;
        const zanrs::UnitBytes copy = zanrs::writeCopy(h);
        file.assign(copy.begin(), copy.end());
        file.insert(file.end(), data, data + size);
    }
    if (!repairs(file, original, limits, mode == 3)) std::abort();
    return 0;
}
