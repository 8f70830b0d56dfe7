// SPDX-License-Identifier: Apache-2.0 OR MIT
// zandi.hpp — a header-only C++ layer over the zandi C interface (C++17 or
// later).
//
//   zandi::Field    a field GF(2^m) from a bit mask (0x11D) or coefficients
//   zandi::Poly     a polynomial over a field, with value semantics
//   zandi::Code     a Reed–Solomon code: field, length n, message length k
//                   and first root, zandi::FirstRoot{element} or
//                   zandi::FirstRootExponent{b} (never a bare integer);
//                   any n up to 2^m - 1 (shortened codes are padded with
//                   virtual zeros); refused when built if it cannot work
//   zandi::Encoder  systematic encoder of a code
//   zandi::Decoder  errors-and-erasures decoder of a code (Berlekamp–Massey
//                   or Euclid) that reports what it corrected, with a
//                   correction radius
//
// Ownership: every object allocates its record once, in a heap block of the
// size the library reports, and keeps it there; moving an object moves the
// block's owner, not the record, so moved objects stay valid. A Field's
// record is shared: copying a Field copies a handle to the same record, and
// every Poly, Code, Encoder and Decoder made from a Field holds such a
// handle, so the field's record lives as long as the last object that uses
// it. An encoder returned from a factory function whose Field was a local
// variable is therefore safe, and so is a Code built from a temporary Field.
// Poly, Encoder and Decoder are movable, not copyable (Poly::clone copies
// explicitly); Code is a plain value.
//
// Errors: every fallible call comes in two forms, as in std::filesystem. The
// plain form throws zandi::Error (a std::system_error) whose what() names
// the argument refused and what it takes ("zandi::Encoder::encode: message
// has 187 bytes; this code takes 188 (StatusBadArgument)"); the form with a
// trailing std::error_code& reports the failure there and returns an empty
// or default result, and the create() functions take an optional
// std::string* for the same reason. Both forms may throw std::bad_alloc.
// Status values convert to std::error_code in the library's one category,
// zandi::category().
//
// Threads: Field, Code and Poly objects may be read by several threads at
// once. Encoder and Decoder keep work buffers, so each thread needs its own.
//
// Buffers are zandi::span: std::span where the standard library has it,
// otherwise a small pointer-and-length type with the same basic interface.
#ifndef ZANDI_HPP
#define ZANDI_HPP

#if !defined(__cplusplus) || (__cplusplus < 201703L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#error "zandi.hpp needs C++17 or later (-std=c++17); from C, or an older C++, include zandi.h"
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__has_include)
#if __has_include(<version>)
#include <version>
#endif
#endif
#if !defined(ZANDI_HPP_STD_SPAN)
#if defined(__cpp_lib_span) && __cpp_lib_span >= 202002L
#define ZANDI_HPP_STD_SPAN 1
#else
#define ZANDI_HPP_STD_SPAN 0
#endif
#endif
#if ZANDI_HPP_STD_SPAN
#include <span>
#endif

#include "zandi.h"

namespace zandi {

// ---- Spans ------------------------------------------------------------------

#if ZANDI_HPP_STD_SPAN
template <class T>
using span = std::span<T>;
#else
// Pointer and length over contiguous elements: built from a pointer and a
// count, an array, or any container with data() and size() (std::vector,
// std::array, std::string, another span).
template <class T>
class span {
public:
    using element_type = T;
    using value_type = std::remove_cv_t<T>;
    using size_type = std::size_t;
    using iterator = T*;

    constexpr span() noexcept = default;
    constexpr span(T* data, std::size_t size) noexcept : data_(data), size_(size) {}
    template <std::size_t N>
    constexpr span(T (&array)[N]) noexcept : data_(array), size_(N) {}
    template <class C,
              class = std::enable_if_t<!std::is_array<std::remove_reference_t<C>>::value &&
                                       std::is_convertible<decltype(std::data(std::declval<C&>())),
                                                           T*>::value>>
    constexpr span(C&& container) noexcept : data_(std::data(container)), size_(std::size(container)) {}

    constexpr T* data() const noexcept { return data_; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr T& operator[](std::size_t i) const noexcept { return data_[i]; }
    constexpr T* begin() const noexcept { return data_; }
    constexpr T* end() const noexcept { return data_ + size_; }
    constexpr span subspan(std::size_t offset, std::size_t count) const noexcept {
        return span(data_ + offset, count);
    }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};
#endif

// ---- Status and errors ------------------------------------------------------

// The library's statuses (the values of the C header).
enum class Status : std::int32_t {
    ok = StatusOk,
    noMemory = StatusNoMemory,
    badArgument = StatusBadArgument,
    decodeFailure = StatusDecodeFailure,
    outOfRange = StatusOutOfRange,
    nullPointer = StatusNullPointer,
    divideByZero = StatusDivideByZero,
    capacityExceeded = StatusCapacityExceeded,
    contextMismatch = StatusContextMismatch,
    negativeShift = StatusNegativeShift,
};

struct StatusText {
    const char* name;     // the C name, e.g. "StatusDecodeFailure"
    const char* meaning;  // one line
};

// The name and a one-line meaning of a status.
inline StatusText describe(Status status) noexcept {
    switch (status) {
    case Status::ok: return {"StatusOk", "the operation succeeded"};
    case Status::noMemory: return {"StatusNoMemory", "scratch memory could not be obtained"};
    case Status::badArgument:
        return {"StatusBadArgument", "an argument has a value that cannot be used"};
    case Status::decodeFailure:
        return {"StatusDecodeFailure", "the received word cannot be corrected"};
    case Status::outOfRange:
        return {"StatusOutOfRange", "an element, degree or length is outside its range"};
    case Status::nullPointer: return {"StatusNullPointer", "a required object or buffer is missing"};
    case Status::divideByZero: return {"StatusDivideByZero", "division by zero"};
    case Status::capacityExceeded:
        return {"StatusCapacityExceeded", "the destination polynomial is too small"};
    case Status::contextMismatch:
        return {"StatusContextMismatch", "a context is not of the expected kind or not initialised"};
    case Status::negativeShift: return {"StatusNegativeShift", "a shift count is negative"};
    }
    return {"StatusUnknown", "a value outside the library's statuses"};
}

namespace detail {
class StatusCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "zandi"; }
    std::string message(int value) const override {
        const StatusText text = describe(static_cast<Status>(value));
        return std::string(text.name) + ": " + text.meaning;
    }
};
}  // namespace detail

// The std::error_category of the library's statuses, named "zandi": one
// object, so ec.category() == zandi::category() tells a zandi status.
inline const std::error_category& category() noexcept {
    static const detail::StatusCategory instance;
    return instance;
}

inline std::error_code make_error_code(Status status) noexcept {
    return std::error_code(static_cast<int>(status), category());
}

