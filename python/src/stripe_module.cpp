// SPDX-License-Identifier: Apache-2.0 OR MIT
// zandi._zandi's stripe codec: the stripe library's calls over rows of bytes.
//
//   StripeCodec  a stripe context (n shards, k of them data) over a Field:
//                encode, update, verify, correct and the one-call rebuild;
//   StripePlan   a rebuild plan for one erasure pattern, reused for stripes.
//
// A set of shards is a 2-D buffer (shards x bytes) whose rows are each
// contiguous (any row stride), or a sequence of equal-length contiguous
// buffers. The bytes are used where they lie: the rows' addresses go to the
// library. Every argument is checked here, before the call and with the
// argument's name in the message, so the library's own refusals are never
// what a caller sees. Calls over more than a few hundred bytes release the
// GIL; the work buffer of each call is its own, so codecs and plans serve
// any number of threads.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "module_common.hpp"
#include "zandi_stripe.h"

namespace zandi_python {

namespace {

using std::to_string;

// Joins a count to its noun for error messages: 1 gives "1 shard", while 0 and 3 give "0 shards"
// and "3 shards".
std::string plural(std::size_t count, const char* one, const char* many) {
    return to_string(count) + " " + (count == 1 ? one : many);
}

// The rows of one shards argument, with the buffers that hold them.
class Shards {
public:
    // `count` rows are expected, all of them written when `writable`.
    // `written`, when given, names the rows written instead (a flag a row):
    // in a sequence the others may then be read-only buffers, or None
    // where `allowMissing` says the call neither reads nor writes them.
    Shards(py::handle object, bool writable, const char* name, std::size_t count, const char* what,
           bool allowMissing = false, const std::vector<char>* written = nullptr)
        : name_(name) {
        // The flags have to be settled before the rows are read, because fromSequence looks up
        // written_[i] to choose between a read-only and a writable request. A list passed as
        // `written` replaces the uniform flags entirely, so it must hold `count` entries.
        written_.assign(count, writable ? 1 : 0);
        if (written != nullptr) written_ = *written;
        const bool anyWritten = std::find(written_.begin(), written_.end(), 1) != written_.end();
        // The buffer test comes first because a NumPy array can satisfy both tests and should be
        // taken as one block. A plain bytes object also lands here and is refused for having one
        // dimension. A str is a sequence too, so it is ruled out by name and gets the type error
        // that describes the accepted forms.
        if (PyObject_CheckBuffer(object.ptr())) {
            fromArray(object, anyWritten, count, what);
        } else if (PySequence_Check(object.ptr()) && !PyUnicode_Check(object.ptr())) {
            fromSequence(object, count, what, allowMissing);
        } else {
            throw py::type_error(std::string(name) + " must be a 2-D array of bytes (shards x bytes) or a list of " +
                                 "equal-length buffers; got " + std::string(Py_TYPE(object.ptr())->tp_name));
        }
        // Rows that are only read may alias one another, so this check is skipped when nothing is
        // written. It runs in the constructor, which leaves callers only the comparison between
        // two different arguments.
        if (anyWritten) requireDisjoint(*this, *this);
    }
    // A copy would release the same Python buffers a second time, so the object stays where it was
    // built.
    Shards(const Shards&) = delete;
    Shards& operator=(const Shards&) = delete;

    // The library receives this table as it stands. An entry is null where the caller passed None,
    // which can only happen with allowMissing; requireUsedRows then refuses the gaps that matter.
    std::uint8_t* const* rows() const { return rows_.data(); }
    std::uint8_t* row(std::size_t i) const { return rows_[i]; }
    std::size_t count() const { return rows_.size(); }
    std::uint64_t length() const { return length_; }
    const std::string& name() const { return name_; }

    // No row of `out` may share a byte with another row of `out`, nor with
    // a row of `in` (when they are different arguments).
    static void requireDisjoint(const Shards& out, const Shards& in) {
        // Rows of zero bytes cover no memory, so even equal addresses are no conflict.
        if (out.length_ == 0) return;
        // Passing the same object twice selects the check within one set. There a row must not be
        // compared with itself, which the neighbour scan avoids.
        if (&out == &in) {
            const auto starts = out.sortedStarts();
            // Example with rows of 128 bytes: starts 1000 and 1100 lie 100 apart, less than 128,
            // so they overlap, and the call fails if either row is written. Starts 1000 and 1128
            // lie exactly 128 apart and only touch, which is allowed.
            const auto len = static_cast<std::uintptr_t>(out.length_);
            // Rows have one length, so a written row that overlaps any row
            // overlaps its neighbour in address order.
            for (std::size_t j = 1; j < starts.size(); ++j)
                if (starts[j].first - starts[j - 1].first < len &&
                    (out.written_[starts[j].second] || out.written_[starts[j - 1].second]))
                    throw py::value_error(out.name_ + " rows " +
                                          to_string(std::min(starts[j - 1].second, starts[j].second)) + " and " +
                                          to_string(std::max(starts[j - 1].second, starts[j].second)) +
                                          " share memory; a shard written must have bytes of its own");
            return;
        }
        // Rows of `in` left as None have no address to compare. The test assumes both sets have
        // the same row length, so requireSameLength has to come first.
        for (std::size_t i = 0; i < in.rows_.size(); ++i)
            if (in.rows_[i] != nullptr) out.requireApart(in.rows_[i], in.name_ + " row " + to_string(i));
    }

