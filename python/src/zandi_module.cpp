// SPDX-License-Identifier: Apache-2.0 OR MIT
// zandi._zandi: fields and Reed–Solomon codes of the C library for Python.
//
// Two classes, kept small; the Python package builds its interfaces on them
// (and, when the stripe library is part of the build, the stripe codec's
// classes of stripe_module.cpp):
//   Field  a field context of GF(2^m) and its element operations;
//   Codec  an encoder and a decoder of one full-length code over a Field,
//          working on runs of words (each shortened by virtual leading zeros
//          when it is shorter than 2^m - 1), optionally through a pair of
//          symbol tables (into the code's field and back), so one class
//          serves codes whose generator is not the field's alpha and codes
//          sent in another symbol basis.
// Buffers come through the buffer protocol (bytes, bytearray, memoryview,
// NumPy arrays of bytes): read and written where they are, never copied
// whole. Calls that work on more than a few hundred bytes release the GIL;
// a call allocates its own scratch, so one Codec may serve several threads.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "module_common.hpp"
#include "zandi.h"

namespace py = pybind11;

namespace {

using zandi_python::Bytes;
using zandi_python::expectOk;
using zandi_python::Field;
using zandi_python::kReleaseAbove;

using Positions = std::vector<std::int32_t>;

class Codec {
public:
    Codec(py::object field, int parity, long long firstRoot, std::optional<py::bytes> symbolsIn,
          std::optional<py::bytes> symbolsOut)
        : fieldObject_(field), field_(field.cast<Field*>()) {
        n_ = static_cast<int>(field_->order()) - 1;
        if (n_ < 2)
            throw py::value_error(
                "GF(2) has codes of length 1 only: no Reed-Solomon code; use a field of degree 2 to 8");
        if (parity < 1 || parity >= n_)
            throw py::value_error("nsym is " + std::to_string(parity) + "; codes over GF(2^" +
                                  std::to_string(field_->degree()) + ") take 1 to " + std::to_string(n_ - 1) +
                                  " parity symbols");
        if (firstRoot < 1 || firstRoot > n_)
            throw py::value_error("first_root is " + std::to_string(firstRoot) +
                                  "; it must be a nonzero element, 1 to " + std::to_string(n_));
        nsym_ = parity;
        k_ = n_ - parity;
        if (symbolsIn.has_value() != symbolsOut.has_value())
            throw py::value_error("symbol tables come in pairs: into the code's field and back");
        if (symbolsIn) {
            const std::string in = *symbolsIn, out = *symbolsOut;
            if (in.size() != 256 || out.size() != 256)
                throw py::value_error("symbol tables have 256 entries");
            std::memcpy(in_, in.data(), 256);
            std::memcpy(out_, out.data(), 256);
            mapped_ = true;
        }
        std::int32_t size = 0;
        expectOk(zansRSEncodeGetSize_8u(n_, k_, &size), "zansRSEncodeGetSize_8u");
        encoder_.assign(static_cast<std::size_t>(size), 0);
        expectOk(zansRSDecodeGetSize_8u(n_, k_, &size), "zansRSDecodeGetSize_8u");
        decoder_.assign(static_cast<std::size_t>(size), 0);
        const auto root = static_cast<std::uint32_t>(firstRoot);
        expectOk(zansRSEncodeInit_8u(n_, k_, field_->context(), root, encoderContext()), "zansRSEncodeInit_8u");
        expectOk(zansRSDecodeInit_8u(n_, k_, field_->context(), root, decoderContext()), "zansRSDecodeInit_8u");
        expectOk(zansRSEncodeGetBufferSize_8u(encoderContext(), &encodeWork_), "zansRSEncodeGetBufferSize_8u");
        expectOk(zansRSDecodeBMGetBufferSize_8u(decoderContext(), &bmWork_), "zansRSDecodeBMGetBufferSize_8u");
        expectOk(zansRSDecodeEEGetBufferSize_8u(decoderContext(), &eeWork_), "zansRSDecodeEEGetBufferSize_8u");
    }

    int length() const { return n_; }
    int parity() const { return nsym_; }

