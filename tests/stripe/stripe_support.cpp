// SPDX-License-Identifier: Apache-2.0 OR MIT
#include "stripe_support.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace stripe_test {

// These fixtures wrap the library's two-step pattern: ask for a size, allocate that many bytes,
// then initialise them as an opaque context. A Field comes first, since both Context and Oracle
// are initialised from it. Shards supplies random bytes, encodeRandom replaces the parity part,
// and Oracle computes the same parity one column at a time by another encoder. Failed library
// calls are recorded as test failures but do not stop construction.
Field::Field(uint32_t polynomial) : polynomial_(polynomial) {
    int32_t size = 0;
    EXPECT_EQ(zansGFGetSize_8u(8, &size), StatusOk);
    bytes_.reset(new uint8_t[static_cast<size_t>(size)]);
    uint8_t coefficients[9];
    // Coefficients go lowest degree first: 0x11D becomes 1 0 1 1 1 0 0 0 1.
    for (int i = 0; i <= 8; ++i) coefficients[i] = static_cast<uint8_t>((polynomial >> i) & 1u);
    EXPECT_EQ(zansGFInit_8u(8, coefficients, reinterpret_cast<GFContext_8u*>(bytes_.get())), StatusOk);
}

uint8_t Field::exp(uint32_t e) const {
    uint8_t r = 0;
    EXPECT_EQ(zansGFExpAlpha_8u(e, &r, get()), StatusOk);
    return r;
}

std::vector<uint32_t> allFieldPolynomials() {
    std::vector<uint32_t> out;
    // Even masks are skipped because they are divisible by x.
    for (uint32_t poly = 0x101; poly < 0x200; poly += 2) {
        bool irreducible = true;
        // A reducible polynomial of degree 8 has a factor of degree 4 or less, so trying divisors
        // 2 to 31 is enough. For 0x101, divisor 3 leaves remainder 0 and rejects it.
        for (uint32_t d = 2; d < 32 && irreducible; ++d) {  // divisors of degree 1 .. 4
            uint32_t r = poly;
            int dd = 31 - __builtin_clz(d);
            for (int i = 8; i >= dd; --i)
                if ((r >> i) & 1u) r ^= d << (i - dd);
            if (r == 0) irreducible = false;
        }
        if (irreducible) out.push_back(poly);
    }
    return out;
}

Context::Context(const Field& field, int32_t n, int32_t k, uint32_t firstRoot) : n_(n), k_(k) {
    int32_t size = 0;
    EXPECT_EQ(zansStripeGetSize_8u(n, k, &size), StatusOk);
    bytes_.assign(static_cast<size_t>(size), 0xA5);
    EXPECT_EQ(zansStripeInit_8u(n, k, field.get(), firstRoot, reinterpret_cast<StripeContext_8u*>(bytes_.data())),
              StatusOk);
}

std::vector<uint8_t> Context::workBuffer() const {
    int32_t size = 0;
    EXPECT_EQ(zansStripeGetBufferSize_8u(get(), &size), StatusOk);
    return std::vector<uint8_t>(static_cast<size_t>(size), 0x5A);
}

Shards::Shards(int32_t n, size_t length, unsigned seed, bool skewed) : length_(length) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < n; ++i) {
        // Offsets cycle through 0 to 6, so shard 8 starts one byte in. The allocation grows by the
        // same amount, which keeps the shard's last byte at the end of its block, where a memory
        // checker can notice an overrun.
        const size_t skew = skewed ? static_cast<size_t>(i % 7) : 0;
        blocks_.emplace_back(new uint8_t[length + skew]);
        uint8_t* p = blocks_.back().get() + skew;
        for (size_t j = 0; j < length; ++j) p[j] = static_cast<uint8_t>(rng());
        ptr_.push_back(p);
    }
}

std::vector<uint8_t> Shards::column(size_t c) const {
    std::vector<uint8_t> col;
    for (const uint8_t* p : ptr_) col.push_back(p[c]);
    return col;
}

std::vector<std::vector<uint8_t>> Shards::copy() const {
    std::vector<std::vector<uint8_t>> out;
    for (const uint8_t* p : ptr_) out.emplace_back(p, p + length_);
    return out;
}

bool Shards::equals(const std::vector<std::vector<uint8_t>>& other) const {
    // Length 0 skips memcmp, since an empty vector may hand it a null pointer.
    for (size_t i = 0; i < ptr_.size(); ++i)
        if (length_ > 0 && std::memcmp(ptr_[i], other[i].data(), length_) != 0) return false;
    return true;
}

Oracle::Oracle(const Field& field, int32_t n, int32_t k, uint32_t firstRoot) : n_(n), k_(k) {
    const int32_t p = n - k;
    int32_t size = 0;
    // The full-length code keeps the same parity count: n 14, k 10 becomes 255, 251.
    EXPECT_EQ(zansRSEncodeGetSize_8u(255, 255 - p, &size), StatusOk);
    encoder_.assign(static_cast<size_t>(size), 0);
    EXPECT_EQ(zansRSEncodeInit_8u(255, 255 - p, field.get(), firstRoot,
                                  reinterpret_cast<RSEncodeContext_8u*>(encoder_.data())),
              StatusOk);
}

std::vector<uint8_t> Oracle::parity(const uint8_t* data) const {
    // For n 14, k 10 the message is 241 zeros and then the 10 data bytes. Leading zeros do not
    // change the parity, so the last 4 codeword bytes are those of the short code.
    const int32_t p = n_ - k_, pad = 255 - n_;
    uint8_t message[255] = {}, codeword[255], work[512];
    std::memcpy(message + pad, data, static_cast<size_t>(k_));
    EXPECT_EQ(zansRSEncode_8u(message, codeword, reinterpret_cast<const RSEncodeContext_8u*>(encoder_.data()), work),
              StatusOk);
    return std::vector<uint8_t>(codeword + 255 - p, codeword + 255);
}

bool Oracle::isCodeword(const std::vector<uint8_t>& column) const {
    const std::vector<uint8_t> want = parity(column.data());
    return std::equal(want.begin(), want.end(), column.begin() + k_);
}

// Encodes the data bytes that the Shards constructor drew; the last argument has no effect, so
// stripes differ by the seed given to Shards.
Status encodeRandom(const Context& ctx, Shards& shards, unsigned) {
    return zansStripeEncode_8u(shards.constPointers(), shards.parity(ctx.k()), shards.length(), ctx.get());
}

}  // namespace stripe_test