    // No row of this (written) set may share a byte with the `length()`
    // bytes at `input`.
    void requireApart(const std::uint8_t* input, const std::string& what) const {
        if (length_ == 0) return;
        // The addresses are compared as integers, since ordering pointers into unrelated buffers
        // with < has no specified result in C++.
        const auto a = reinterpret_cast<std::uintptr_t>(input);
        const auto len = static_cast<std::uintptr_t>(length_);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // A row that is missing or only read cannot damage the input, so it takes no part in
            // the test.
            if (rows_[i] == nullptr || !written_[i]) continue;
            const auto b = reinterpret_cast<std::uintptr_t>(rows_[i]);
            // Two half-open ranges overlap exactly when each starts before the other ends. With 16
            // bytes at a = 1000 and b = 1016, the first test holds (1000 < 1032) but the second
            // does not (1016 < 1016), so adjacent buffers pass.
            if (a < b + len && b < a + len)
                throw py::value_error(name_ + " row " + to_string(i) + " shares memory with " + what +
                                      "; outputs must not overlap inputs");
        }
    }

private:
    // The buffers held, released however the constructor ends.
    struct Views {
        std::vector<Py_buffer> list;
        Views() = default;
        // Copying the list would lead to a second PyBuffer_Release for the same view.
        Views(const Views&) = delete;
        Views& operator=(const Views&) = delete;
        // When the Shards constructor throws, its own destructor does not run, but those of its
        // finished members do. Keeping the release here is what frees the views already taken when
        // a later row is refused. It needs the GIL, so a Shards object must not be destroyed while
        // the GIL is released.
        ~Views() {
            for (Py_buffer& view : list) PyBuffer_Release(&view);
        }
    };

