// SPDX-License-Identifier: Apache-2.0 OR MIT
// Byte layouts of the four context records.
//
// Callers see only sizes, and the sizes are the same on every target, so a
// record never stores a pointer to its own tables: those live at fixed or
// self-relative offsets. The one pointer to another record (the field) gets
// an 8-byte slot, read and written with memcpy because it is not aligned.
// The identifier is always the first 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zandi.h"

namespace zandi {

// Records may sit at any address, so every header is packed (alignment 1).
#pragma pack(push, 1)

// ---- Field context: 28-byte header, then exp table (q), log table (q).
struct GFRecord {
    uint32_t identifier;
    int32_t degree;
    int32_t order;
    uint32_t polynomial;
    uint8_t primitiveElement;
    uint8_t reserved[11];  // unused, written as zero; the tables follow at 28
};
static_assert(sizeof(GFRecord) == 28, "field header must be 28 bytes");
constexpr int32_t kGFHeaderSize = 28;

inline const uint8_t* gfExpTable(const GFRecord* f) {
    return reinterpret_cast<const uint8_t*>(f) + kGFHeaderSize;
}
inline const uint8_t* gfLogTable(const GFRecord* f) {
    return reinterpret_cast<const uint8_t*>(f) + kGFHeaderSize + f->order;
}

// ---- Field pointer slot (8 bytes on every target).
inline const GFRecord* loadFieldSlot(const void* slot) {
    uint64_t v;
    std::memcpy(&v, slot, sizeof v);
    return reinterpret_cast<const GFRecord*>(static_cast<uintptr_t>(v));
}
inline void storeFieldSlot(void* slot, const GFRecord* field) {
    uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(field));
    std::memcpy(slot, &v, sizeof v);
}

// ---- Polynomial context: 20-byte header, then `capacity` coefficient slots.
struct PolyRecord {
    uint32_t identifier;
    int32_t capacity;
    int32_t degree;
    uint8_t fieldSlot[8];
};
static_assert(sizeof(PolyRecord) == 20, "polynomial header must be 20 bytes");
constexpr int32_t kPolyHeaderSize = 20;

inline uint8_t* polyCoefficients(PolyRecord* p) {
    return reinterpret_cast<uint8_t*>(p) + kPolyHeaderSize;
}
inline const uint8_t* polyCoefficients(const PolyRecord* p) {
    return reinterpret_cast<const uint8_t*>(p) + kPolyHeaderSize;
}
inline const GFRecord* polyField(const PolyRecord* p) { return loadFieldSlot(p->fieldSlot); }
inline void setPolyField(PolyRecord* p, const GFRecord* f) { storeFieldSlot(p->fieldSlot, f); }

// ---- Encoder context: 20-byte header, then the generator as an embedded
// polynomial record of capacity n - k + 1 (n - k + 21 bytes). The header
// holds the field pointer, so the generator record's own field slot holds
// the encoder's kernel set instead (rs/encoder.hpp).
struct EncodeRecord {
    uint32_t identifier;
    int32_t codewordLength;
    int32_t messageLength;
    uint8_t fieldSlot[8];
};
static_assert(sizeof(EncodeRecord) == 20, "encoder header must be 20 bytes");
constexpr int32_t kEncodeHeaderSize = 20;

inline PolyRecord* encodeGenerator(EncodeRecord* e) {
    return reinterpret_cast<PolyRecord*>(reinterpret_cast<uint8_t*>(e) + kEncodeHeaderSize);
}
inline const PolyRecord* encodeGenerator(const EncodeRecord* e) {
    return reinterpret_cast<const PolyRecord*>(reinterpret_cast<const uint8_t*>(e) +
                                               kEncodeHeaderSize);
}

// ---- Decoder context: 44-byte header, then (at the first 16-byte-aligned
// address after it) roots (L bytes), and for tower fields the expanded
// tower power table (1024 bytes) and the expanded roots (4L bytes).
// Offsets are from the record's start; 0 means "absent".
struct DecodeRecord {
    uint32_t identifier;
    int32_t codewordLength;
    int32_t messageLength;
    uint8_t fieldSlot[8];
    uint32_t rootsOffset;
    int32_t knownFieldIndex;  // entry of the known-field table, or -1
    uint32_t expandedTowerExpOffset;
    uint32_t expandedRootsOffset;
    uint32_t kernelSet;  // which tower kernel set decode calls use
    uint32_t reserved;
};
static_assert(sizeof(DecodeRecord) == 44, "decoder header must be 44 bytes");
constexpr int32_t kDecodeHeaderSize = 44;

#pragma pack(pop)

// A(v): v rounded up to a multiple of 16.
constexpr int32_t roundUp16(int32_t v) { return (v + 15) & ~15; }

inline const uint8_t* decodeBytes(const DecodeRecord* d, uint32_t offset) {
    return reinterpret_cast<const uint8_t*>(d) + offset;
}

// Identifier checks read the first word without assuming alignment.
inline uint32_t readIdentifier(const void* record) {
    uint32_t id;
    std::memcpy(&id, record, sizeof id);
    return id;
}

}  // namespace zandi