// What the throwing forms throw. what() names the operation, the argument
// that was refused and what it takes, then the status:
// "zandi::Encoder::encode: message has 187 bytes; this code takes 188
// (StatusBadArgument)".
class Error : public std::system_error {
public:
    Error(Status status, const std::string& what)
        : std::system_error(make_error_code(status), what),
          text_(std::make_shared<const std::string>(what + " (" + describe(status).name + ")")) {}
    Error(Status status, const char* what) : Error(status, std::string(what)) {}
    Status status() const noexcept { return static_cast<Status>(code().value()); }
    const char* what() const noexcept override { return text_->c_str(); }

private:
    std::shared_ptr<const std::string> text_;  // shared: copying an exception cannot throw
};

}  // namespace zandi

namespace std {
template <>
struct is_error_code_enum<zandi::Status> : true_type {};
}  // namespace std

namespace zandi {

class StandardCodec;

namespace detail {

// Records live in heap blocks that never move. A field's block is shared by
// every object that computes in that field.
using Block = std::unique_ptr<unsigned char[]>;
using SharedBlock = std::shared_ptr<unsigned char[]>;

inline Block allocate(std::int32_t size) {
    return Block(new unsigned char[static_cast<std::size_t>(size)]);
}

// Stores a status in ec; true when it is a failure.
inline bool failed(::Status status, std::error_code& ec) noexcept {
    if (status == StatusOk) return false;
    ec = make_error_code(static_cast<Status>(status));
    return true;
}

inline bool failed(Status status, std::error_code& ec) noexcept {
    return failed(static_cast<::Status>(status), ec);
}

// A refusal: the status in ec and, when the caller asked for one (why not
// null), the reason, made only then so that the error_code forms build no
// text. Returns true, for `return refuse(...)` in checks.
template <class Text>
bool refuse(std::error_code& ec, std::string* why, Status status, Text&& text) {
    ec = make_error_code(status);
    if (why != nullptr) *why = text();
    return true;
}

// A status of the C interface that the C++ layer's own checks did not
// foresee: its meaning is the reason.
inline bool failed(::Status status, std::error_code& ec, std::string* why) {
    if (status == StatusOk) return false;
    return refuse(ec, why, static_cast<Status>(status),
                  [status] { return std::string(describe(static_cast<Status>(status)).meaning); });
}

// Throws the failure in ec, as "where: why".
inline void throwIf(const std::error_code& ec, const char* where, const std::string& why = std::string()) {
    if (!ec) return;
    const Status status = static_cast<Status>(ec.value());
    throw Error(status, std::string(where) + ": " + (why.empty() ? describe(status).meaning : why));
}

inline std::string number(long long value) { return std::to_string(value); }
inline std::string hex(unsigned long value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 15u]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}
// "0 .. 255": the elements of a field of `order` elements.
inline std::string elements(unsigned order) { return "0 .. " + number(static_cast<long long>(order) - 1); }

// Why a field is empty.
inline std::string emptyField() { return "the field is empty (moved from, or a failed create)"; }

template <class T>
T* record(const Block& block) noexcept {
    return reinterpret_cast<T*>(block.get());
}
template <class T>
T* record(const SharedBlock& block) noexcept {
    return reinterpret_cast<T*>(block.get());
}

}  // namespace detail

// ---- Field ------------------------------------------------------------------

// GF(2^m), 1 <= m <= 8, built from an irreducible binary polynomial. A
// Field is a handle to one shared, read-only record: copies are cheap and
// refer to the same record, which lives as long as its last handle.
class Field {
public:
    // From a bit mask with the x^m term, e.g. 0x11D for x^8+x^4+x^3+x^2+1.
    explicit Field(unsigned polynomial) {
        std::error_code ec;
        std::string why;
        *this = create(polynomial, ec, &why);
        detail::throwIf(ec, "zandi::Field", why);
    }
    // From degree + 1 coefficients 0 or 1, constant term first.
    Field(int degree, span<const std::uint8_t> coefficients) {
        std::error_code ec;
        std::string why;
        *this = create(degree, coefficients, ec, &why);
        detail::throwIf(ec, "zandi::Field", why);
    }

    // The error_code forms; a failure leaves an empty Field (valid() false)
    // and, when `why` is given, the reason there.
    static Field create(unsigned polynomial, std::error_code& ec, std::string* why = nullptr) {
        int degree = 0;
        while (degree < 31 && (polynomial >> (degree + 1)) != 0) ++degree;
        if (polynomial > 0x1FFu || degree < 1) {
            detail::refuse(ec, why, Status::outOfRange, [polynomial] {
                return "polynomial is " + detail::hex(polynomial) +
                       "; it takes a mask of degree 1 .. 8 with the x^m term, such as 0x11D";
            });
            return Field();
        }
        std::uint8_t coefficients[9] = {};
        for (int i = 0; i <= degree; ++i) coefficients[i] = static_cast<std::uint8_t>((polynomial >> i) & 1u);
        Field field = create(degree, span<const std::uint8_t>(coefficients, static_cast<std::size_t>(degree) + 1),
                             ec, why);
        if (ec == Status::badArgument) {
            detail::refuse(ec, why, Status::badArgument, [polynomial] {
                return "polynomial is " + detail::hex(polynomial) +
                       "; it takes an irreducible polynomial with the x^m term, such as 0x11D";
            });
        }
        return field;
    }

    static Field create(int degree, span<const std::uint8_t> coefficients, std::error_code& ec,
                        std::string* why = nullptr) {
        ec.clear();
        std::int32_t size = 0;
        if (zansGFGetSize_8u(degree, &size) != StatusOk) {
            detail::refuse(ec, why, Status::outOfRange,
                           [degree] { return "degree is " + detail::number(degree) + "; it takes 1 .. 8"; });
            return Field();
        }
        if (coefficients.size() != static_cast<std::size_t>(degree) + 1) {
            detail::refuse(ec, why, Status::badArgument, [&] {
                return "coefficients has " + detail::number(static_cast<long long>(coefficients.size())) +
                       " entries; degree " + detail::number(degree) + " takes " + detail::number(degree + 1);
            });
            return Field();
        }
        Field field;
        field.block_ = detail::SharedBlock(new unsigned char[static_cast<std::size_t>(size)]);
        const ::Status s = zansGFInit_8u(degree, coefficients.data(), field.context());
        if (s == StatusBadArgument) {
            detail::refuse(ec, why, Status::badArgument, [] {
                return std::string("coefficients must be 0 or 1, with 1 at x^m, of an irreducible polynomial");
            });
            return Field();
        }
        if (detail::failed(s, ec, why)) return Field();
        field.degree_ = degree;
        for (int i = 0; i <= degree; ++i)
            if (coefficients[static_cast<std::size_t>(i)] != 0) field.polynomial_ |= 1u << i;
        std::uint8_t alpha = 0;
        zansGFExpAlpha_8u(1, &alpha, field.context());
        field.alpha_ = alpha;
        return field;
    }

    Field(Field&&) noexcept = default;
    Field& operator=(Field&&) noexcept = default;
    Field(const Field&) = default;
    Field& operator=(const Field&) = default;

    // False for a moved-from field or a failed create().
    bool valid() const noexcept { return block_ != nullptr; }
    int degree() const noexcept { return degree_; }
    unsigned order() const noexcept { return 1u << degree_; }
    unsigned polynomial() const noexcept { return polynomial_; }
    std::uint8_t primitiveElement() const noexcept { return alpha_; }