    // Lists the present rows as (address, row index), sorted by address. The index travels along
    // so that the caller can look up the written flag and name the row in a message; missing rows
    // are left out.
    std::vector<std::pair<std::uintptr_t, std::size_t>> sortedStarts() const {
        std::vector<std::pair<std::uintptr_t, std::size_t>> starts;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i] != nullptr) starts.emplace_back(reinterpret_cast<std::uintptr_t>(rows_[i]), i);
        std::sort(starts.begin(), starts.end());
        return starts;
    }

    // Takes one 2-D buffer. An array is exported as a whole, so a single written row makes the
    // request writable for the entire array, unlike the per-item choice in fromSequence.
    void fromArray(py::handle object, bool writable, std::size_t count, const char* what) {
        Py_buffer view{};
        if (PyObject_GetBuffer(object.ptr(), &view, PyBUF_STRIDES | (writable ? PyBUF_WRITABLE : 0)) != 0) {
            PyErr_Clear();
            throw py::type_error(name_ + (writable ? " must be a writable array of bytes (shards x bytes) whose rows "
                                                     "are contiguous"
                                                   : " must be an array of bytes (shards x bytes) whose rows are "
                                                     "contiguous"));
        }
        // Stored before the checks below so that views_ releases the buffer if one of them throws.
        views_.list.push_back(view);
        // Only the size of the items is tested, not their type, so signed bytes pass as well.
        if (view.itemsize != 1)
            throw py::type_error(name_ + " must hold single bytes (dtype uint8); its items have " +
                                 to_string(view.itemsize) + " bytes");
        if (view.ndim != 2)
            throw py::value_error(name_ + " must be 2-D (shards x bytes); it has " +
                                  plural(static_cast<std::size_t>(view.ndim), "dimension", "dimensions"));
        const auto rows = static_cast<std::size_t>(view.shape[0]);
        const auto length = static_cast<std::size_t>(view.shape[1]);
        requireCount(rows, count, what);
        // With 0 or 1 bytes in a row the stride along it is never used to reach another byte, so
        // its value does not matter. For longer rows it must be 1, because the library is given
        // just a start address and a length.
        if (length > 1 && view.strides[1] != 1)
            throw py::value_error(name_ + " must have contiguous rows (a stride of 1 byte along them); it has " +
                                  to_string(view.strides[1]));
        length_ = length;
        auto* base = static_cast<std::uint8_t*>(view.buf);
        rows_.resize(rows);
        // The row stride may exceed the row length: with 4096-byte rows taken from an array of
        // stride 8192, row 2 starts at base + 16384. The index is cast to a signed type so that a
        // negative stride, as in an array flipped along its first axis, also steps correctly.
        for (std::size_t i = 0; i < rows; ++i) rows_[i] = base + static_cast<Py_ssize_t>(i) * view.strides[0];
    }

    // Takes one buffer per row and fills rows_ in sequence order. Each item is requested with the
    // access its own flag asks for, so a rebuild can mix read-only survivors with writable
    // targets.
    void fromSequence(py::handle object, std::size_t count, const char* what, bool allowMissing) {
        // PySequence_Fast returns a new reference, which the steal hands to `sequence`. The items
        // read from it below are borrowed and rely on that reference staying held.
        const py::object sequence = py::reinterpret_steal<py::object>(
            PySequence_Fast(object.ptr(), "shards must be a sequence of buffers"));
        if (!sequence) throw py::error_already_set();
        const auto rows = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(sequence.ptr()));
        requireCount(rows, count, what);
        views_.list.reserve(rows);  // the views stay where they were filled in
        // Starting from null lets a None item simply be skipped below.
        rows_.assign(rows, nullptr);
        // Remembers which row set the common length. A separate marker is needed because length_
        // == 0 is also what a valid empty first buffer gives, and because leading None items may
        // put the first real buffer at a later index.
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < rows; ++i) {
            PyObject* item = PySequence_Fast_GET_ITEM(sequence.ptr(), static_cast<Py_ssize_t>(i));
            const std::string at = name_ + "[" + to_string(i) + "]";
            if (item == Py_None) {
                if (!allowMissing) throw py::type_error(at + " is None; this call uses every shard");
                continue;
            }
            Py_buffer view{};
            const bool writable = written_[i] != 0;
            const int flags = PyBUF_C_CONTIGUOUS | (writable ? PyBUF_WRITABLE : 0);
            // The Python error is replaced by one that names the argument and the position, such
            // as "shards[3]".
            if (PyObject_GetBuffer(item, &view, flags) != 0) {
                PyErr_Clear();
                throw py::type_error(at + (writable ? " must be a writable contiguous buffer of bytes (bytearray, "
                                                      "NumPy uint8 array)"
                                                    : " must be a contiguous buffer of bytes (bytes, bytearray, "
                                                      "memoryview, NumPy uint8 array)") +
                                     "; got " + std::string(Py_TYPE(item)->tp_name));
            }
            // From here views_ owns the release, so the throws below do not leak this buffer.
            views_.list.push_back(view);
            if (view.itemsize != 1)
                throw py::type_error(at + " must hold single bytes; its items have " + to_string(view.itemsize) +
                                     " bytes");
            // len counts bytes over all dimensions, so a C-contiguous buffer of more than one
            // dimension is accepted and treated as a flat row.
            const auto length = static_cast<std::size_t>(view.len);
            if (!first) {
                first = i;
                length_ = length;
            } else if (length != length_) {
                throw py::value_error(at + " has " + to_string(length) + " bytes; " + name_ + "[" +
                                      to_string(*first) + "] has " + to_string(length_) +
                                      " (the shards of a stripe have one length)");
            }
            rows_[i] = static_cast<std::uint8_t*>(view.buf);
        }
    }

    // The count has to match exactly: the library is passed no row count along with the table, so
    // a short table would be read past its end.
    void requireCount(std::size_t rows, std::size_t count, const char* what) const {
        if (rows != count)
            throw py::value_error(name_ + " has " + plural(rows, "shard", "shards") + "; this code takes " +
                                  to_string(count) + " " + what);
    }

    std::string name_;
    // Owns the buffers that rows_ points into; the addresses are valid only while these views are
    // held.
    Views views_;
    // One flag a row, nonzero where the call writes it. It decides the access requested in
    // fromSequence and which overlaps count as conflicts.
    std::vector<char> written_;
    std::vector<std::uint8_t*> rows_;
    std::uint64_t length_ = 0;
};

// The library takes one length for both sets, so they must agree before its call and before any
// overlap test between them.
void requireSameLength(const Shards& a, const Shards& b) {
    if (a.length() != b.length())
        throw py::value_error(a.name() + " shards have " + to_string(a.length()) + " bytes; " + b.name() +
                              " shards have " + to_string(b.length()));
}

// An optional GIL release for calls on enough bytes to be worth it.
class Unlocked {
public:
    // The optional stays empty for small calls, which then keep the GIL. Callers pass the bytes
    // read plus written: 6 rows of 40 bytes make 240 and keep it, 6 rows of 64 make 384 and
    // release it. No Python object may be touched while this lives. Declared after the Shards and
    // Bytes objects, it is destroyed before them, also when expectOk throws, so the GIL is back
    // when their buffers are released.
    explicit Unlocked(std::uint64_t bytes) {
        if (bytes > kReleaseAbove) release_.emplace();
    }

private:
    std::optional<py::gil_scoped_release> release_;
};