    // Encodes `source` in chunks of `chunk` message bytes (the last one may
    // be shorter) into `dest`: each chunk followed by its parity.
    void encode(py::handle source, py::handle dest, int chunk) const {
        if (chunk < 1 || chunk > k_)
            throw py::value_error("a word carries 1 to " + std::to_string(k_) + " message bytes; asked for " +
                                  std::to_string(chunk));
        const Bytes in(source, false, "message");
        const Bytes out(dest, true, "out");
        const std::size_t total = in.size(), each = static_cast<std::size_t>(chunk);
        const std::size_t words = (total + each - 1) / each;
        const std::size_t expected = total + words * static_cast<std::size_t>(nsym_);
        if (out.size() != expected)
            throw py::value_error("out has " + std::to_string(out.size()) + " bytes; " + std::to_string(total) +
                                  " message bytes in " + std::to_string(words) + " words need " +
                                  std::to_string(expected));
        requireSymbols(in.data(), total, "message");
        std::optional<py::gil_scoped_release> unlocked;
        if (total > kReleaseAbove) unlocked.emplace();
        std::vector<std::uint8_t> word(static_cast<std::size_t>(n_)), work(static_cast<std::size_t>(encodeWork_));
        const std::uint8_t* src = in.data();
        std::uint8_t* dst = out.data();
        for (std::size_t w = 0; w < words; ++w) {
            const std::size_t len = std::min(each, total - w * each);
            if (!mapped_ && len == static_cast<std::size_t>(k_) && src != dst) {
                zansRSEncode_8u(src, dst, encoderContext(), work.data());
            } else {
                const std::size_t pad = static_cast<std::size_t>(k_) - len;
                std::memset(word.data(), 0, pad);
                for (std::size_t i = 0; i < len; ++i) word[pad + i] = mapped_ ? in_[src[i]] : src[i];
                zansRSEncode_8u(word.data(), word.data(), encoderContext(), work.data());
                std::memmove(dst, src, len);
                for (std::size_t i = 0; i < static_cast<std::size_t>(nsym_); ++i) {
                    const std::uint8_t s = word[static_cast<std::size_t>(k_) + i];
                    dst[len + i] = mapped_ ? out_[s] : s;
                }
            }
            src += len;
            dst += len + static_cast<std::size_t>(nsym_);
        }
    }