    // Element operations. Elements are 0 .. 2^m - 1; the error_code forms
    // return 0 on a failure.
    std::uint8_t add(std::uint32_t a, std::uint32_t b) const { return checked(zansGFAdd_8u, a, b, "add"); }
    std::uint8_t add(std::uint32_t a, std::uint32_t b, std::error_code& ec) const {
        return call(zansGFAdd_8u, a, b, ec, nullptr);
    }
    std::uint8_t mul(std::uint32_t a, std::uint32_t b) const { return checked(zansGFMul_8u, a, b, "mul"); }
    std::uint8_t mul(std::uint32_t a, std::uint32_t b, std::error_code& ec) const {
        return call(zansGFMul_8u, a, b, ec, nullptr);
    }
    std::uint8_t div(std::uint32_t a, std::uint32_t b) const { return checked(zansGFDiv_8u, a, b, "div"); }
    std::uint8_t div(std::uint32_t a, std::uint32_t b, std::error_code& ec) const {
        return call(zansGFDiv_8u, a, b, ec, nullptr);
    }
    std::uint8_t inv(std::uint32_t a) const { return checked(zansGFInv_8u, a, "inv", "a"); }
    std::uint8_t inv(std::uint32_t a, std::error_code& ec) const { return call(zansGFInv_8u, a, "a", ec, nullptr); }
    // alpha^exponent, exponent 0 .. 2^m - 1.
    std::uint8_t exp(std::uint32_t exponent) const { return checked(zansGFExpAlpha_8u, exponent, "exp", "exponent"); }
    std::uint8_t exp(std::uint32_t exponent, std::error_code& ec) const {
        return call(zansGFExpAlpha_8u, exponent, "exponent", ec, nullptr);
    }
    // log_alpha(a) of a nonzero element.
    std::uint8_t log(std::uint32_t a) const { return checked(zansGFLogAlpha_8u, a, "log", "a"); }
    std::uint8_t log(std::uint32_t a, std::error_code& ec) const {
        return call(zansGFLogAlpha_8u, a, "a", ec, nullptr);
    }
    // a^exponent for any exponent, negative ones included.
    std::uint8_t pow(std::uint32_t a, std::int32_t exponent) const {
        std::error_code ec;
        std::string why;
        const std::uint8_t r = pow(a, exponent, ec, &why);
        detail::throwIf(ec, "zandi::Field::pow", why);
        return r;
    }
    std::uint8_t pow(std::uint32_t a, std::int32_t exponent, std::error_code& ec) const {
        return pow(a, exponent, ec, nullptr);
    }

    // The record, for calls into the C interface. It is shared with every
    // copy of this Field and every object made from one: never initialise
    // it again.
    const GFContext_8u* context() const noexcept { return detail::record<const GFContext_8u>(block_); }
    GFContext_8u* context() noexcept { return detail::record<GFContext_8u>(block_); }

private:
    friend class Poly;
    friend class Code;
    Field() = default;

    using Binary = ::Status(ZANDI_CALL*)(std::uint32_t, std::uint32_t, std::uint8_t*, const GFContext_8u*);
    using Unary = ::Status(ZANDI_CALL*)(std::uint32_t, std::uint8_t*, const GFContext_8u*);

    // Why the C interface refused the operand `value` named `name`.
    std::string refusal(::Status status, const char* name, std::uint32_t value) const {
        const std::string is = std::string(name) + " is " + detail::number(value);
        if (status == StatusDivideByZero || status == StatusBadArgument)
            return is + "; it takes a nonzero element";
        if (std::string(name) == "exponent") return is + "; it takes 0 .. " + detail::number(order() - 1);
        return is + "; this field's elements are " + detail::elements(order());
    }
    bool usable(std::error_code& ec, std::string* why) const {
        return valid() || !detail::refuse(ec, why, Status::nullPointer, [] { return detail::emptyField(); });
    }

    std::uint8_t call(Binary op, std::uint32_t a, std::uint32_t b, std::error_code& ec, std::string* why) const {
        ec.clear();
        std::uint8_t r = 0;
        if (!usable(ec, why)) return 0;
        const ::Status s = op(a, b, &r, context());
        if (s == StatusOk) return r;
        // The element checks come first, a before b; then b = 0 divides.
        const bool first = s == StatusOutOfRange && (a & 0xFFu) >= order();  // the low 8 bits are read
        detail::refuse(ec, why, static_cast<Status>(s),
                       [&] { return first ? refusal(s, "a", a) : refusal(s, "b", b); });
        return 0;
    }
    std::uint8_t call(Unary op, std::uint32_t a, const char* name, std::error_code& ec, std::string* why) const {
        ec.clear();
        std::uint8_t r = 0;
        if (!usable(ec, why)) return 0;
        const ::Status s = op(a, &r, context());
        if (s == StatusOk) return r;
        detail::refuse(ec, why, static_cast<Status>(s), [&] { return refusal(s, name, a); });
        return 0;
    }
    std::uint8_t checked(Binary op, std::uint32_t a, std::uint32_t b, const char* what) const {
        std::error_code ec;
        std::string why;
        const std::uint8_t r = call(op, a, b, ec, &why);
        detail::throwIf(ec, (std::string("zandi::Field::") + what).c_str(), why);
        return r;
    }
    std::uint8_t checked(Unary op, std::uint32_t a, const char* what, const char* name) const {
        std::error_code ec;
        std::string why;
        const std::uint8_t r = call(op, a, name, ec, &why);
        detail::throwIf(ec, (std::string("zandi::Field::") + what).c_str(), why);
        return r;
    }
    std::uint8_t pow(std::uint32_t a, std::int32_t exponent, std::error_code& ec, std::string* why) const {
        ec.clear();
        std::uint8_t r = 0;
        if (!usable(ec, why)) return 0;
        const ::Status s = zansGFPow_8u(a, exponent, &r, context());
        if (s == StatusOk) return r;
        detail::refuse(ec, why, static_cast<Status>(s), [&] { return refusal(s, "a", a); });
        return 0;
    }

    detail::SharedBlock block_;
    int degree_ = 0;
    unsigned polynomial_ = 0;
    std::uint8_t alpha_ = 0;
};

// ---- Poly -------------------------------------------------------------------

class Poly;
struct DivMod;

// A polynomial over a field, coefficients constant term first. Results of
// operations are normalised (no zero leading coefficient); operations with
// two operands compute in the field of the first, and their result belongs
// to that field. A Poly holds a handle to its field (see Ownership above).
class Poly {
public:
    // The zero polynomial.
    explicit Poly(const Field& field) : Poly(field, span<const std::uint8_t>()) {}
    // From coefficients, constant term first; zero leading coefficients are
    // dropped.
    Poly(const Field& field, span<const std::uint8_t> coefficients) {
        std::error_code ec;
        *this = create(field, coefficients, ec);
        detail::throwIf(ec, "zandi::Poly", field.valid() ? reason(ec, nullptr) : detail::emptyField());
    }
    Poly(const Field& field, std::initializer_list<std::uint8_t> coefficients)
        : Poly(field, span<const std::uint8_t>(coefficients.begin(), coefficients.size())) {}