// A list of shard indices: each in 0 .. n-1, none twice.
std::vector<std::int32_t> readIndices(py::handle object, const char* name, int n) {
    const py::object sequence = py::reinterpret_steal<py::object>(
        PySequence_Fast(object.ptr(), (std::string(name) + " must be a sequence of shard indices").c_str()));
    if (!sequence) {
        PyErr_Clear();
        throw py::type_error(std::string(name) + " must be a sequence of shard indices; got " +
                             std::string(Py_TYPE(object.ptr())->tp_name));
    }
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence.ptr());
    std::vector<std::int32_t> out;
    std::vector<char> seen(static_cast<std::size_t>(n), 0);
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(sequence.ptr(), i);
        // Anything with __index__ (NumPy integers too), nothing else.
        const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(item));
        if (!index) {
            PyErr_Clear();
            throw py::type_error(std::string(name) + " holds " + std::string(Py_TYPE(item)->tp_name) +
                                 "; shard indices are integers");
        }
        // An integer too big for long long sets `overflow` instead of raising, so it gets the same
        // range message as 300 or -1 would. The text is made from the Python integer, which still
        // holds the true value.
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
        if (overflow != 0 || v < 0 || v >= n)
            throw py::index_error(std::string(name) + " holds shard " + py::str(index).cast<std::string>() +
                                  "; shards are 0 to " + to_string(n - 1));
        if (seen[static_cast<std::size_t>(v)])
            throw py::value_error(std::string(name) + " lists shard " + to_string(v) + " twice");
        // Because repeats are refused, the size of the returned list is a true number of distinct
        // shards, which the callers compare with n - k.
        seen[static_cast<std::size_t>(v)] = 1;
        out.push_back(static_cast<std::int32_t>(v));
    }
    return out;
}

// The library takes its list capacities as 32-bit integers. A larger limit is lowered to
// 2147483647 rather than refused, since it only caps how many entries are reported.
std::int32_t readLimit(long long limit) {
    if (limit < 0) throw py::value_error("limit is " + to_string(limit) + "; it must be 0 or more");
    return static_cast<std::int32_t>(std::min<long long>(limit, std::numeric_limits<std::int32_t>::max()));
}

// `count` is the full number found and may exceed what the list had room for: with count 10 and
// room for 4, the tuple has 4 entries. The minimum also keeps entries the library did not fill
// from being shown.
py::tuple columnsTuple(const std::vector<std::uint64_t>& columns, std::uint64_t count) {
    const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(count, columns.size()));
    py::tuple out(shown);
    // PyTuple_SET_ITEM takes over the new reference, so nothing is released here. The GIL must be
    // held.
    for (std::size_t i = 0; i < shown; ++i)
        PyTuple_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), PyLong_FromUnsignedLongLong(columns[i]));
    return out;
}

// An erasure pattern as the plan functions take it: every shard erased,
// and those to rebuild (all erased shards when `wanted` is None).
struct Pattern {
    // When built by readPattern, neither list has repeats, `wanted` is a subset of `erased`, and
    // `erased` has at most n - k entries.
    std::vector<std::int32_t> erased, wanted;
};

// Shared by the one-call rebuild and the plan, so both accept the same patterns. With n = 14 and k
// = 10, up to 4 shards may be erased.
Pattern readPattern(py::handle erased, py::handle wanted, int n, int k) {
    Pattern pattern;
    pattern.erased = readIndices(erased, "erased", n);
    if (pattern.erased.size() > static_cast<std::size_t>(n - k))
        throw py::value_error("erased has " + plural(pattern.erased.size(), "shard", "shards") +
                              "; this code rebuilds at most " + to_string(n - k));
    // None and an empty list differ: None asks for all erased shards in the order given, while an
    // empty list asks for none of them.
    if (wanted.is_none()) {
        pattern.wanted = pattern.erased;
        return pattern;
    }
    pattern.wanted = readIndices(wanted, "wanted", n);
    // `wanted` has no repeats either, so passing this test also means it is no longer than
    // `erased`.
    for (const std::int32_t s : pattern.wanted)
        if (std::find(pattern.erased.begin(), pattern.erased.end(), s) == pattern.erased.end())
            throw py::value_error("wanted holds shard " + to_string(s) + ", which is not erased");
    return pattern;
}

// A flag a shard: whether a rebuild of `pattern` writes it.
std::vector<char> rowsWritten(const Pattern& pattern, int n) {
    std::vector<char> written(static_cast<std::size_t>(n), 0);
    for (const std::int32_t s : pattern.wanted) written[static_cast<std::size_t>(s)] = 1;
    return written;
}

