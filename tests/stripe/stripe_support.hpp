// SPDX-License-Identifier: Apache-2.0 OR MIT
// Fixtures of the stripe tests: fields, contexts, shards that end flush
// with their allocation at chosen misalignments, and the column oracle (the
// single-codeword encoder of libzandi, full length, virtual zeros in front).
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "zandi.h"
#include "zandi_stripe.h"

namespace stripe_test {

// A field context of degree 8 in its own block.
class Field {
public:
    explicit Field(uint32_t polynomial);
    const GFContext_8u* get() const { return reinterpret_cast<const GFContext_8u*>(bytes_.get()); }
    uint32_t polynomial() const { return polynomial_; }
    uint8_t exp(uint32_t e) const;

private:
    std::unique_ptr<uint8_t[]> bytes_;
    uint32_t polynomial_;
};

// Every degree-8 field polynomial (the 30 irreducible ones, ascending).
std::vector<uint32_t> allFieldPolynomials();

class Context {
public:
    Context(const Field& field, int32_t n, int32_t k, uint32_t firstRoot);
    const StripeContext_8u* get() const { return reinterpret_cast<const StripeContext_8u*>(bytes_.data()); }
    int32_t n() const { return n_; }
    int32_t k() const { return k_; }
    std::vector<uint8_t> workBuffer() const;

private:
    std::vector<uint8_t> bytes_;
    int32_t n_, k_;
};

// n shards of `length` bytes, shard i starting `skew(i)` bytes into an
// allocation that ends with it.
class Shards {
public:
    Shards(int32_t n, size_t length, unsigned seed, bool skewed = true);
    uint8_t* operator[](int32_t i) { return ptr_[static_cast<size_t>(i)]; }
    const uint8_t* operator[](int32_t i) const { return ptr_[static_cast<size_t>(i)]; }
    uint8_t* const* pointers() { return ptr_.data(); }
    const uint8_t* const* constPointers() const { return ptr_.data(); }
    uint8_t* const* parity(int32_t k) { return ptr_.data() + k; }
    size_t length() const { return length_; }
    int32_t count() const { return static_cast<int32_t>(ptr_.size()); }
    std::vector<uint8_t> column(size_t c) const;
    std::vector<std::vector<uint8_t>> copy() const;
    bool equals(const std::vector<std::vector<uint8_t>>& other) const;

private:
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    std::vector<uint8_t*> ptr_;
    size_t length_;
};

// The single-codeword oracle for one code.
class Oracle {
public:
    Oracle(const Field& field, int32_t n, int32_t k, uint32_t firstRoot);
    // The n - k parity bytes of the column whose data bytes are `data`.
    std::vector<uint8_t> parity(const uint8_t* data) const;
    bool isCodeword(const std::vector<uint8_t>& column) const;

private:
    std::vector<uint8_t> encoder_;
    int32_t n_, k_;
};

// Fills the data shards and encodes; returns the status of the encode.
Status encodeRandom(const Context& ctx, Shards& shards, unsigned seed);

}  // namespace stripe_test