    // Corrects `words` in place, in words of `chunk` bytes (the last may be
    // shorter). `erasures` gives each word's erased positions (None: none).
    // Returns one entry a word: a tuple of the positions corrected, or None
    // when the word could not be corrected (it is then left as it was).
    //   only_erasures  success only when nothing but erased bytes changed;
    //   zero_erasures  erased bytes read as 0 (they come back as 0 when the
    //                  word is then a codeword);
    //   erasures_first positions as the erasures given, then the other
    //                  corrections in decreasing order; otherwise every
    //                  changed position in increasing order.
    py::list decode(py::handle data, int chunk, py::object erasures, bool euclid, bool onlyErasures,
                    bool zeroErasures, bool erasuresFirst) const {
        const Bytes buffer(data, true, "word");
        const std::size_t total = buffer.size();
        const auto [each, words] = layout(total, chunk);
        std::vector<Positions> erased(words);
        if (!erasures.is_none()) readErasures(erasures, each, total, erased);
        requireSymbols(buffer.data(), total, "word");
        // Results of all words in one array: word w's positions are
        // positions[begin[w] .. begin[w + 1]), or none when failed[w].
        Positions positions;
        std::vector<std::size_t> begin(words + 1, 0);
        std::vector<char> failed(words, 0);
        {
            std::optional<py::gil_scoped_release> unlocked;
            if (total > kReleaseAbove) unlocked.emplace();
            const std::size_t n = static_cast<std::size_t>(n_);
            std::vector<std::uint8_t> word(n), before(n);
            std::vector<std::uint8_t> work(static_cast<std::size_t>(euclid ? eeWork_ : bmWork_));
            std::vector<std::int32_t> list;
            std::vector<std::uint8_t> saved;  // erased bytes of a direct word, as they came
            std::vector<char> isErased(n, 0);
            for (std::size_t w = 0; w < words; ++w) {
                begin[w] = positions.size();
                std::uint8_t* at = buffer.data() + w * each;
                const std::size_t len = std::min(each, total - w * each);
                const std::size_t pad = n - len;
                // A full-length word in the code's own symbols is corrected
                // where it lies; others through the scratch word.
                const bool direct = !mapped_ && pad == 0;
                std::uint8_t* target = direct ? at : word.data();
                if (!direct) {
                    std::memset(word.data(), 0, pad);
                    if (mapped_) {
                        for (std::size_t i = 0; i < len; ++i) word[pad + i] = in_[at[i]];
                    } else {
                        std::memcpy(word.data() + pad, at, len);
                    }
                }
                list.clear();
                for (const std::int32_t p : erased[w]) {
                    const std::size_t i = static_cast<std::size_t>(p);
                    if (!isErased[i]) list.push_back(static_cast<std::int32_t>(pad + i));
                    isErased[i] = 1;
                }
                bool ok = list.size() <= static_cast<std::size_t>(nsym_);
                saved.clear();
                if (ok) {
                    if (zeroErasures) {
                        for (const std::int32_t p : list) {
                            if (direct) saved.push_back(target[p]);
                            target[p] = 0;
                        }
                    }
                    std::memcpy(before.data(), target + pad, len);
                    const std::int32_t count = static_cast<std::int32_t>(list.size());
                    const Status status =
                        euclid ? zansRSDecodeEE_8u(list.data(), count, target, decoderContext(), work.data())
                               : zansRSDecodeBM_8u(list.data(), count, target, decoderContext(), work.data());
                    // A word of a shortened code must keep its virtual zeros.
                    ok = status == StatusOk &&
                         std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(pad),
                                     [](std::uint8_t s) { return s == 0; });
                }
                if (ok && std::memcmp(target + pad, before.data(), len) != 0) {
                    appendChanges(target + pad, before.data(), len, positions);
                    if (onlyErasures)
                        ok = std::all_of(positions.begin() + static_cast<std::ptrdiff_t>(begin[w]), positions.end(),
                                         [&](std::int32_t p) { return isErased[static_cast<std::size_t>(p)] != 0; });
                }
                if (!ok) {
                    // Put back what the direct path changed: the correction
                    // that was refused, and the erased bytes read as 0.
                    if (direct) {
                        std::memcpy(at, before.data(), len);
                        for (std::size_t i = 0; i < saved.size(); ++i) at[list[i]] = saved[i];
                    }
                    positions.resize(begin[w]);
                    failed[w] = 1;
                } else {
                    if (mapped_) {
                        for (std::size_t i = 0; i < len; ++i) at[i] = out_[word[pad + i]];
                    } else if (!direct) {
                        std::memcpy(at, word.data() + pad, len);
                    }
                    auto first = positions.begin() + static_cast<std::ptrdiff_t>(begin[w]);
                    if (erasuresFirst) {
                        // The erasures as given, then the other corrections.
                        Positions others;
                        std::copy_if(first, positions.end(), std::back_inserter(others),
                                     [&](std::int32_t p) { return isErased[static_cast<std::size_t>(p)] == 0; });
                        positions.resize(begin[w]);
                        positions.insert(positions.end(), erased[w].begin(), erased[w].end());
                        positions.insert(positions.end(), others.begin(), others.end());
                    } else {
                        std::reverse(first, positions.end());
                    }
                }
                for (const std::int32_t p : erased[w]) isErased[static_cast<std::size_t>(p)] = 0;
            }
            begin[words] = positions.size();
        }
        // Built with the C API directly: a call on many words returns many tuples.
        py::list out(words);
        for (std::size_t w = 0; w < words; ++w) {
            if (failed[w]) {
                out[w] = py::none();
                continue;
            }
            py::tuple entry(begin[w + 1] - begin[w]);
            for (std::size_t i = begin[w]; i < begin[w + 1]; ++i)
                PyTuple_SET_ITEM(entry.ptr(), static_cast<Py_ssize_t>(i - begin[w]), PyLong_FromLong(positions[i]));
            PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(w), entry.release().ptr());
        }
        return out;
    }

    // One flag a word: whether it is a codeword. The decoder tells: it
    // leaves a codeword as it is, and a clean word costs it only the
    // syndromes.
    std::vector<bool> check(py::handle data, int chunk) const {
        const Bytes buffer(data, false, "word");
        const std::size_t total = buffer.size();
        const auto [each, words] = layout(total, chunk);
        std::vector<bool> flags(words, false);
        std::optional<py::gil_scoped_release> unlocked;
        if (total > kReleaseAbove) unlocked.emplace();
        const std::size_t n = static_cast<std::size_t>(n_);
        const unsigned order = field_->order();
        std::vector<std::uint8_t> word(n), before(n), work(static_cast<std::size_t>(bmWork_));
        for (std::size_t w = 0; w < words; ++w) {
            const std::uint8_t* at = buffer.data() + w * each;
            const std::size_t len = std::min(each, total - w * each);
            if (std::any_of(at, at + len, [order](std::uint8_t s) { return s >= order; })) continue;
            const std::size_t pad = n - len;
            std::memset(word.data(), 0, pad);
            for (std::size_t i = 0; i < len; ++i) word[pad + i] = mapped_ ? in_[at[i]] : at[i];
            std::memcpy(before.data(), word.data(), n);
            flags[w] = zansRSDecodeBM_8u(nullptr, 0, word.data(), decoderContext(), work.data()) == StatusOk &&
                       std::memcmp(word.data(), before.data(), n) == 0;
        }
        return flags;
    }