// Every row a rebuild of `pattern` reads or writes must be present: each
// surviving data shard, the first surviving parity shards (as many as data
// shards are erased) and the shards it rebuilds.
void requireUsedRows(const Shards& shards, const Pattern& pattern, int n, int k) {
    std::vector<char> erased(static_cast<std::size_t>(n), 0);
    for (const std::int32_t s : pattern.erased) erased[static_cast<std::size_t>(s)] = 1;
    int lostData = 0;
    for (int s = 0; s < k; ++s) lostData += erased[static_cast<std::size_t>(s)];
    auto require = [&](int s, const char* use) {
        if (shards.row(static_cast<std::size_t>(s)) == nullptr)
            throw py::value_error(shards.name() + "[" + to_string(s) + "] is None; the rebuild " + use + " it");
    };
    for (const std::int32_t s : pattern.wanted) require(s, "writes");
    // With nothing to rebuild no row is read, so even a list made up of None is accepted.
    if (pattern.wanted.empty()) return;
    for (int s = 0; s < k; ++s)
        if (!erased[static_cast<std::size_t>(s)]) require(s, "reads");
    // Enough parity rows always remain: at most n - k shards are erased in total, so the surviving
    // parity shards number at least as many as the lost data shards.
    for (int s = k, taken = 0; s < n && taken < lostData; ++s)
        if (!erased[static_cast<std::size_t>(s)]) {
            require(s, "reads");
            ++taken;
        }
}

// A call's work buffer, left uninitialised: the library writes before it
// reads, and clearing most of a megabyte would cost a few percent of a call.
std::unique_ptr<std::uint8_t[]> scratch(std::int32_t size) {
    return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
}

// Holds the library's stripe context as raw bytes in storage_, set up once in the constructor. The
// Python-facing methods are const and keep their changing state in locals, which is what lets
// several threads use one codec.
class StripeCodec {
public:
    StripeCodec(py::object field, int n, int k, long long firstRoot)
        : fieldObject_(field), field_(field.cast<Field*>()), n_(n), k_(k) {
        if (field_->degree() != 8)
            throw py::value_error("field has degree " + to_string(field_->degree()) +
                                  "; the stripe codec works over fields of degree 8");
        if (n < 2 || n > 255) throw py::value_error("n is " + to_string(n) + "; a stripe has 2 to 255 shards");
        if (k < 1 || k >= n)
            throw py::value_error("k is " + to_string(k) + "; a stripe of " + to_string(n) + " shards has 1 to " +
                                  to_string(n - 1) + " data shards");
        // The range is tested on the long long, before the cast to 32 bits; otherwise 4294967297
        // would wrap to 1 and be accepted.
        if (firstRoot < 1 || firstRoot > 255)
            throw py::value_error("first_root is " + to_string(firstRoot) + "; it must be a nonzero element, 1 to 255");
        // The order matters: the size is needed to allocate storage_, the context is initialised
        // in that storage, and the work buffer size is then asked of the initialised context.
        std::int32_t size = 0;
        expectOk(zansStripeGetSize_8u(n, k, &size), "zansStripeGetSize_8u");
        storage_.assign(static_cast<std::size_t>(size), 0);
        expectOk(zansStripeInit_8u(n, k, field_->context(), static_cast<std::uint32_t>(firstRoot), context()),
                 "zansStripeInit_8u");
        expectOk(zansStripeGetBufferSize_8u(context(), &workSize_), "zansStripeGetBufferSize_8u");
    }

    int n() const { return n_; }
    int k() const { return k_; }
    const StripeContext_8u* context() const { return reinterpret_cast<const StripeContext_8u*>(storage_.data()); }

    // Reads the k data rows and writes the n - k parity rows. The constructor of `out` has already
    // checked the parity rows against one another, which leaves the length and the overlap with
    // the data to check here.
    void encode(py::handle data, py::handle parity) const {
        const Shards in(data, false, "data", static_cast<std::size_t>(k_), "data shards");
        const Shards out(parity, true, "parity", static_cast<std::size_t>(n_ - k_), "parity shards");
        requireSameLength(out, in);
        Shards::requireDisjoint(out, in);
        // k rows are read and n - k written, n rows in total.
        const Unlocked unlocked(in.length() * static_cast<std::uint64_t>(n_));
        expectOk(zansStripeEncode_8u(in.rows(), out.rows(), in.length(), context()), "zansStripeEncode_8u");
    }