    static Poly create(const Field& field, span<const std::uint8_t> coefficients, std::error_code& ec) {
        std::size_t n = coefficients.size();
        while (n > 1 && coefficients[n - 1] == 0) --n;
        if (n > static_cast<std::size_t>(INT32_MAX - 21)) {
            ec = make_error_code(Status::outOfRange);
            return Poly();
        }
        const int degree = n == 0 ? 0 : static_cast<int>(n) - 1;
        Poly p = withRoom(field, degree, ec);
        if (!ec && n > 0) detail::failed(zansPolyGFSetCoeffs_8u(coefficients.data(), degree, p.context()), ec);
        return ec ? Poly() : std::move(p);
    }

    Poly(Poly&&) noexcept = default;
    Poly& operator=(Poly&&) noexcept = default;
    Poly(const Poly&) = delete;
    Poly& operator=(const Poly&) = delete;

    Poly clone() const {
        std::error_code ec;
        Poly p = create(field_, coefficients(), ec);
        detail::throwIf(ec, "zandi::Poly::clone", reason(ec, this));
        return p;
    }

    bool valid() const noexcept { return block_ != nullptr; }
    int degree() const noexcept {
        std::int32_t d = 0;
        if (zansPolyGFGetRef_8u(nullptr, &d, nullptr, mutableContext()) != StatusOk) return 0;
        return d;
    }
    bool isZero() const noexcept { return degree() == 0 && (*this)[0] == 0; }
    // Coefficient of x^i; 0 above the degree.
    std::uint8_t operator[](int i) const noexcept {
        std::uint8_t* c = nullptr;
        std::int32_t d = 0;
        if (i < 0 || zansPolyGFGetRef_8u(&c, &d, nullptr, mutableContext()) != StatusOk || i > d) return 0;
        return c[i];
    }
    // Coefficients 0 .. degree.
    std::vector<std::uint8_t> coefficients() const {
        std::uint8_t* c = nullptr;
        std::int32_t d = 0;
        if (zansPolyGFGetRef_8u(&c, &d, nullptr, mutableContext()) != StatusOk) return {};
        return std::vector<std::uint8_t>(c, c + d + 1);
    }
    // The field's record, as the polynomial's record refers to it.
    const GFContext_8u* field() const noexcept {
        const GFContext_8u* f = nullptr;
        zansPolyGFGetRef_8u(nullptr, nullptr, &f, mutableContext());
        return f;
    }
    // The field this polynomial was made in.
    const Field& gf() const noexcept { return field_; }

    // Value at a point of the field.
    std::uint8_t evaluate(std::uint32_t point) const {
        std::error_code ec;
        const std::uint8_t v = evaluate(point, ec);
        detail::throwIf(ec, "zandi::Poly::evaluate",
                        ec == Status::outOfRange ? "point is " + detail::number(point) + "; this field's elements are " +
                                                       detail::elements(field_.order())
                                                 : reason(ec, this));
        return v;
    }
    std::uint8_t evaluate(std::uint32_t point, std::error_code& ec) const {
        ec.clear();
        std::uint8_t v = 0;
        if (detail::failed(zansPolyGFValue_8u(context(), point, &v), ec)) return 0;
        return v;
    }
    std::uint8_t operator()(std::uint32_t point) const { return evaluate(point); }

    Poly derivative() const {
        std::error_code ec;
        Poly p = derivative(ec);
        detail::throwIf(ec, "zandi::Poly::derivative", reason(ec, this));
        return p;
    }
    Poly derivative(std::error_code& ec) const {
        Poly p = withRoom(field_, std::max(degree() - 1, 0), ec);
        if (!ec) detail::failed(zansPolyGFDerive_8u(context(), p.context()), ec);
        return ec ? Poly() : std::move(p);
    }

    // this * x^shift and this / x^shift (remainder dropped).
    Poly shiftLeft(int shift) const {
        std::error_code ec;
        Poly p = shiftLeft(shift, ec);
        detail::throwIf(ec, "zandi::Poly::shiftLeft",
                        ec == Status::negativeShift || ec == Status::outOfRange
                            ? "shift is " + detail::number(shift) + "; it takes 0 .. " +
                                  detail::number(ec == Status::outOfRange ? INT32_MAX - 1 - degree() : INT32_MAX)
                            : reason(ec, this));
        return p;
    }
    Poly shiftLeft(int shift, std::error_code& ec) const {
        ec.clear();
        if (shift < 0) {
            ec = make_error_code(Status::negativeShift);
            return Poly();
        }
        if (shift > INT32_MAX - 1 - degree()) {
            ec = make_error_code(Status::outOfRange);
            return Poly();
        }
        Poly p = withRoom(field_, degree() + shift, ec);
        if (!ec) detail::failed(zansPolyGFShlC_8u(context(), shift, p.context()), ec);
        return ec ? Poly() : std::move(p);
    }
    Poly shiftRight(int shift) const {
        std::error_code ec;
        Poly p = shiftRight(shift, ec);
        detail::throwIf(ec, "zandi::Poly::shiftRight",
                        ec == Status::negativeShift || ec == Status::outOfRange
                            ? "shift is " + detail::number(shift) + "; it takes 0 .. " +
                                  detail::number(ec == Status::outOfRange ? INT32_MAX - 1 - degree() : INT32_MAX)
                            : reason(ec, this));
        return p;
    }
    Poly shiftRight(int shift, std::error_code& ec) const {
        ec.clear();
        if (shift < 0) {
            ec = make_error_code(Status::negativeShift);
            return Poly();
        }
        Poly p = withRoom(field_, std::max(degree() - shift, 0), ec);
        if (!ec) detail::failed(zansPolyGFShrC_8u(context(), shift, p.context()), ec);
        return ec ? Poly() : std::move(p);
    }

    // The distinct nonzero roots, ascending.
    std::vector<std::uint8_t> roots() const {
        std::error_code ec;
        std::vector<std::uint8_t> r = roots(ec);
        detail::throwIf(ec, "zandi::Poly::roots", reason(ec, this));
        return r;
    }
    std::vector<std::uint8_t> roots(std::error_code& ec) const {
        ec.clear();
        std::vector<std::uint8_t> r(static_cast<std::size_t>(degree()) + 1);
        std::int32_t count = 0;
        if (detail::failed(zansPolyGFRoots_8u(context(), r.data(), &count), ec)) return {};
        r.resize(static_cast<std::size_t>(count));
        return r;
    }

    // Tests of a polynomial with coefficients 0 and 1: irreducible over this
    // polynomial's field, primitive over GF(2).
    bool isIrreducible() const {
        std::error_code ec;
        const bool r = isIrreducible(ec);
        detail::throwIf(ec, "zandi::Poly::isIrreducible", reason(ec, this));
        return r;
    }
    bool isIrreducible(std::error_code& ec) const {
        ec.clear();
        std::int32_t flag = 0;
        if (detail::failed(zansPolyGFIrreducible_8u(context(), &flag), ec)) return false;
        return flag == 1;
    }
    bool isPrimitive() const {
        std::error_code ec;
        const bool r = isPrimitive(ec);
        detail::throwIf(ec, "zandi::Poly::isPrimitive", reason(ec, this));
        return r;
    }
    bool isPrimitive(std::error_code& ec) const {
        ec.clear();
        std::int32_t flag = 0;
        if (detail::failed(zansPolyGFPrimitive_8u(context(), 0, &flag), ec)) return false;
        return flag == 1;
    }