private:
    const RSEncodeContext_8u* encoderContext() const {
        return reinterpret_cast<const RSEncodeContext_8u*>(encoder_.data());
    }
    RSEncodeContext_8u* encoderContext() { return reinterpret_cast<RSEncodeContext_8u*>(encoder_.data()); }
    const RSDecodeContext_8u* decoderContext() const {
        return reinterpret_cast<const RSDecodeContext_8u*>(decoder_.data());
    }
    RSDecodeContext_8u* decoderContext() { return reinterpret_cast<RSDecodeContext_8u*>(decoder_.data()); }

    // The erasure lists, one a word, read with the C API (a call on many
    // words may bring many positions); each position must lie in its word.
    static void readErasures(py::handle erasures, std::size_t each, std::size_t total,
                             std::vector<Positions>& erased) {
        const py::object outer = py::reinterpret_steal<py::object>(
            PySequence_Fast(erasures.ptr(), "erasures must be a sequence of position lists, one a word"));
        if (!outer) throw py::error_already_set();
        const std::size_t lists = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(outer.ptr()));
        if (lists > erased.size())
            throw py::value_error("erasures are given for " + std::to_string(lists) + " words; the data holds " +
                                  std::to_string(erased.size()));
        for (std::size_t w = 0; w < lists; ++w) {
            const py::object inner = py::reinterpret_steal<py::object>(
                PySequence_Fast(PySequence_Fast_GET_ITEM(outer.ptr(), static_cast<Py_ssize_t>(w)),
                                "each word's erasures must be a sequence of positions"));
            if (!inner) throw py::error_already_set();
            const Py_ssize_t count = PySequence_Fast_GET_SIZE(inner.ptr());
            const long len = static_cast<long>(std::min(each, total - w * each));
            erased[w].reserve(static_cast<std::size_t>(count));
            for (Py_ssize_t i = 0; i < count; ++i) {
                const long p = PyLong_AsLong(PySequence_Fast_GET_ITEM(inner.ptr(), i));
                if (p == -1 && PyErr_Occurred()) throw py::error_already_set();
                if (p < 0 || p >= len)
                    throw py::index_error("erasure position " + std::to_string(p) + " is outside the word of " +
                                          std::to_string(len) + " bytes");
                erased[w].push_back(static_cast<std::int32_t>(p));
            }
        }
    }

    // Appends the positions where `now` differs from `was`, from the last
    // byte down, comparing eight bytes at a time.
    static void appendChanges(const std::uint8_t* now, const std::uint8_t* was, std::size_t len, Positions& out) {
        std::size_t i = len;
        for (; i >= 8; i -= 8) {
            std::uint64_t a, b;
            std::memcpy(&a, now + i - 8, 8);
            std::memcpy(&b, was + i - 8, 8);
            if (a == b) continue;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // Byte j of the block is bits 8j .. 8j+7: take the differing
            // bytes highest first without a branch per byte.
            for (std::uint64_t diff = a ^ b; diff != 0;) {
                const int byte = 7 - (__builtin_clzll(diff) >> 3);
                out.push_back(static_cast<std::int32_t>(i - 8 + static_cast<std::size_t>(byte)));
                diff &= ~(std::uint64_t{0xFF} << (8 * byte));
            }
#else
            for (std::size_t j = i; j-- > i - 8;)
                if (now[j] != was[j]) out.push_back(static_cast<std::int32_t>(j));
#endif
        }
        while (i-- > 0)
            if (now[i] != was[i]) out.push_back(static_cast<std::int32_t>(i));
    }

    // Words of `chunk` bytes, the last one possibly shorter; every word must
    // be longer than its parity.
    std::pair<std::size_t, std::size_t> layout(std::size_t total, int chunk) const {
        if (chunk <= nsym_ || chunk > n_)
            throw py::value_error("a word has " + std::to_string(nsym_ + 1) + " to " + std::to_string(n_) +
                                  " bytes; asked for " + std::to_string(chunk));
        const std::size_t each = static_cast<std::size_t>(chunk);
        const std::size_t words = (total + each - 1) / each;
        const std::size_t last = total - (words == 0 ? 0 : (words - 1) * each);
        if (words > 0 && last <= static_cast<std::size_t>(nsym_))
            throw py::value_error("the last word has " + std::to_string(last) + " bytes; a word needs more than its " +
                                  std::to_string(nsym_) + " parity bytes");
        return {each, words};
    }

    // In a field of fewer than 256 elements a byte may be no symbol at all.
    void requireSymbols(const std::uint8_t* data, std::size_t size, const char* name) const {
        const unsigned order = field_->order();
        if (order == 256) return;
        const std::uint8_t* bad = std::find_if(data, data + size, [order](std::uint8_t s) { return s >= order; });
        if (bad != data + size)
            throw py::value_error(std::string(name) + " byte " + std::to_string(bad - data) + " is " +
                                  std::to_string(*bad) + "; symbols of GF(2^" + std::to_string(field_->degree()) +
                                  ") are 0 to " + std::to_string(order - 1));
    }

    py::object fieldObject_;  // keeps the field alive while the contexts refer to it
    Field* field_;
    int n_ = 0, k_ = 0, nsym_ = 0;
    std::vector<std::uint8_t> encoder_, decoder_;
    std::int32_t encodeWork_ = 0, bmWork_ = 0, eeWork_ = 0;
    bool mapped_ = false;
    std::uint8_t in_[256] = {}, out_[256] = {};
};

}  // namespace