    // parity (=, or ^= with accumulate) the contribution of data shards
    // first .. first + count - 1, given as `data`.
    void encodePart(long long first, long long count, py::handle data, py::handle parity, bool accumulate) const {
        // first == k passes, but the next check then leaves 0 as the only possible count. With k =
        // 10 and first = 7, count may be 0 to 3. Because `first` is already known to lie in 0 ..
        // k, the subtraction there cannot overflow.
        if (first < 0 || first > k_)
            throw py::index_error("first is " + to_string(first) + "; the data shards are 0 to " + to_string(k_ - 1));
        if (count < 0 || count > k_ - first)
            throw py::value_error("data has " + to_string(count) + " shards; from shard " + to_string(first) +
                                  " at most " + to_string(k_ - first) + " remain");
        const Shards out(parity, true, "parity", static_cast<std::size_t>(n_ - k_), "parity shards");
        // With no data shards there is no input row to supply a length, so the parity rows give
        // it, and `data` is not examined at all. The parity table also fills the input parameter,
        // so that a valid pointer is passed.
        if (count == 0) {
            const Unlocked unlocked(out.length() * static_cast<std::uint64_t>(n_ - k_));
            expectOk(zansStripeEncodePart_8u(static_cast<std::int32_t>(first), 0, out.rows(), out.rows(), out.length(),
                                             accumulate ? 1 : 0, context()),
                     "zansStripeEncodePart_8u");
            return;
        }
        const Shards in(data, false, "data", static_cast<std::size_t>(count), "data shards");
        requireSameLength(out, in);
        Shards::requireDisjoint(out, in);
        // Unlike a full encode, only `count` data rows are read, so the estimate uses count + (n -
        // k) rows.
        const Unlocked unlocked(in.length() * static_cast<std::uint64_t>(count + n_ - k_));
        expectOk(zansStripeEncodePart_8u(static_cast<std::int32_t>(first), static_cast<std::int32_t>(count), in.rows(),
                                         out.rows(), in.length(), accumulate ? 1 : 0, context()),
                 "zansStripeEncodePart_8u");
    }

    // Brings the parity up to date after one data shard changes, from its old and new bytes alone;
    // the other data shards are not needed. The caller must pass the bytes the parity was computed
    // from as `old`.
    void update(long long index, py::handle oldData, py::handle newData, py::handle parity) const {
        if (index < 0 || index >= k_)
            throw py::index_error("index is " + to_string(index) + "; the data shards are 0 to " + to_string(k_ - 1));
        const Bytes before(oldData, false, "old");
        const Bytes after(newData, false, "new");
        const Shards out(parity, true, "parity", static_cast<std::size_t>(n_ - k_), "parity shards");
        // Both lengths must be checked before requireApart, which assumes that its input is as
        // long as the parity rows.
        if (before.size() != out.length())
            throw py::value_error("old has " + to_string(before.size()) + " bytes; the parity shards have " +
                                  to_string(out.length()));
        if (after.size() != out.length())
            throw py::value_error("new has " + to_string(after.size()) + " bytes; the parity shards have " +
                                  to_string(out.length()));
        // `old` and `new` are each kept apart from the parity rows, but not from each other: both
        // are only read, so they may share memory.
        out.requireApart(before.data(), "old");
        out.requireApart(after.data(), "new");
        // Two data buffers are read and n - k parity rows updated, hence n - k + 2 rows.
        const Unlocked unlocked(out.length() * static_cast<std::uint64_t>(n_ - k_ + 2));
        expectOk(zansStripeUpdate_8u(static_cast<std::int32_t>(index), before.data(), after.data(), out.rows(), out.length(), context()),
                 "zansStripeUpdate_8u");
    }