    // Two-operand operations (also available as operators below).
    static Poly add(const Poly& a, const Poly& b, std::error_code& ec) {
        Poly p = withRoom(a.field_, std::max(a.degree(), b.degree()), ec);
        if (!ec) detail::failed(zansPolyGFAdd_8u(a.context(), b.context(), p.context()), ec);
        return ec ? Poly() : std::move(p);
    }
    static Poly mul(const Poly& a, const Poly& b, std::error_code& ec) {
        Poly p = withRoom(a.field_, a.degree() + b.degree(), ec);
        if (!ec) detail::failed(zansPolyGFMul_8u(a.context(), b.context(), p.context()), ec);
        return ec ? Poly() : std::move(p);
    }
    // Quotient and remainder; the zero divisor is Status::divideByZero.
    static DivMod divmod(const Poly& a, const Poly& b, std::error_code& ec);
    static DivMod divmod(const Poly& a, const Poly& b);
    // A greatest common divisor, not scaled to leading coefficient 1.
    static Poly gcd(const Poly& a, const Poly& b, std::error_code& ec) {
        Poly g = withRoom(a.field_, std::max(a.degree(), b.degree()), ec);
        if (!ec) detail::failed(zansPolyGFGCD_8u(a.context(), b.context(), g.context()), ec);
        return ec ? Poly() : std::move(g);
    }
    static Poly gcd(const Poly& a, const Poly& b) {
        std::error_code ec;
        Poly g = gcd(a, b, ec);
        detail::throwIf(ec, "zandi::Poly::gcd", reason(ec, &a, &b));
        return g;
    }

    friend bool operator==(const Poly& a, const Poly& b) { return a.coefficients() == b.coefficients(); }
    friend bool operator!=(const Poly& a, const Poly& b) { return !(a == b); }

    const PolyGFContext_8u* context() const noexcept { return detail::record<const PolyGFContext_8u>(block_); }
    PolyGFContext_8u* context() noexcept { return detail::record<PolyGFContext_8u>(block_); }

    // Why an operation on a (and b) failed, told from the status and the
    // operands: the one that is empty, the zero divisor, a point outside
    // the field. a null for a polynomial being made.
    static std::string reason(const std::error_code& ec, const Poly* a, const Poly* b = nullptr) {
        const char* aName = b == nullptr ? "this polynomial" : "a";
        const auto empty = [](const char* name) {
            return std::string(name) + " is empty (moved from, or a failed create)";
        };
        if (ec == Status::nullPointer && a != nullptr && !a->valid()) return empty(aName);
        if (ec == Status::nullPointer && b != nullptr && !b->valid()) return empty("b");
        if (ec == Status::divideByZero) return "b is the zero polynomial; it takes a nonzero divisor";
        if (ec == Status::outOfRange && a != nullptr)
            return "point is outside this field; its elements are " + detail::elements(a->field_.order());
        if (ec == Status::outOfRange || ec == Status::badArgument)
            return "the degree is too large for a polynomial record (at most 2^31 - 23)";
        return describe(static_cast<Status>(ec.value())).meaning;
    }

private:
    Poly() = default;
    friend struct DivMod;

    PolyGFContext_8u* mutableContext() const noexcept { return detail::record<PolyGFContext_8u>(block_); }

    // The zero polynomial over field with room for degrees 0 .. maxDegree.
    static Poly withRoom(const Field& field, int maxDegree, std::error_code& ec) {
        ec.clear();
        std::int32_t size = 0;
        if (detail::failed(zansPolyGFGetSize_8u(maxDegree, &size), ec)) return Poly();
        Poly p;
        p.block_ = detail::allocate(size);
        if (detail::failed(zansPolyGFInit_8u(field.context(), maxDegree, p.context()), ec)) return Poly();
        p.field_ = field;
        return p;
    }

    detail::Block block_;
    Field field_;  // keeps the field's record alive
};

struct DivMod {
    Poly quotient;
    Poly remainder;
};

inline DivMod Poly::divmod(const Poly& a, const Poly& b, std::error_code& ec) {
    ec.clear();
    if (!a.valid() || !b.valid()) {
        ec = make_error_code(Status::nullPointer);
        return {Poly(), Poly()};
    }
    if (b.isZero()) {
        ec = make_error_code(Status::divideByZero);
        return {Poly(), Poly()};
    }
    Poly q = withRoom(a.field_, std::max(a.degree() - b.degree(), 0), ec);
    if (ec) return {Poly(), Poly()};
    Poly r = withRoom(a.field_, b.degree(), ec);
    if (ec || detail::failed(zansPolyGFDiv_8u(a.context(), b.context(), q.context(), r.context()), ec))
        return {Poly(), Poly()};
    return {std::move(q), std::move(r)};
}

inline DivMod Poly::divmod(const Poly& a, const Poly& b) {
    std::error_code ec;
    DivMod d = divmod(a, b, ec);
    detail::throwIf(ec, "zandi::Poly::divmod", Poly::reason(ec, &a, &b));
    return d;
}

inline Poly operator+(const Poly& a, const Poly& b) {
    std::error_code ec;
    Poly p = Poly::add(a, b, ec);
    detail::throwIf(ec, "zandi::Poly::operator+", Poly::reason(ec, &a, &b));
    return p;
}
// Subtraction is addition in characteristic 2.
inline Poly operator-(const Poly& a, const Poly& b) { return a + b; }
inline Poly operator*(const Poly& a, const Poly& b) {
    std::error_code ec;
    Poly p = Poly::mul(a, b, ec);
    detail::throwIf(ec, "zandi::Poly::operator*", Poly::reason(ec, &a, &b));
    return p;
}
inline Poly operator/(const Poly& a, const Poly& b) { return Poly::divmod(a, b).quotient; }
inline Poly operator%(const Poly& a, const Poly& b) { return Poly::divmod(a, b).remainder; }
inline Poly operator<<(const Poly& a, int shift) { return a.shiftLeft(shift); }
inline Poly operator>>(const Poly& a, int shift) { return a.shiftRight(shift); }
inline Poly& operator+=(Poly& a, const Poly& b) { return a = a + b; }
inline Poly& operator-=(Poly& a, const Poly& b) { return a = a + b; }
inline Poly& operator*=(Poly& a, const Poly& b) { return a = a * b; }
inline Poly& operator/=(Poly& a, const Poly& b) { return a = a / b; }
inline Poly& operator%=(Poly& a, const Poly& b) { return a = a % b; }

// ---- Reed–Solomon codes -----------------------------------------------------

