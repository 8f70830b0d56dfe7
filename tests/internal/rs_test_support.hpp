// SPDX-License-Identifier: Apache-2.0 OR MIT
// A Reed–Solomon code for the tests: field, encoder and decoder contexts in
// their own blocks, with encode and decode helpers and an independent
// syndrome check that uses bitwise field products rather than the tables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "fields.hpp"
#include "rs/decode_general.hpp"
#include "zandi.h"

namespace rs_testing {

using testing_support::slowMul;
using testing_support::TestField;

inline int32_t degreeOfPolynomial(uint32_t poly) {
    int32_t m = 0;
    while ((poly >> (m + 1)) != 0) ++m;
    return m;
}

class Code {
public:
    Code(uint32_t fieldPolynomial, int32_t k, uint8_t firstRoot)
        : field_(degreeOfPolynomial(fieldPolynomial), fieldPolynomial),
          n_(field_.order() - 1),
          k_(k),
          firstRoot_(firstRoot) {
        int32_t size = 0;
        EXPECT_EQ(zansRSEncodeGetSize_8u(n_, k_, &size), StatusOk);
        encoder_.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansRSEncodeInit_8u(n_, k_, field_, firstRoot, encoder()), StatusOk);
        EXPECT_EQ(zansRSDecodeGetSize_8u(n_, k_, &size), StatusOk);
        decoder_.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansRSDecodeInit_8u(n_, k_, field_, firstRoot, decoder()), StatusOk);
        EXPECT_EQ(zansRSEncodeGetBufferSize_8u(encoder(), &size), StatusOk);
        encodeWork_.resize(static_cast<size_t>(size));
        EXPECT_EQ(zansRSDecodeBMGetBufferSize_8u(decoder(), &size), StatusOk);
        bmWork_ = size;
        EXPECT_EQ(zansRSDecodeEEGetBufferSize_8u(decoder(), &size), StatusOk);
        eeWork_ = size;
    }
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    int32_t n() const { return n_; }
    int32_t k() const { return k_; }
    int32_t twoT() const { return n_ - k_; }
    int32_t order() const { return field_.order(); }
    uint8_t firstRoot() const { return firstRoot_; }
    const TestField& field() const { return field_; }
    RSEncodeContext_8u* encoder() { return reinterpret_cast<RSEncodeContext_8u*>(encoder_.data()); }
    RSDecodeContext_8u* decoder() { return reinterpret_cast<RSDecodeContext_8u*>(decoder_.data()); }
    const zandi::DecodeRecord* decodeRecord() const {
        return reinterpret_cast<const zandi::DecodeRecord*>(decoder_.data());
    }
    int32_t workBufferSize(zandi::Solver s) const {
        return s == zandi::Solver::Euclid ? eeWork_ : bmWork_;
    }

    std::vector<uint8_t> encode(const std::vector<uint8_t>& message) {
        std::vector<uint8_t> codeword(static_cast<size_t>(n_));
        EXPECT_EQ(zansRSEncode_8u(message.data(), codeword.data(), encoder(), encodeWork_.data()), StatusOk);
        return codeword;
    }
    std::vector<uint8_t> randomMessage(std::mt19937& rng) const {
        std::vector<uint8_t> m(static_cast<size_t>(k_));
        for (auto& b : m) b = static_cast<uint8_t>(rng() % static_cast<uint32_t>(field_.order()));
        return m;
    }

    // Through the exports (a fresh work buffer of exactly the reported size,
    // filled with garbage).
    Status decode(zandi::Solver s, const int32_t* erasures, int32_t count, uint8_t* word) {
        std::vector<uint8_t> work(static_cast<size_t>(workBufferSize(s)), 0xA5);
        return s == zandi::Solver::Euclid ? zansRSDecodeEE_8u(erasures, count, word, decoder(), work.data())
                                          : zansRSDecodeBM_8u(erasures, count, word, decoder(), work.data());
    }

    // A field product bit by bit, without the tables.
    uint32_t mulBits(uint32_t a, uint32_t b) const {
        return slowMul(a, b, field_.polynomial(), field_.degree());
    }
    // True when word(root_i) = 0 for every root, byte 0 the highest power.
    bool isCodeword(const uint8_t* word) const {
        uint32_t root = firstRoot_;
        for (int32_t i = 0; i < twoT(); ++i) {
            uint32_t acc = 0;
            for (int32_t p = 0; p < n_; ++p) acc = mulBits(acc, root) ^ (word[p] & (order() - 1u));
            if (acc != 0) return false;
            root = mulBits(root, field_.alpha());
        }
        return true;
    }

private:
    TestField field_;
    int32_t n_, k_;
    uint8_t firstRoot_;
    std::vector<uint8_t> encoder_, decoder_, encodeWork_;
    int32_t bmWork_ = 0, eeWork_ = 0;
};

// `count` distinct positions of 0 .. n - 1, in random order.
inline std::vector<int32_t> distinctPositions(std::mt19937& rng, int32_t n, int32_t count) {
    std::vector<int32_t> all(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(static_cast<size_t>(count));
    return all;
}

// A nonzero symbol of a field of the given order.
inline uint8_t nonzeroSymbol(std::mt19937& rng, int32_t order) {
    return static_cast<uint8_t>(1 + rng() % static_cast<uint32_t>(order - 1));
}

}  // namespace rs_testing