    // (number of columns that are not codewords, the first `limit` of them)
    py::tuple verify(py::handle shards, long long limit) const {
        const std::int32_t capacity = readLimit(limit);
        const Shards all(shards, false, "shards", static_cast<std::size_t>(n_), "shards");
        // There can be no more bad columns than columns, so a large limit does not cause a large
        // allocation: a limit of 1000000 on shards of 4096 bytes reserves 4096 entries. The size
        // also fits the 32-bit capacity passed below, since it never exceeds `capacity`.
        std::vector<std::uint64_t> columns(static_cast<std::size_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(capacity), all.length())));
        std::uint64_t bad = 0;
        {
            // The inner block ends before the result is built, because creating Python objects
            // needs the GIL back.
            const Unlocked unlocked(all.length() * static_cast<std::uint64_t>(n_));
            const auto work = scratch(workSize_);
            expectOk(zansStripeVerify_8u(all.rows(), all.length(), columns.data(),
                                         static_cast<std::int32_t>(columns.size()), &bad, context(), work.get()),
                     "zansStripeVerify_8u");
        }
        return py::make_tuple(bad, columnsTuple(columns, bad));
    }

    // (every column now a codeword, errors corrected, the first `limit` of
    // them as (column, shard, value), uncorrectable columns, the first
    // `limit` of them)
    py::tuple correct(py::handle shards, py::handle erased, long long limit) const {
        // The arguments that need no buffers are checked first. The shards are then opened
        // writable as a whole, since an error may turn up in any row, not just in the erased ones.
        const std::int32_t capacity = readLimit(limit);
        std::vector<std::int32_t> list = readIndices(erased, "erased", n_);
        if (list.size() > static_cast<std::size_t>(n_ - k_))
            throw py::value_error("erased has " + plural(list.size(), "shard", "shards") +
                                  "; this code corrects at most " + to_string(n_ - k_));
        const Shards all(shards, true, "shards", static_cast<std::size_t>(n_), "shards");
        // Sizes the lists by what can occur: with n = 14, k = 10 and 4096-byte shards, at most 2
        // errors a column give 8192 fixes and at most 4096 columns can fail. The smaller of this
        // bound and the limit is allocated.
        const std::uint64_t length = all.length();
        // At most (n - k) / 2 errors a column are corrected.
        const std::uint64_t mostFixes = length * static_cast<std::uint64_t>((n_ - k_) / 2);
        std::vector<StripeFix> fixes(
            static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(capacity), mostFixes)));
        std::vector<std::uint64_t> failed(
            static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(capacity), length)));
        std::uint64_t fixCount = 0, failedCount = 0;
        // Declared outside the block because it is judged only after the GIL has been taken back.
        Status status;
        {
            const Unlocked unlocked(length * static_cast<std::uint64_t>(n_));
            const auto work = scratch(workSize_);
            status = zansStripeCorrect_8u(list.empty() ? nullptr : list.data(), static_cast<std::int32_t>(list.size()),
                                          all.rows(), length, fixes.data(), static_cast<std::int32_t>(fixes.size()),
                                          &fixCount, failed.data(), static_cast<std::int32_t>(failed.size()),
                                          &failedCount, context(), work.get());
        }
        // A decode failure is an ordinary outcome here: it makes the first item of the result
        // False and the failed columns are listed. Other failures raise.
        if (status != StatusDecodeFailure) expectOk(status, "zansStripeCorrect_8u");
        // fixCount is the full number of corrections and may be larger than the list, so only the
        // entries that were stored are converted.
        const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(fixCount, fixes.size()));
        py::tuple fixTuple(shown);
        for (std::size_t i = 0; i < shown; ++i)
            PyTuple_SET_ITEM(fixTuple.ptr(), static_cast<Py_ssize_t>(i),
                             py::make_tuple(fixes[i].column, fixes[i].shard, fixes[i].value).release().ptr());
        return py::make_tuple(status == StatusOk, fixCount, fixTuple, failedCount, columnsTuple(failed, failedCount));
    }

    // Rebuilds without keeping a plan; for many stripes with the same erasures StripePlan prepares
    // the pattern once. The written flags must exist before the shards are opened, and the
    // presence check needs the opened rows.
    void rebuild(py::handle shards, py::handle erased, py::handle wanted) const {
        const Pattern pattern = readPattern(erased, wanted, n_, k_);
        const std::vector<char> written = rowsWritten(pattern, n_);
        const Shards all(shards, false, "shards", static_cast<std::size_t>(n_), "shards", true, &written);
        requireUsedRows(all, pattern, n_, k_);
        const auto rows = static_cast<std::int32_t>(pattern.wanted.size());
        std::int32_t size = 0;
        // The work buffer for the one-call rebuild is sized like a plan for the same number of
        // wanted shards, not by workSize_.
        expectOk(zansStripePlanGetSize_8u(n_, k_, rows, &size), "zansStripePlanGetSize_8u");
        // The estimate counts k rows read and `rows` rows written.
        const Unlocked unlocked(all.length() * static_cast<std::uint64_t>(k_ + rows));
        const auto work = scratch(size);
        expectOk(zansStripeRebuildOnce_8u(data(pattern.erased), static_cast<std::int32_t>(pattern.erased.size()),
                                          data(pattern.wanted), rows, all.rows(), all.length(), context(),
                                          work.get()),
                 "zansStripeRebuildOnce_8u");
    }

private:
    // The writable view of the context, used by the constructor to initialise it.
    StripeContext_8u* context() { return reinterpret_cast<StripeContext_8u*>(storage_.data()); }
    // A list's address, or a non-null one for an empty list: a null list
    // would mean "every erased shard".
    static const std::int32_t* data(const std::vector<std::int32_t>& list) {
        // The value is never meant to be read, as the count passed with it is 0; only its non-null
        // address matters. Being static, it stays valid for the whole call.
        static const std::int32_t none = 0;
        return list.empty() ? &none : list.data();
    }

    py::object fieldObject_;  // keeps the field context alive while the stripe context refers to it
    Field* field_;
    int n_, k_;
    std::vector<std::uint8_t> storage_;
    // Bytes of scratch that verify and correct allocate for a call. It is fixed once the
    // constructor has run.
    std::int32_t workSize_ = 0;
};