// The first root of a generator as an element of the field: FirstRoot{1} is
// alpha^0, FirstRoot{2} is alpha^1 when alpha = x. What the C interface
// takes. See Code.
struct FirstRoot {
    constexpr explicit FirstRoot(std::uint32_t element) noexcept : value(element) {}
    std::uint32_t value;
};

// The first root as an exponent b, for the root alpha^b: what libfec and the
// Linux kernel's rslib call fcr. b is taken modulo 2^m - 1, negative b
// included. See Code.
struct FirstRootExponent {
    constexpr explicit FirstRootExponent(int exponent) noexcept : value(exponent) {}
    int value;
};

class Encoder;
class Decoder;

// A Reed–Solomon code over a field: codeword length n (2 .. 2^m - 1),
// message length k (1 .. n - 1) and the first root of the generator. The
// generator's roots are firstRoot * alpha^i, i = 0 .. n - k - 1, with alpha
// the field's primitive element. A code shorter than 2^m - 1 is the
// full-length code whose leading 2^m - 1 - n message symbols are zero and
// not transmitted.
//
// The first root is never a bare integer, so that an exponent cannot pass
// for an element or the other way round:
//   Code(field, n, k)                          alpha^0, the element 1;
//   Code(field, n, k, FirstRoot{element})      an element, as the C interface
//        takes it: a nonzero element of the field;
//   Code(field, n, k, FirstRootExponent{b})    the exponent b, libfec's fcr.
// Code(field, 255, 223, 0) does not compile. A code that cannot be built
// (an empty field, n or k out of range, a first root that is 0 or not an
// element) is refused by the constructor, which throws zandi::Error naming
// the argument, or by create(), which reports it in an error_code.
//
// A code of libfec's init_rs_char(symsize, gfpoly, fcr, prim = 1, nroots,
// pad) is Code(Field(gfpoly), 2^symsize - 1 - pad, 2^symsize - 1 - pad -
// nroots, FirstRootExponent{fcr}) for every field whose primitive element is
// x (primitiveElement() == 2), which libfec requires; the codewords are the
// same bytes. libfec's prim other than 1 (roots alpha^(prim*(fcr+i))) is
// served by zandi::StandardCodec (zandi_codes.hpp).
class Code {
public:
    Code(const Field& field, int n, int k) : Code(field, n, k, FirstRoot{1}) {}
    Code(const Field& field, int n, int k, FirstRoot firstRoot) : Code() {
        std::error_code ec;
        std::string why;
        *this = create(field, n, k, firstRoot, ec, &why);
        detail::throwIf(ec, "zandi::Code", why);
    }
    Code(const Field& field, int n, int k, FirstRootExponent firstRoot) : Code() {
        std::error_code ec;
        std::string why;
        *this = create(field, n, k, firstRoot, ec, &why);
        detail::throwIf(ec, "zandi::Code", why);
    }
    // A bare integer could be read either way: say FirstRoot or
    // FirstRootExponent.
    template <class Integer, std::enable_if_t<std::is_arithmetic<Integer>::value, int> = 0>
    Code(const Field&, int, int, Integer) = delete;
    // Transitional: an unsigned element, the form of earlier releases. It
    // goes away once its last callers say FirstRoot.
    [[deprecated("say zandi::FirstRoot{element} or zandi::FirstRootExponent{b}")]] Code(const Field& field, int n,
                                                                                        int k, unsigned firstRoot)
        : Code(field, n, k, FirstRoot{firstRoot}) {}

    // The error_code forms: a refused code is empty (check() is not ok)
    // and `why`, when given, says which argument and what it takes.
    static Code create(const Field& field, int n, int k, FirstRoot firstRoot, std::error_code& ec,
                       std::string* why = nullptr) {
        ec.clear();
        Code code;
        if (!valid(field, n, k, ec, why)) return code;
        const unsigned r = firstRoot.value;
        if (r == 0 || r >= field.order()) {
            detail::refuse(ec, why, Status::badArgument, [&] {
                return "the first root is FirstRoot{" + detail::number(r) + "}; it takes a nonzero element " +
                       "1 .. " + detail::number(field.order() - 1) +
                       " (FirstRoot{1} is alpha^0; an exponent is FirstRootExponent{b})";
            });
            return code;
        }
        code.field_ = field;
        code.n_ = n;
        code.k_ = k;
        code.firstRoot_ = r;
        return code;
    }
    static Code create(const Field& field, int n, int k, FirstRootExponent firstRoot, std::error_code& ec,
                       std::string* why = nullptr) {
        ec.clear();
        if (!valid(field, n, k, ec, why)) return Code();
        const long long period = static_cast<long long>(field.order()) - 1;
        long long e = static_cast<long long>(firstRoot.value) % period;
        if (e < 0) e += period;
        return create(field, n, k, FirstRoot{field.exp(static_cast<std::uint32_t>(e))}, ec, why);
    }

    const GFContext_8u* field() const noexcept { return field_.context(); }
    // The field this code is over; the code holds a handle to it.
    const Field& gf() const noexcept { return field_; }
    int fieldDegree() const noexcept { return field_.degree(); }
    int length() const noexcept { return n_; }
    int messageLength() const noexcept { return k_; }
    int parityLength() const noexcept { return n_ - k_; }
    // The first root as an element (alpha^b for FirstRootExponent{b}).
    unsigned firstRoot() const noexcept { return firstRoot_; }
    // The first root as its exponent b, 0 .. 2^m - 2 (libfec's fcr); -1 for
    // an empty code.
    int firstRootExponent() const noexcept {
        std::error_code ec;
        const std::uint8_t b = field_.valid() ? field_.log(firstRoot_, ec) : 0;
        return !field_.valid() || ec ? -1 : b;
    }
    // 2^m - 1, the length of the code this one is shortened from.
    int fullLength() const noexcept { return (1 << fieldDegree()) - 1; }
    // Number of virtual zeros in front of every codeword.
    int shortening() const noexcept { return fullLength() - n_; }

    // Status::ok for a code that was built; Status::nullPointer for one
    // that a create() refused.
    Status check() const noexcept { return field_.valid() ? Status::ok : Status::nullPointer; }

private:
    friend class Encoder;
    friend class Decoder;
    Code() = default;

    static bool valid(const Field& field, int n, int k, std::error_code& ec, std::string* why) {
        if (!field.valid()) return !detail::refuse(ec, why, Status::nullPointer, [] { return detail::emptyField(); });
        const int full = static_cast<int>(field.order()) - 1;
        if (n < 2 || n > full) {
            return !detail::refuse(ec, why, Status::outOfRange, [&] {
                return "n is " + detail::number(n) + "; over GF(2^" + detail::number(field.degree()) +
                       ") it takes 2 .. " + detail::number(full);
            });
        }
        if (k < 1 || k >= n) {
            return !detail::refuse(ec, why, Status::outOfRange, [&] {
                return "k is " + detail::number(k) + "; with n = " + detail::number(n) + " it takes 1 .. " +
                       detail::number(n - 1);
            });
        }
        return true;
    }
    // Why an encoder or decoder cannot be made of this code.
    static bool usable(const Code& code, std::error_code& ec, std::string* why) {
        return code.check() == Status::ok || !detail::refuse(ec, why, Status::nullPointer, [] {
            return std::string("the code is empty (a refused Code::create)");
        });
    }

