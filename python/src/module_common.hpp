// SPDX-License-Identifier: Apache-2.0 OR MIT
// What the extension's classes share: byte buffers through the buffer
// protocol, the field context class, and the translation of statuses that
// the checks before each call should have ruled out.
//
// In a named namespace: the Field class is registered with pybind11 in one
// translation unit and taken as an argument in another, so both must see
// one type.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "zandi.h"

namespace zandi_python {

namespace py = pybind11;

// Calls on fewer bytes keep the GIL: releasing it costs more than they do.
inline constexpr std::size_t kReleaseAbove = 256;

inline const char* statusName(Status status) {
    switch (status) {
    case StatusOk: return "ok";
    case StatusNoMemory: return "out of memory";
    case StatusBadArgument: return "an argument has a value that cannot be used";
    case StatusDecodeFailure: return "the word cannot be corrected";
    case StatusOutOfRange: return "a value is outside its range";
    case StatusNullPointer: return "a required pointer is null";
    case StatusDivideByZero: return "division by zero";
    case StatusCapacityExceeded: return "capacity exceeded";
    case StatusContextMismatch: return "context mismatch";
    case StatusNegativeShift: return "negative shift";
    default: return "unknown status";
    }
}

// A status that the checks made before each call should have ruled out.
inline void expectOk(Status status, const char* call) {
    if (status != StatusOk) throw std::runtime_error(std::string(call) + " failed: " + statusName(status));
}

// A contiguous buffer of bytes, held for the lifetime of the object.
class Bytes {
public:
    Bytes(py::handle object, bool writable, const char* name) {
        const int flags = PyBUF_C_CONTIGUOUS | (writable ? PyBUF_WRITABLE : 0);
        if (PyObject_GetBuffer(object.ptr(), &view_, flags) != 0) {
            PyErr_Clear();
            throw py::type_error(std::string(name) +
                                 (writable ? " must be a writable contiguous buffer of bytes (bytearray, "
                                             "writable memoryview, NumPy uint8 array)"
                                           : " must be a contiguous buffer of bytes (bytes, bytearray, "
                                             "memoryview, NumPy uint8 array)"));
        }
        if (view_.itemsize != 1) {
            const auto itemsize = view_.itemsize;
            PyBuffer_Release(&view_);
            throw py::type_error(std::string(name) + " must hold single bytes; its items have " +
                                 std::to_string(itemsize) + " bytes");
        }
    }
    ~Bytes() { PyBuffer_Release(&view_); }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;

    std::uint8_t* data() const { return static_cast<std::uint8_t*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }

private:
    Py_buffer view_{};
};

class Field {
public:
    explicit Field(long long polynomial) {
        if (polynomial < 2 || polynomial > 0x1FF)
            throw py::value_error("polynomial must be a bit mask of degree 1 to 8 that includes x^m "
                                  "(0x11D is x^8 + x^4 + x^3 + x^2 + 1); got " +
                                  std::to_string(polynomial));
        polynomial_ = static_cast<unsigned>(polynomial);
        degree_ = 0;
        while ((polynomial_ >> (degree_ + 1)) != 0) ++degree_;
        std::uint8_t coefficients[9] = {};
        for (int i = 0; i <= degree_; ++i) coefficients[i] = static_cast<std::uint8_t>((polynomial_ >> i) & 1u);
        std::int32_t size = 0;
        expectOk(zansGFGetSize_8u(degree_, &size), "zansGFGetSize_8u");
        storage_.assign(static_cast<std::size_t>(size), 0);
        const Status status = zansGFInit_8u(degree_, coefficients, context());
        if (status == StatusBadArgument)
            throw py::value_error("polynomial " + hex(polynomial_) + " is reducible: it defines no field");
        expectOk(status, "zansGFInit_8u");
        std::uint8_t alpha = 0;
        expectOk(zansGFExpAlpha_8u(1, &alpha, context()), "zansGFExpAlpha_8u");
        alpha_ = alpha;
    }

    const GFContext_8u* context() const { return reinterpret_cast<const GFContext_8u*>(storage_.data()); }
    GFContext_8u* context() { return reinterpret_cast<GFContext_8u*>(storage_.data()); }
    int degree() const { return degree_; }
    unsigned order() const { return 1u << degree_; }
    unsigned polynomial() const { return polynomial_; }
    unsigned alpha() const { return alpha_; }

    unsigned add(long long a, long long b) const { return check(a, "a") ^ check(b, "b"); }
    unsigned mul(long long a, long long b) const {
        std::uint8_t r = 0;
        expectOk(zansGFMul_8u(check(a, "a"), check(b, "b"), &r, context()), "zansGFMul_8u");
        return r;
    }
    unsigned div(long long a, long long b) const {
        const unsigned x = check(a, "a"), y = check(b, "b");
        if (y == 0) throw py::value_error("division by the element 0");
        std::uint8_t r = 0;
        expectOk(zansGFDiv_8u(x, y, &r, context()), "zansGFDiv_8u");
        return r;
    }
    unsigned inv(long long a) const {
        const unsigned x = check(a, "a");
        if (x == 0) throw py::value_error("the element 0 has no inverse");
        std::uint8_t r = 0;
        expectOk(zansGFInv_8u(x, &r, context()), "zansGFInv_8u");
        return r;
    }
    // a^e for every integer e (a^-1 = 1/a); 0 for a = 0, e = 0 included.
    unsigned pow(long long a, long long exponent) const {
        const unsigned x = check(a, "a");
        std::uint8_t r = 0;
        expectOk(zansGFPow_8u(x, static_cast<std::int32_t>(reduce(exponent)), &r, context()), "zansGFPow_8u");
        return r;
    }
    // alpha^e for every integer e.
    unsigned exp(long long exponent) const {
        std::uint8_t r = 0;
        expectOk(zansGFExpAlpha_8u(static_cast<std::uint32_t>(reduce(exponent)), &r, context()),
                 "zansGFExpAlpha_8u");
        return r;
    }
    unsigned log(long long a) const {
        const unsigned x = check(a, "a");
        if (x == 0) throw py::value_error("the element 0 has no logarithm");
        std::uint8_t r = 0;
        expectOk(zansGFLogAlpha_8u(x, &r, context()), "zansGFLogAlpha_8u");
        return r;
    }

private:
    static std::string hex(unsigned v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", v);
        return text;
    }
    unsigned check(long long a, const char* name) const {
        if (a < 0 || a >= static_cast<long long>(order()))
            throw py::value_error(std::string(name) + " is " + std::to_string(a) + "; the elements of GF(2^" +
                                  std::to_string(degree_) + ") are 0 to " + std::to_string(order() - 1));
        return static_cast<unsigned>(a);
    }
    // An exponent taken modulo the order of the multiplicative group.
    long long reduce(long long exponent) const {
        const long long full = static_cast<long long>(order()) - 1;
        const long long r = exponent % full;
        return r < 0 ? r + full : r;
    }

    std::vector<std::uint8_t> storage_;  // the context; its address never changes
    unsigned polynomial_ = 0;
    int degree_ = 0;
    unsigned alpha_ = 0;
};

#if defined(ZANDI_PYTHON_STRIPE)
// Adds the stripe codec's classes to the module (stripe_module.cpp).
void bindStripe(py::module_& m);
#endif

}  // namespace zandi_python