// Does the pattern checks and the plan setup once, so that each rebuild only has to open and check
// the shards of its stripe.
class StripePlan {
public:
    StripePlan(const StripeCodec& codec, py::handle erased, py::handle wanted)
        : n_(codec.n()), k_(codec.k()), pattern_(readPattern(erased, wanted, n_, k_)) {
        const auto rows = static_cast<std::int32_t>(pattern_.wanted.size());
        std::int32_t size = 0;
        expectOk(zansStripePlanGetSize_8u(n_, k_, rows, &size), "zansStripePlanGetSize_8u");
        storage_.assign(static_cast<std::size_t>(size), 0);
        // As in StripeCodec::data, an empty list is passed as a non-null address with count 0, so
        // that "rebuild nothing" is not taken for "rebuild every erased shard".
        static const std::int32_t none = 0;
        const std::int32_t* erasedList = pattern_.erased.empty() ? &none : pattern_.erased.data();
        const std::int32_t* wantedList = pattern_.wanted.empty() ? &none : pattern_.wanted.data();
        expectOk(zansStripePlanInit_8u(erasedList, static_cast<std::int32_t>(pattern_.erased.size()), wantedList, rows,
                                       codec.context(), reinterpret_cast<StripePlan_8u*>(storage_.data())),
                 "zansStripePlanInit_8u");
    }

    // Both getters return copies, which pybind11 turns into new Python lists; changing such a list
    // does not affect the plan. If `wanted` was None, its list equals the erased one.
    std::vector<std::int32_t> erased() const { return pattern_.erased; }
    std::vector<std::int32_t> wanted() const { return pattern_.wanted; }

    // The plan is passed as const and no work buffer is needed, so the call changes nothing in
    // this object. The rows must still be checked each time, because every call brings different
    // buffers.
    void rebuild(py::handle shards) const {
        const std::vector<char> written = rowsWritten(pattern_, n_);
        const Shards all(shards, false, "shards", static_cast<std::size_t>(n_), "shards", true, &written);
        requireUsedRows(all, pattern_, n_, k_);
        const Unlocked unlocked(all.length() * static_cast<std::uint64_t>(k_ + pattern_.wanted.size()));
        expectOk(zansStripeRebuild_8u(all.rows(), all.length(), reinterpret_cast<const StripePlan_8u*>(storage_.data())),
                 "zansStripeRebuild_8u");
    }

private:
    // n_ and k_ must stay declared before pattern_: members are initialised in declaration order,
    // and readPattern is called with both.
    int n_, k_;
    Pattern pattern_;
    std::vector<std::uint8_t> storage_;
};

}  // namespace

// The buffer arguments are plain handles, so pybind11 lets objects of any type through and the
// methods raise the errors themselves. The names given here match those in the messages, such as
// "old" and "new". No argument has a default, so Python callers must pass them all, including
// `limit`, `accumulate` and a None for `wanted`.
void bindStripe(py::module_& m) {
    py::class_<StripeCodec>(m, "StripeCodec")
        .def(py::init<py::object, int, int, long long>(), py::arg("field"), py::arg("n"), py::arg("k"),
             py::arg("first_root"))
        .def_property_readonly("n", &StripeCodec::n)
        .def_property_readonly("k", &StripeCodec::k)
        .def("encode", &StripeCodec::encode, py::arg("data"), py::arg("parity"))
        .def("encode_part", &StripeCodec::encodePart, py::arg("first"), py::arg("count"), py::arg("data"),
             py::arg("parity"), py::arg("accumulate"))
        .def("update", &StripeCodec::update, py::arg("index"), py::arg("old"), py::arg("new"), py::arg("parity"))
        .def("verify", &StripeCodec::verify, py::arg("shards"), py::arg("limit"))
        .def("correct", &StripeCodec::correct, py::arg("shards"), py::arg("erased"), py::arg("limit"))
        .def("rebuild", &StripeCodec::rebuild, py::arg("shards"), py::arg("erased"), py::arg("wanted"));
    // Registered after StripeCodec, so that the constructor's signature in the docstring shows the
    // Python name of the codec type.
    py::class_<StripePlan>(m, "StripePlan")
        .def(py::init<const StripeCodec&, py::handle, py::handle>(), py::arg("codec"), py::arg("erased"),
             py::arg("wanted"))
        .def_property_readonly("erased", &StripePlan::erased)
        .def_property_readonly("wanted", &StripePlan::wanted)
        .def("rebuild", &StripePlan::rebuild, py::arg("shards"));
}

}  // namespace zandi_python