    Field field_;  // a handle: keeps the field's record alive
    int n_ = 0;
    int k_ = 0;
    unsigned firstRoot_ = 0;
};

// Systematic encoder: the codeword is the message followed by n - k parity
// symbols.
class Encoder {
public:
    explicit Encoder(const Code& code) : code_(code) {
        std::error_code ec;
        std::string why;
        *this = create(code, ec, &why);
        detail::throwIf(ec, "zandi::Encoder", why);
    }

    static Encoder create(const Code& code, std::error_code& ec, std::string* why = nullptr) {
        ec.clear();
        Encoder e(code, 0);
        if (!Code::usable(code, ec, why)) return e;
        const int N = code.fullLength();
        const int K = code.messageLength() + code.shortening();
        std::int32_t size = 0;
        if (detail::failed(zansRSEncodeGetSize_8u(N, K, &size), ec, why)) return e;
        detail::Block block = detail::allocate(size);
        if (detail::failed(zansRSEncodeInit_8u(N, K, code.field(), code.firstRoot(),
                                               detail::record<RSEncodeContext_8u>(block)),
                           ec, why))
            return e;
        if (detail::failed(zansRSEncodeGetBufferSize_8u(detail::record<RSEncodeContext_8u>(block), &size), ec,
                           why))
            return e;
        e.block_ = std::move(block);
        e.work_.assign(static_cast<std::size_t>(size), 0);
        e.full_.assign(static_cast<std::size_t>(K + N), 0);
        return e;
    }

    Encoder(Encoder&&) noexcept = default;
    Encoder& operator=(Encoder&&) noexcept = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool valid() const noexcept { return block_ != nullptr; }
    const Code& code() const noexcept { return code_; }

    // codeword (n symbols) = message (k symbols) followed by the parity.
    // message and codeword may be the same memory.
    void encode(span<const std::uint8_t> message, span<std::uint8_t> codeword) {
        std::error_code ec;
        std::string why;
        encode(message, codeword, ec, &why);
        detail::throwIf(ec, "zandi::Encoder::encode", why);
    }
    void encode(span<const std::uint8_t> message, span<std::uint8_t> codeword, std::error_code& ec) {
        encode(message, codeword, ec, nullptr);
    }
    std::vector<std::uint8_t> encode(span<const std::uint8_t> message) {
        std::vector<std::uint8_t> codeword(static_cast<std::size_t>(code_.length()));
        encode(message, codeword);
        return codeword;
    }

    const RSEncodeContext_8u* context() const noexcept { return detail::record<const RSEncodeContext_8u>(block_); }

private:
    friend class StandardCodec;
    Encoder(const Code& code, int) : code_(code) {}

    void encode(span<const std::uint8_t> message, span<std::uint8_t> codeword, std::error_code& ec,
                std::string* why) {
        ec.clear();
        if (!valid()) {
            detail::refuse(ec, why, Status::nullPointer,
                           [] { return std::string("the encoder is empty (moved from, or a failed create)"); });
            return;
        }
        const std::size_t k = static_cast<std::size_t>(code_.messageLength());
        const std::size_t n = static_cast<std::size_t>(code_.length());
        if (message.size() != k) {
            detail::refuse(ec, why, Status::badArgument, [&] {
                return "message has " + detail::number(static_cast<long long>(message.size())) +
                       " bytes; this code takes " + detail::number(static_cast<long long>(k));
            });
            return;
        }
        if (codeword.size() != n) {
            detail::refuse(ec, why, Status::badArgument, [&] {
                return "codeword has " + detail::number(static_cast<long long>(codeword.size())) +
                       " bytes; this code makes " + detail::number(static_cast<long long>(n));
            });
            return;
        }
        const std::size_t pad = static_cast<std::size_t>(code_.shortening());
        std::uint8_t* fullMessage = full_.data();
        std::uint8_t* fullCodeword = full_.data() + pad + k;
        std::fill(fullMessage, fullMessage + pad, std::uint8_t{0});
        std::copy(message.begin(), message.end(), fullMessage + pad);
        if (detail::failed(zansRSEncode_8u(fullMessage, fullCodeword, context(), work_.data()), ec, why)) return;
        std::copy(fullCodeword + pad, fullCodeword + pad + n, codeword.begin());
    }

    Code code_;
    detail::Block block_;
    std::vector<std::uint8_t> work_;
    std::vector<std::uint8_t> full_;  // padded message, then padded codeword
};

enum class Algorithm { berlekampMassey, euclid };

enum class DecodeStatus {
    clean,          // no error found; the word was not changed
    corrected,      // errors or erasures corrected in place
    uncorrectable,  // errors detected but not corrected; the word was not changed
};

// One symbol a decode changed: word[position] ^= value.
struct Correction {
    int position;
    std::uint8_t value;
    bool erasure;  // listed by the caller as an erasure (else found as an error)
};

struct DecodeResult {
    DecodeStatus status = DecodeStatus::clean;
    std::vector<Correction> corrections;  // by increasing position; empty unless corrected

    bool clean() const noexcept { return status == DecodeStatus::clean; }
    bool corrected() const noexcept { return status == DecodeStatus::corrected; }
    bool uncorrectable() const noexcept { return status == DecodeStatus::uncorrectable; }
    // True unless uncorrectable: the word is now a codeword.
    explicit operator bool() const noexcept { return !uncorrectable(); }
    int errorCount() const noexcept {
        return static_cast<int>(std::count_if(corrections.begin(), corrections.end(),
                                              [](const Correction& c) { return !c.erasure; }));
    }
    int erasureCount() const noexcept { return static_cast<int>(corrections.size()) - errorCount(); }
};

// Errors-and-erasures decoder. decode() corrects a word in place and says
// what it did. Erasures are positions 0 .. n - 1 known to be unreliable
// (repeats count once); more distinct erasures than n - k parity symbols
// make the word uncorrectable (a result, not an error). maxErrors is the correction
// radius: a word that needs more errors than that besides the erasures is
// reported uncorrectable and left as it is. The default radius is the
// bounded-distance radius (n - k - erasures) / 2, within which the corrected
// word is the unique nearest codeword; a smaller radius trades correction for
// detection. A larger one lets through the decoder's rarer corrections beyond
// that radius: still codewords, but not necessarily the one sent.
class Decoder {
public:
    explicit Decoder(const Code& code, Algorithm algorithm = Algorithm::berlekampMassey)
        : code_(code), algorithm_(algorithm) {
        std::error_code ec;
        std::string why;
        *this = create(code, algorithm, ec, &why);
        detail::throwIf(ec, "zandi::Decoder", why);
    }