PYBIND11_MODULE(_zandi, m) {
    m.doc() = "The zandi C library's fields and Reed-Solomon codes (internal; use the zandi package)";

    const LibVersion* version = zandiGetLibVersion();
    m.attr("library_version") = version->versionText;

    py::class_<Field>(m, "Field")
        .def(py::init<long long>(), py::arg("polynomial"))
        .def_property_readonly("degree", &Field::degree)
        .def_property_readonly("order", &Field::order)
        .def_property_readonly("polynomial", &Field::polynomial)
        .def_property_readonly("alpha", &Field::alpha)
        .def("add", &Field::add, py::arg("a"), py::arg("b"))
        .def("mul", &Field::mul, py::arg("a"), py::arg("b"))
        .def("div", &Field::div, py::arg("a"), py::arg("b"))
        .def("inv", &Field::inv, py::arg("a"))
        .def("pow", &Field::pow, py::arg("a"), py::arg("exponent"))
        .def("exp", &Field::exp, py::arg("exponent"))
        .def("log", &Field::log, py::arg("a"));

    py::class_<Codec>(m, "Codec")
        .def(py::init<py::object, int, long long, std::optional<py::bytes>, std::optional<py::bytes>>(),
             py::arg("field"), py::arg("nsym"), py::arg("first_root"), py::arg("symbols_in") = py::none(),
             py::arg("symbols_out") = py::none())
        .def_property_readonly("length", &Codec::length)
        .def_property_readonly("nsym", &Codec::parity)
        .def("encode", &Codec::encode, py::arg("message"), py::arg("out"), py::arg("chunk"))
        .def("decode", &Codec::decode, py::arg("word"), py::arg("chunk"), py::arg("erasures") = py::none(),
             py::arg("euclid") = false, py::arg("only_erasures") = false, py::arg("zero_erasures") = false,
             py::arg("erasures_first") = false)
        .def("check", &Codec::check, py::arg("word"), py::arg("chunk"));

#if defined(ZANDI_PYTHON_STRIPE)
    zandi_python::bindStripe(m);
#endif
}
