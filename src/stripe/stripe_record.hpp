// SPDX-License-Identifier: Apache-2.0 OR MIT
// Byte layouts of the stripe context and the rebuild plan.
//
// Both records may sit at any address and have one layout on every target:
// packed headers, tables at fixed offsets computed from n and k, the one
// pointer (the field, read by the decoder context) in an 8-byte slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/kernel_set.hpp"
#include "zandi_stripe.h"

namespace zandi::stripe {

// Bytes a plan or context reserves per matrix coefficient, whatever set
// prepared it, so that sizes do not depend on the processor.
constexpr int32_t kTableBytes = 64;

// Verify and correct work through the columns in strips of this many
// bytes: the bad columns of one strip, gathered, and the rebuilt erased
// bytes of one strip are held in the work buffer.
constexpr size_t kStrip = 4096;

constexpr int32_t roundUp16(int32_t v) { return (v + 15) & ~15; }

#pragma pack(push, 1)
struct StripeHeader {
    uint32_t identifier;
    int32_t n;
    int32_t k;
    uint32_t kernelSet;
    uint32_t firstRoot;
    uint8_t fieldSlot[8];
    uint8_t reserved[36];
};
static_assert(sizeof(StripeHeader) == 64, "stripe header must be 64 bytes");

struct PlanHeader {
    uint32_t identifier;
    int32_t n;
    int32_t k;
    uint32_t kernelSet;
    int32_t rows;  // shards rebuilt
    uint8_t reserved[12];
    uint8_t inputs[256];   // the k shards read, in the order of the matrix's columns
    uint8_t outputs[256];  // the rows shards written, in the order of its rows
};
static_assert(sizeof(PlanHeader) == 544, "plan header must be 544 bytes");
#pragma pack(pop)

// Offsets inside a stripe context, p = n - k:
//   0     header
//   64    exp[256], log[256] of the field (exp[255] = 1, log[0] unused)
//   576   P, the p x k parity part of the generator, row-major
//   ..    H = [P | I], the p x n check matrix, row-major
//   ..    P prepared for the kernels (encode)
//   ..    H = [P | I] prepared (check matrix, n columns)
//   ..    the decoder context of the full-length code with p parity symbols
struct StripeLayout {
    int32_t n, k, p;
    int32_t parity() const { return 576; }
    int32_t check() const { return parity() + p * k; }
    int32_t encodeTables() const { return check() + p * n; }
    int32_t checkTables() const { return encodeTables() + kTableBytes * p * k; }
    int32_t decoder() const { return checkTables() + kTableBytes * p * n; }
    int32_t decoderSize() const { return 5 * roundUp16(p) + 1094; }
    int32_t size() const { return decoder() + decoderSize(); }
};

inline int32_t planSize(int32_t k, int32_t rows) { return 544 + kTableBytes * rows * k; }

// Full-length Berlekamp–Massey work buffer for p parity symbols.
inline int32_t decoderBufferSize(int32_t p) {
    return 256 + 3 * roundUp16(p + 1) + 7 * roundUp16(p) + 15;
}

// Work buffer of verify and correct, p = n - k:
//   plan (p rows) | rebuilt erased bytes p x kStrip | gathered columns p x kStrip |
//   failed-column flags kStrip | one column, 256 | decoder buffer
struct WorkLayout {
    int32_t n, k, p;
    int32_t plan() const { return 0; }
    int32_t erased() const { return planSize(k, p); }
    // The bad columns of a strip, gathered shard by shard (16 p columns of
    // 256 bytes).
    int32_t gathered() const { return erased() + p * static_cast<int32_t>(kStrip); }
    int32_t failed() const { return gathered() + p * static_cast<int32_t>(kStrip); }
    int32_t column() const { return failed() + static_cast<int32_t>(kStrip); }
    int32_t decoderWork() const { return column() + 256; }
    int32_t size() const { return decoderWork() + decoderBufferSize(p); }
};

inline const StripeHeader* header(const StripeContext_8u* c) {
    return reinterpret_cast<const StripeHeader*>(c);
}
inline const uint8_t* bytes(const StripeContext_8u* c) { return reinterpret_cast<const uint8_t*>(c); }
inline StripeLayout layoutOf(const StripeHeader* h) { return {h->n, h->k, h->n - h->k}; }

inline uint32_t identifierOf(const void* record) {
    uint32_t id;
    std::memcpy(&id, record, sizeof id);
    return id;
}

// The kernel set a context or plan was initialised with (the tests read it).
inline KernelSet kernelSetOf(const StripeContext_8u* c) {
    return static_cast<KernelSet>(header(c)->kernelSet);
}
inline KernelSet kernelSetOf(const StripePlan_8u* plan) {
    return static_cast<KernelSet>(reinterpret_cast<const PlanHeader*>(plan)->kernelSet);
}

}  // namespace zandi::stripe