    static Decoder create(const Code& code, Algorithm algorithm, std::error_code& ec, std::string* why = nullptr) {
        ec.clear();
        Decoder d(code, algorithm, 0);
        if (!Code::usable(code, ec, why)) return d;
        const int N = code.fullLength();
        const int K = code.messageLength() + code.shortening();
        std::int32_t size = 0;
        if (detail::failed(zansRSDecodeGetSize_8u(N, K, &size), ec, why)) return d;
        detail::Block block = detail::allocate(size);
        auto* context = detail::record<RSDecodeContext_8u>(block);
        if (detail::failed(zansRSDecodeInit_8u(N, K, code.field(), code.firstRoot(), context), ec, why)) return d;
        const ::Status s = algorithm == Algorithm::euclid ? zansRSDecodeEEGetBufferSize_8u(context, &size)
                                                          : zansRSDecodeBMGetBufferSize_8u(context, &size);
        if (detail::failed(s, ec, why)) return d;
        d.block_ = std::move(block);
        d.work_.assign(static_cast<std::size_t>(size), 0);
        d.full_.assign(static_cast<std::size_t>(N), 0);
        d.erasures_.reserve(static_cast<std::size_t>(code.parityLength()));
        return d;
    }

    Decoder(Decoder&&) noexcept = default;
    Decoder& operator=(Decoder&&) noexcept = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool valid() const noexcept { return block_ != nullptr; }
    const Code& code() const noexcept { return code_; }
    Algorithm algorithm() const noexcept { return algorithm_; }

    // The bounded-distance radius with the given number of erasures.
    int radius(int erasureCount = 0) const noexcept {
        const int room = code_.parityLength() - erasureCount;
        return room > 0 ? room / 2 : 0;
    }

    // maxErrors value that selects the bounded-distance radius.
    static constexpr int boundedDistance = -1;

    DecodeResult decode(span<std::uint8_t> word) { return decode(word, span<const std::int32_t>()); }
    DecodeResult decode(span<std::uint8_t> word, span<const std::int32_t> erasures,
                        int maxErrors = boundedDistance) {
        std::error_code ec;
        std::string why;
        DecodeResult r = decode(word, erasures, maxErrors, ec, &why);
        detail::throwIf(ec, "zandi::Decoder::decode", why);
        return r;
    }
    DecodeResult decode(span<std::uint8_t> word, std::error_code& ec) {
        return decode(word, span<const std::int32_t>(), boundedDistance, ec);
    }
    DecodeResult decode(span<std::uint8_t> word, span<const std::int32_t> erasures, std::error_code& ec) {
        return decode(word, erasures, boundedDistance, ec);
    }
    DecodeResult decode(span<std::uint8_t> word, span<const std::int32_t> erasures, int maxErrors,
                        std::error_code& ec) {
        return decode(word, erasures, maxErrors, ec, nullptr);
    }

    const RSDecodeContext_8u* context() const noexcept { return detail::record<const RSDecodeContext_8u>(block_); }

private:
    friend class StandardCodec;
    Decoder(const Code& code, Algorithm algorithm, int) : code_(code), algorithm_(algorithm) {}

    DecodeResult decode(span<std::uint8_t> word, span<const std::int32_t> erasures, int maxErrors,
                        std::error_code& ec, std::string* why) {
        ec.clear();
        DecodeResult result;
        if (!valid()) {
            detail::refuse(ec, why, Status::nullPointer,
                           [] { return std::string("the decoder is empty (moved from, or a failed create)"); });
            return result;
        }
        const int n = code_.length();
        const int pad = code_.shortening();
        if (word.size() != static_cast<std::size_t>(n)) {
            detail::refuse(ec, why, Status::badArgument, [&] {
                return "word has " + detail::number(static_cast<long long>(word.size())) +
                       " bytes; this code takes " + detail::number(n);
            });
            return result;
        }
        // Erasures: checked, sorted, repeats folded, shifted past the
        // virtual zeros.
        for (std::size_t i = 0; i < erasures.size(); ++i) {
            const std::int32_t p = erasures[i];
            if (p < 0 || p >= n) {
                detail::refuse(ec, why, Status::badArgument, [&] {
                    return "erasures[" + detail::number(static_cast<long long>(i)) + "] is " + detail::number(p) +
                           "; the word's positions are 0 .. " + detail::number(n - 1);
                });
                return result;
            }
        }
        if (maxErrors < boundedDistance) {
            detail::refuse(ec, why, Status::badArgument, [&] {
                return "maxErrors is " + detail::number(maxErrors) +
                       "; it takes 0 or more, or Decoder::boundedDistance (-1)";
            });
            return result;
        }
        erasures_.assign(erasures.begin(), erasures.end());
        std::sort(erasures_.begin(), erasures_.end());
        erasures_.erase(std::unique(erasures_.begin(), erasures_.end()), erasures_.end());
        const int erasureCount = static_cast<int>(erasures_.size());
        // More unknown symbols than parity symbols: no decoder can say what
        // they were.
        if (erasureCount > code_.parityLength()) {
            result.status = DecodeStatus::uncorrectable;
            return result;
        }
        if (maxErrors == boundedDistance) maxErrors = radius(erasureCount);
        for (std::int32_t& p : erasures_) p += pad;

        std::fill(full_.begin(), full_.begin() + pad, std::uint8_t{0});
        std::copy(word.begin(), word.end(), full_.begin() + pad);
        const std::int32_t* list = erasures_.empty() ? nullptr : erasures_.data();
        const ::Status s =
            algorithm_ == Algorithm::euclid
                ? zansRSDecodeEE_8u(list, erasureCount, full_.data(), context(), work_.data())
                : zansRSDecodeBM_8u(list, erasureCount, full_.data(), context(), work_.data());
        if (s == StatusDecodeFailure) {
            result.status = DecodeStatus::uncorrectable;
            return result;
        }
        if (detail::failed(s, ec, why)) return result;

        // Symbols are compared by their low m bits, the part the library
        // reads. A correction among the virtual zeros means the word is not
        // a word of the shortened code.
        const unsigned mask = (1u << code_.fieldDegree()) - 1u;
        for (int i = 0; i < pad; ++i) {
            if ((full_[static_cast<std::size_t>(i)] & mask) != 0) {
                result.status = DecodeStatus::uncorrectable;
                return result;
            }
        }
        int errors = 0;
        for (int p = 0; p < n; ++p) {
            const std::uint8_t corrected = full_[static_cast<std::size_t>(pad + p)];
            const std::uint8_t value =
                static_cast<std::uint8_t>((word[static_cast<std::size_t>(p)] ^ corrected) & mask);
            if (value == 0) continue;
            const bool erasure = std::binary_search(erasures_.begin(), erasures_.end(), pad + p);
            if (!erasure) ++errors;
            result.corrections.push_back({p, value, erasure});
        }
        if (errors > maxErrors) {
            result.corrections.clear();
            result.status = DecodeStatus::uncorrectable;
            return result;
        }
        if (result.corrections.empty()) return result;
        for (const Correction& c : result.corrections)
            word[static_cast<std::size_t>(c.position)] = full_[static_cast<std::size_t>(pad + c.position)];
        result.status = DecodeStatus::corrected;
        return result;
    }

    Code code_;
    Algorithm algorithm_;
    detail::Block block_;
    std::vector<std::uint8_t> work_;
    std::vector<std::uint8_t> full_;  // padded received word
    std::vector<std::int32_t> erasures_;
};

}  // namespace zandi

#endif  // ZANDI_HPP
