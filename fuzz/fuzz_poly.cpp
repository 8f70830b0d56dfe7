// SPDX-License-Identifier: Apache-2.0 OR MIT
// Fuzz target for the field and polynomial functions.
//
// The input builds two fields from a fixed list (degrees 1..8), a handful of
// polynomial contexts of assorted capacities over those fields or the
// built-in binary field, packed into one arena at arbitrary offsets with
// guard bytes between them, and then runs a sequence of calls with arbitrary
// arguments: raw coefficient bytes written through GetRef, recorded degrees
// at every boundary, outputs aliasing inputs, a wrong context where a
// polynomial is expected.
//
// After every call it checks:
//  - the status and every result against a reference model that computes
//    from the bytes the contexts held before the call (bitwise field
//    products, no tables; Euclid, trial factoring and powers of x on bit
//    masks for the two polynomial tests);
//  - that the call changed no byte of the arena except the degree, field
//    slot and coefficient slots of its output contexts, and nothing at all
//    when it failed.
// Any mismatch aborts, so libFuzzer keeps the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

#include "field/gf.hpp"
#include "frame/records.hpp"
#include "poly/poly_entry.hpp"
#include "zandi.h"

namespace {

using zandi::GFRecord;

#define FUZZ_CHECK(cond, ...)                                                       \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "check failed at line %d: %s\n  ", __LINE__, #cond); \
            std::fprintf(stderr, __VA_ARGS__);                                      \
            std::fprintf(stderr, "\n");                                             \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- reference field

// Carry-less product of a and b reduced modulo the binary polynomial `poly`
// of degree m.
uint32_t slowMul(uint32_t a, uint32_t b, uint32_t poly, int32_t m) {
    uint32_t r = 0;
    for (int32_t i = 0; i < m; ++i)
        if ((b >> i) & 1u) r ^= a << i;
    for (int32_t bit = 2 * m - 2; bit >= m; --bit)
        if ((r >> bit) & 1u) r ^= poly << (bit - m);
    return r;
}

int32_t degreeOfMask(uint32_t poly) {
    int32_t m = -1;
    while (poly >> (m + 1)) ++m;
    return m;
}

// Binary polynomials on bit masks (bit i: coefficient of x^i), up to degree 63.
int32_t bitDegree(uint64_t p) { return p == 0 ? -1 : 63 - __builtin_clzll(p); }
uint64_t bitMod(uint64_t a, uint64_t b) {
    const int32_t db = bitDegree(b);
    for (int32_t d = bitDegree(a); d >= db; d = bitDegree(a)) a ^= b << (d - db);
    return a;
}
uint64_t bitMulMod(uint64_t a, uint64_t b, uint64_t f) {
    uint64_t r = 0;
    for (int32_t i = 0; i <= bitDegree(b); ++i)
        if ((b >> i) & 1u) r ^= a << i;
    return bitMod(r, f);
}

bool slowIrreducible(uint32_t poly) {
    const int32_t m = degreeOfMask(poly);
    for (int32_t d = 1; 2 * d <= m; ++d)
        for (uint64_t g = 1ull << d; g < (2ull << d); ++g)
            if (bitMod(poly, g) == 0) return false;
    return true;
}

// Multiplication and inverse tables of GF(2^m) built bit by bit.
struct RefField {
    int32_t m = 0;
    uint32_t poly = 0;
    uint32_t q = 0;
    uint8_t mask = 0;
    std::vector<uint8_t> mulTable;  // q * q
    std::vector<uint8_t> invTable;  // q
    uint8_t generator = 0;          // smallest element of order q - 1 (1 for m = 1)
    uint8_t storedAlpha = 0;        // the primitive element a context records

    explicit RefField(uint32_t p) : m(degreeOfMask(p)), poly(p), q(1u << m) {
        mask = static_cast<uint8_t>(q - 1);
        mulTable.resize(q * q);
        invTable.assign(q, 0);
        for (uint32_t a = 0; a < q; ++a)
            for (uint32_t b = 0; b < q; ++b) {
                const uint8_t v = static_cast<uint8_t>(slowMul(a, b, poly, m));
                mulTable[a * q + b] = v;
                if (v == 1) invTable[a] = static_cast<uint8_t>(b);
            }
        for (uint32_t a = 1; a < q; ++a)
            if (order(static_cast<uint8_t>(a)) == q - 1) {
                generator = static_cast<uint8_t>(a);
                break;
            }
        storedAlpha = m == 1 ? 2 : generator;
    }
    uint8_t mul(uint8_t a, uint8_t b) const { return mulTable[(a & mask) * q + (b & mask)]; }
    uint8_t inv(uint8_t a) const { return invTable[a & mask]; }
    uint32_t order(uint8_t a) const {
        uint8_t x = a;
        for (uint32_t k = 1; k < q; ++k) {
            if (x == 1) return k;
            x = mul(x, a);
        }
        return 0;
    }
    uint8_t pow(uint8_t a, uint64_t e) const {
        uint8_t r = 1;
        for (; e != 0; e >>= 1) {
            if (e & 1u) r = mul(r, a);
            a = mul(a, a);
        }
        return r;
    }
};

const RefField& refField(uint32_t poly) {
    static std::map<uint32_t, std::unique_ptr<RefField>> cache;
    auto& slot = cache[poly];
    if (!slot) slot = std::make_unique<RefField>(poly);
    return *slot;
}

// ------------------------------------------------------------ reference polynomials

// A polynomial as the model sees it: coefficient bytes already reduced.
using Coeffs = std::vector<uint8_t>;

int32_t trueDegree(const Coeffs& c, int32_t degree, uint8_t mask) {
    while (degree > 0 && (c[degree] & mask) == 0) --degree;
    return degree;
}
Coeffs reduced(const uint8_t* c, int32_t degree, uint8_t mask) {
    Coeffs r(static_cast<size_t>(degree) + 1);
    for (int32_t i = 0; i <= degree; ++i) r[i] = c[i] & mask;
    return r;
}
Coeffs normalised(Coeffs c) {
    while (c.size() > 1 && c.back() == 0) c.pop_back();
    return c;
}
bool isZero(const Coeffs& c) { return normalised(c) == Coeffs{0}; }

// a = q*b + r for a nonzero b of true degree d >= 1; q has a.size() - d slots.
void refDivMod(const RefField& f, Coeffs a, const Coeffs& b, Coeffs& q, Coeffs& r) {
    const int32_t d = static_cast<int32_t>(normalised(b).size()) - 1;
    const int32_t n = static_cast<int32_t>(a.size()) - 1;
    const uint8_t leadInv = f.inv(b[d]);
    q.assign(static_cast<size_t>(std::max(n - d, 0)) + 1, 0);
    for (int32_t s = n - d; s >= 0; --s) {
        const uint8_t c = f.mul(a[s + d], leadInv);
        q[s] = c;
        for (int32_t t = 0; t <= d; ++t) a[s + t] ^= f.mul(c, b[t]);
    }
    r = normalised(Coeffs(a.begin(), a.begin() + std::min(n + 1, d)));
    if (r.empty()) r = {0};
}
Coeffs refMod(const RefField& f, const Coeffs& a, const Coeffs& b) {
    Coeffs q, r;
    refDivMod(f, a, b, q, r);
    return r;
}
uint8_t refEval(const RefField& f, const Coeffs& c, uint8_t x) {
    uint8_t y = 0;
    for (size_t i = c.size(); i-- > 0;) y = static_cast<uint8_t>(c[i] ^ f.mul(y, x));
    return y;
}

// Irreducible factor degrees of a nonzero binary polynomial, by trial division
// in increasing degree.
std::vector<int32_t> binaryFactorDegrees(uint64_t f) {
    std::vector<int32_t> degrees;
    for (int32_t d = 1; 2 * d <= bitDegree(f); ++d)
        for (uint64_t g = 1ull << d; g < (2ull << d) && 2 * d <= bitDegree(f); ++g)
            while (bitMod(f, g) == 0) {
                degrees.push_back(d);
                // f /= g
                uint64_t quotient = 0, rest = f;
                for (int32_t k = bitDegree(rest); k >= d; k = bitDegree(rest)) {
                    quotient |= 1ull << (k - d);
                    rest ^= g << (k - d);
                }
                f = quotient;
            }
    if (bitDegree(f) >= 1) degrees.push_back(bitDegree(f));
    return degrees;
}

// The flag the irreducibility test gives: coefficients read as their low
// bit, n the recorded degree, squarings in GF(2^m). Over GF(2^m) a binary
// irreducible factor of degree e splits into factors of degree
// e / gcd(e, m), and stage i finds those whose degree divides i. -1 when
// the model cannot tell (true degree above 26).
int32_t refIrreducibleFlag(const uint8_t* c, int32_t n, int32_t m) {
    if (n < 2) return 1;
    int32_t t = n;
    while (t > 0 && (c[t] & 1u) == 0) --t;
    if (t > 26) return -1;  // trial factoring stays cheap up to here
    uint64_t f = 0;
    for (int32_t i = 0; i <= t; ++i) f |= static_cast<uint64_t>(c[i] & 1u) << i;
    if (f == 0) return 0;
    for (int32_t e : binaryFactorDegrees(f))
        if (e / std::gcd(e, m) <= n / 2) return 0;
    return 1;
}

// x^e modulo f as the primitivity test forms it: x itself unreduced for
// e = 1, every later step reduced.
uint64_t powerOfX(uint64_t f, uint32_t e) {
    if (e == 0) return 1;
    uint64_t r = 2;
    for (int32_t bit = 30 - __builtin_clz(e); bit >= 0; --bit) {
        r = bitMulMod(r, r, f);
        if ((e >> bit) & 1u) r = bitMulMod(r, 2, f);
    }
    return r;
}

// The flag of the primitivity test; -1 when the model cannot tell.
int32_t refPrimitiveFlag(const uint8_t* c, int32_t n, int32_t m, int32_t knownIrreducible) {
    if (knownIrreducible != 1) {
        const int32_t irreducible = refIrreducibleFlag(c, n, m);
        if (irreducible != 1) return irreducible;
    }
    if ((c[n] & 1u) == 0) return 0;
    if (n == 0) return 1;
    if (n > 31) return -1;
    uint64_t f = 0;
    for (int32_t i = 0; i <= n; ++i) f |= static_cast<uint64_t>(c[i] & 1u) << i;
    const uint32_t order = (1u << n) - 1u;
    if (powerOfX(f, order) != 1) return 0;
    uint32_t rest = order;
    for (uint32_t p = 3; rest > 1; p += 2) {
        if (p * p > rest) p = rest;
        if (rest % p != 0) continue;
        while (rest % p == 0) rest /= p;
        if (p == order) break;
        const uint32_t e = order / p;
        if (static_cast<int32_t>(e) >= n && powerOfX(f, e) == 1) return 0;
    }
    return 1;
}

// ----------------------------------------------------------------- the arena

// Field polynomials the input chooses from: degrees 1..8, x for degree 1,
// and fields whose primitive element is not x.
constexpr uint32_t kFieldPolys[] = {0x3,  0x2,  0x7,  0xB,   0xD,   0x13,  0x1F, 0x25,
                                    0x43, 0x57, 0x83, 0x11D, 0x11B, 0x12B, 0x1F5};

constexpr uint8_t kGuard = 0xCB;
constexpr int32_t kGuardBytes = 16;

struct FieldBox {
    Bytes bytes;
    const GFContext_8u* context() const {
        return reinterpret_cast<const GFContext_8u*>(bytes.data() + 3);  // odd address
    }
};

struct Slot {
    size_t offset;     // record start in the arena
    int32_t maxSlots;  // coefficient bytes reserved
};

struct World {
    std::vector<FieldBox> fields;                        // built by zansGFInit_8u
    std::map<const GFRecord*, uint32_t> fieldPolyOf;     // record -> polynomial mask
    Bytes arena, shadow;                                 // shadow: bytes before the call
    std::vector<Slot> slots;
    const PolyGFContext_8u* decoy = nullptr;             // a field context, wrong identifier

    uint8_t* at(int32_t i) { return arena.data() + slots[i].offset; }
    PolyGFContext_8u* poly(int32_t i) {
        return i < 0 ? const_cast<PolyGFContext_8u*>(decoy)
                     : reinterpret_cast<PolyGFContext_8u*>(at(i));
    }
};

// The state of one context before a call, read from the shadow bytes.
struct Before {
    uint32_t identifier;
    int32_t capacity;
    int32_t degree;
    const GFRecord* field;
    const uint8_t* slots;  // capacity bytes (shadow)
    const RefField* ref;
};

Before before(World& w, int32_t i) {
    const uint8_t* p = w.shadow.data() + w.slots[i].offset;
    Before b;
    std::memcpy(&b.identifier, p, 4);
    std::memcpy(&b.capacity, p + 4, 4);
    std::memcpy(&b.degree, p + 8, 4);
    b.field = zandi::loadFieldSlot(p + 12);
    b.slots = p + zandi::kPolyHeaderSize;
    b.ref = &refField(w.fieldPolyOf.at(b.field));
    return b;
}

// The expected outcome of a call: its status and, on success, each output
// context's degree, live coefficients and field.
struct Output {
    int32_t index;
    int32_t degree;
    Coeffs coeffs;  // slots 0..degree
    const GFRecord* field;
};
struct Expected {
    Status status = StatusOk;
    std::vector<Output> outputs;
    std::vector<int32_t> writable;  // contexts the call may write
    std::vector<std::pair<size_t, size_t>> extra;  // arena ranges it may write too
};

// Compares the arena with the shadow and with the expectation, then makes
// the shadow current.
void verify(World& w, Status got, const Expected& e, const char* what) {
    FUZZ_CHECK(got == e.status, "%s: status %d, expected %d", what, got, e.status);
    std::vector<std::pair<size_t, size_t>> allowed;  // [begin, end)
    if (got == StatusOk) allowed = e.extra;
    if (got == StatusOk)
        for (int32_t i : e.writable) {
            const Before b = before(w, i);
            allowed.push_back({w.slots[i].offset + 8,
                               w.slots[i].offset + zandi::kPolyHeaderSize + b.capacity});
        }
    for (size_t k = 0; k < w.arena.size(); ++k) {
        if (w.arena[k] == w.shadow[k]) continue;
        bool ok = false;
        for (auto [lo, hi] : allowed) ok = ok || (k >= lo && k < hi);
        FUZZ_CHECK(ok, "%s: byte %zu of the arena changed (0x%02X -> 0x%02X)", what, k,
                   w.shadow[k], w.arena[k]);
    }
    if (got == StatusOk)
        for (const Output& o : e.outputs) {
            const uint8_t* p = w.at(o.index);
            int32_t degree;
            std::memcpy(&degree, p + 8, 4);
            FUZZ_CHECK(degree == o.degree, "%s: context %d degree %d, expected %d", what, o.index,
                       degree, o.degree);
            FUZZ_CHECK(std::memcmp(p + zandi::kPolyHeaderSize, o.coeffs.data(), o.coeffs.size()) == 0,
                       "%s: context %d coefficients differ", what, o.index);
            FUZZ_CHECK(zandi::loadFieldSlot(p + 12) == o.field, "%s: context %d field changed", what,
                       o.index);
        }
    w.shadow = w.arena;
}

// --------------------------------------------------------------- argument pools

int32_t pickDegree(FuzzedDataProvider& in, int32_t capacity) {
    switch (in.ConsumeIntegralInRange<int32_t>(0, 11)) {
        case 0: return 0;
        case 1: return capacity - 1;
        case 2: return capacity;
        case 3: return 255;
        case 4: return 256;
        case 5: return INT32_MAX;
        case 6: return -1;
        case 7: return INT32_MIN;
        case 8: return capacity - 2;
        default: return in.ConsumeIntegralInRange<int32_t>(0, std::max(capacity - 1, 0));
    }
}

int32_t pickShift(FuzzedDataProvider& in, int32_t degree, int32_t capacity) {
    switch (in.ConsumeIntegralInRange<int32_t>(0, 9)) {
        case 0: return 0;
        case 1: return -1;
        case 2: return INT32_MAX;
        case 3: return INT32_MIN;
        case 4: return degree;
        case 5: return degree + 1;
        case 6: return capacity - 1 - degree;
        case 7: return capacity - degree;
        default: return in.ConsumeIntegralInRange<int32_t>(0, 12);
    }
}

// A context index; now and then the decoy (-1), a field context.
int32_t pickContext(FuzzedDataProvider& in, const World& w) {
    const int32_t count = static_cast<int32_t>(w.slots.size());
    const int32_t v = in.ConsumeIntegralInRange<int32_t>(0, count * 8);
    return v == count * 8 ? -1 : v % count;
}

bool anyDecoy(std::initializer_list<int32_t> indices) {
    for (int32_t i : indices)
        if (i < 0) return true;
    return false;
}

// Now and then an output of `bytes` bytes placed in the slots of some
// context (the input itself too), at an address that is a multiple of
// `align`; null when the input chose no such place or it does not fit.
uint8_t* pickAliasedOutput(World& w, FuzzedDataProvider& in, int32_t bytes, size_t align,
                           std::vector<std::pair<size_t, size_t>>& extra) {
    if (in.ConsumeIntegralInRange<int32_t>(0, 3) != 0) return nullptr;
    const int32_t i = in.ConsumeIntegralInRange<int32_t>(0, static_cast<int32_t>(w.slots.size()) - 1);
    const Before b = before(w, i);
    size_t start = w.slots[i].offset + zandi::kPolyHeaderSize +
                   in.ConsumeIntegralInRange<size_t>(0, static_cast<size_t>(b.capacity) - 1);
    while (reinterpret_cast<uintptr_t>(w.arena.data() + start) % align != 0) ++start;
    const size_t end = w.slots[i].offset + zandi::kPolyHeaderSize + b.capacity;
    if (start + bytes > end) return nullptr;
    extra.push_back({start, start + bytes});
    return w.arena.data() + start;
}

// ------------------------------------------------------------- the operations

void opSetCoeffs(World& w, FuzzedDataProvider& in) {
    const int32_t i = pickContext(in, w);
    Expected e;
    const int32_t capacity = i < 0 ? 1 : before(w, i).capacity;
    const int32_t degree = pickDegree(in, capacity);
    // The source: an exact-size heap block, or slots of a context (the
    // same one too), where the range fits.
    const int32_t length = degree >= 0 && degree < capacity ? degree + 1 : 1;
    std::unique_ptr<uint8_t[]> own(new uint8_t[static_cast<size_t>(length)]);
    const uint8_t* source = own.get();
    Bytes sourceCopy;
    const int32_t from = pickContext(in, w);
    if (from >= 0 && in.ConsumeBool()) {
        const Before s = before(w, from);
        const int32_t start = in.ConsumeIntegralInRange<int32_t>(0, s.capacity - 1);
        if (start + length <= s.capacity) source = w.at(from) + zandi::kPolyHeaderSize + start;
    }
    if (source == own.get())
        for (int32_t k = 0; k < length; ++k) own[k] = in.ConsumeIntegral<uint8_t>();
    sourceCopy.assign(source, source + length);

    if (i < 0) {
        e.status = StatusContextMismatch;
    } else if (degree < 0 || degree >= capacity) {
        e.status = StatusBadArgument;
    } else {
        e.writable = {i};
        e.outputs.push_back({i, degree, sourceCopy, before(w, i).field});
    }
    verify(w, zansPolyGFSetCoeffs_8u(source, degree, w.poly(i)), e, "SetCoeffs");
}

void opSetDegree(World& w, FuzzedDataProvider& in) {
    const int32_t i = pickContext(in, w);
    Expected e;
    const int32_t capacity = i < 0 ? 1 : before(w, i).capacity;
    const int32_t degree = pickDegree(in, capacity);
    if (i < 0) {
        e.status = StatusContextMismatch;
    } else if (degree < 0 || degree >= capacity) {
        e.status = StatusBadArgument;
    } else {
        const Before b = before(w, i);
        Coeffs c(b.slots, b.slots + degree + 1);
        for (int32_t k = b.degree + 1; k <= degree; ++k) c[k] = 0;
        e.writable = {i};
        e.outputs.push_back({i, degree, c, b.field});
    }
    verify(w, zansPolyGFSetDegree_8u(degree, w.poly(i)), e, "SetDegree");
}

// GetRef, then raw bytes written through the reference anywhere in the
// slots the context owns.
void opWriteRaw(World& w, FuzzedDataProvider& in) {
    const int32_t i = pickContext(in, w);
    uint8_t* c = nullptr;
    int32_t degree = -7;
    const GFContext_8u* field = nullptr;
    const Status s = zansPolyGFGetRef_8u(&c, &degree, &field, w.poly(i));
    if (i < 0) {
        FUZZ_CHECK(s == StatusContextMismatch, "GetRef on a field context: %d", s);
        FUZZ_CHECK(c == nullptr && degree == -7 && field == nullptr, "GetRef wrote on failure");
        return;
    }
    const Before b = before(w, i);
    FUZZ_CHECK(s == StatusOk, "GetRef: %d", s);
    FUZZ_CHECK(c == w.at(i) + zandi::kPolyHeaderSize, "GetRef: coefficient pointer");
    FUZZ_CHECK(degree == b.degree, "GetRef: degree");
    FUZZ_CHECK(reinterpret_cast<const GFRecord*>(field) == b.field, "GetRef: field");
    FUZZ_CHECK(w.arena == w.shadow, "GetRef wrote");
    const int32_t count = in.ConsumeIntegralInRange<int32_t>(0, b.capacity);
    const int32_t start = in.ConsumeIntegralInRange<int32_t>(0, b.capacity - count);
    for (int32_t k = 0; k < count; ++k) c[start + k] = in.ConsumeIntegral<uint8_t>();
    w.shadow = w.arena;
}

void opInit(World& w, FuzzedDataProvider& in) {
    const int32_t i = pickContext(in, w);
    if (i < 0) return;
    const int32_t choice = in.ConsumeIntegralInRange<int32_t>(0, 5);
    int32_t maxDegree = in.ConsumeIntegralInRange<int32_t>(0, w.slots[i].maxSlots - 1);
    if (choice == 0) maxDegree = -1;
    if (choice == 1) maxDegree = INT32_MIN;
    const int32_t fieldChoice = in.ConsumeIntegralInRange<int32_t>(0, 3);
    const GFContext_8u* field = fieldChoice < 2 ? w.fields[fieldChoice].context()
                                : fieldChoice == 2 ? reinterpret_cast<const GFContext_8u*>(zandi::binaryField())
                                                   : reinterpret_cast<const GFContext_8u*>(w.at(i));
    Expected e;
    if (maxDegree < 0) {
        e.status = StatusBadArgument;
    } else if (fieldChoice == 3) {
        e.status = StatusContextMismatch;  // a polynomial context is no field
    } else {
        e.writable = {i};
        e.outputs.push_back({i, 0, {0}, reinterpret_cast<const GFRecord*>(field)});
    }
    // Init may also write the identifier and capacity.
    const Status s = zansPolyGFInit_8u(field, maxDegree, w.poly(i));
    if (s == StatusOk && e.status == StatusOk) {
        const uint8_t* p = w.at(i);
        uint32_t id;
        int32_t capacity;
        std::memcpy(&id, p, 4);
        std::memcpy(&capacity, p + 4, 4);
        FUZZ_CHECK(id == static_cast<uint32_t>(CtxIdPolyGF) && capacity == maxDegree + 1,
                   "Init header");
        std::memcpy(w.shadow.data() + w.slots[i].offset, p, 8);
    }
    verify(w, s, e, "Init");
}

void opCopy(World& w, FuzzedDataProvider& in) {
    const int32_t s = pickContext(in, w), d = pickContext(in, w);
    Expected e;
    if (anyDecoy({s, d})) {
        e.status = StatusContextMismatch;
    } else {
        const Before src = before(w, s), dst = before(w, d);
        const uint8_t mask = src.ref->mask;
        const int32_t t = trueDegree(Coeffs(src.slots, src.slots + src.degree + 1), src.degree, mask);
        if (t >= dst.capacity) {
            e.status = StatusCapacityExceeded;
        } else {
            e.writable = {d};
            e.outputs.push_back({d, t, reduced(src.slots, t, mask), src.field});
        }
    }
    verify(w, zansPolyGFCopy_8u(w.poly(s), w.poly(d)), e, "Copy");
}

void opAdd(World& w, FuzzedDataProvider& in) {
    const int32_t a = pickContext(in, w), b = pickContext(in, w), d = pickContext(in, w);
    const bool useSub = in.ConsumeBool();
    Expected e;
    if (anyDecoy({a, b, d})) {
        e.status = StatusContextMismatch;
    } else {
        const Before A = before(w, a), B = before(w, b), D = before(w, d);
        const uint8_t mask = A.ref->mask;
        const int32_t n = std::max(A.degree, B.degree);
        if (n >= D.capacity) {
            e.status = StatusCapacityExceeded;
        } else {
            Coeffs sum(static_cast<size_t>(n) + 1, 0);
            for (int32_t k = 0; k <= A.degree; ++k) sum[k] ^= A.slots[k] & mask;
            for (int32_t k = 0; k <= B.degree; ++k) sum[k] ^= B.slots[k] & mask;
            sum = normalised(sum);
            e.writable = {d};
            e.outputs.push_back({d, static_cast<int32_t>(sum.size()) - 1, sum, D.field});
        }
    }
    const Status s = useSub ? zansPolyGFSub_8u(w.poly(a), w.poly(b), w.poly(d))
                            : zansPolyGFAdd_8u(w.poly(a), w.poly(b), w.poly(d));
    verify(w, s, e, useSub ? "Sub" : "Add");
}

void opShift(World& w, FuzzedDataProvider& in, bool left) {
    const int32_t s = pickContext(in, w), d = pickContext(in, w);
    Expected e;
    int32_t shift = 0;
    if (anyDecoy({s, d})) {
        e.status = StatusContextMismatch;
        shift = pickShift(in, 0, 1);
    } else {
        const Before src = before(w, s), dst = before(w, d);
        shift = pickShift(in, src.degree, dst.capacity);
        const uint8_t mask = src.ref->mask;
        const int64_t n = left ? int64_t{src.degree} + shift : int64_t{src.degree} - shift;
        if (shift < 0) {
            e.status = StatusNegativeShift;
        } else if (n >= dst.capacity) {
            e.status = StatusCapacityExceeded;
        } else {
            Coeffs r;
            if (left) {
                r.assign(static_cast<size_t>(n) + 1, 0);
                for (int32_t k = 0; k <= src.degree; ++k) r[k + shift] = src.slots[k] & mask;
            } else if (n < 0) {
                r = {0};
            } else {
                r = reduced(src.slots + shift, static_cast<int32_t>(n), mask);
            }
            r = normalised(r);
            e.writable = {d};
            e.outputs.push_back({d, static_cast<int32_t>(r.size()) - 1, r, dst.field});
        }
    }
    const Status st = left ? zansPolyGFShlC_8u(w.poly(s), shift, w.poly(d))
                           : zansPolyGFShrC_8u(w.poly(s), shift, w.poly(d));
    verify(w, st, e, left ? "ShlC" : "ShrC");
}

void opValue(World& w, FuzzedDataProvider& in) {
    const int32_t p = pickContext(in, w);
    const uint32_t point = in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>()
                                            : in.ConsumeIntegralInRange<uint32_t>(0, 8);
    Expected e;
    uint8_t local = 0x5A;
    uint8_t* out = pickAliasedOutput(w, in, 1, 1, e.extra);
    if (out == nullptr) out = &local;
    const uint8_t old = *out;
    const Status s = zansPolyGFValue_8u(w.poly(p), point, out);
    const uint8_t value = *out;
    if (p < 0) {
        e.status = StatusContextMismatch;
    } else {
        const Before P = before(w, p);
        const uint8_t x = static_cast<uint8_t>(point);
        if (x >= P.ref->q) {
            e.status = StatusOutOfRange;
        } else {
            const uint8_t expected = refEval(*P.ref, reduced(P.slots, P.degree, P.ref->mask), x);
            FUZZ_CHECK(s != StatusOk || value == expected, "Value %u, expected %u", value, expected);
        }
    }
    FUZZ_CHECK(s == StatusOk || value == old, "Value wrote on failure");
    verify(w, s, e, "Value");
}

void opDerive(World& w, FuzzedDataProvider& in) {
    const int32_t s = pickContext(in, w), d = pickContext(in, w);
    Expected e;
    if (anyDecoy({s, d})) {
        e.status = StatusContextMismatch;
    } else {
        const Before src = before(w, s), dst = before(w, d);
        if (src.degree > dst.capacity) {
            e.status = StatusCapacityExceeded;
        } else {
            Coeffs r{0};
            if (src.degree > 0) {
                r.assign(static_cast<size_t>(src.degree), 0);
                for (int32_t k = 0; k < src.degree; k += 2) r[k] = src.slots[k + 1] & src.ref->mask;
            }
            r = normalised(r);
            e.writable = {d};
            e.outputs.push_back({d, static_cast<int32_t>(r.size()) - 1, r, dst.field});
        }
    }
    verify(w, zansPolyGFDerive_8u(w.poly(s), w.poly(d)), e, "Derive");
}

// Heavy operations are skipped above these sizes to keep each input fast.
constexpr int64_t kWorkLimit = 4'000'000;

void opMul(World& w, FuzzedDataProvider& in) {
    const int32_t a = pickContext(in, w), b = pickContext(in, w), d = pickContext(in, w);
    Expected e;
    if (anyDecoy({a, b, d})) {
        e.status = StatusContextMismatch;
    } else {
        const Before A = before(w, a), B = before(w, b), D = before(w, d);
        if (int64_t{A.degree} + B.degree >= D.capacity) {
            e.status = StatusCapacityExceeded;
        } else {
            const RefField& f = *A.ref;
            Coeffs r(static_cast<size_t>(A.degree + B.degree) + 1, 0);
            for (int32_t i = 0; i <= A.degree; ++i)
                for (int32_t j = 0; j <= B.degree; ++j) r[i + j] ^= f.mul(A.slots[i], B.slots[j]);
            r = normalised(r);
            e.writable = {d};
            e.outputs.push_back({d, static_cast<int32_t>(r.size()) - 1, r, D.field});
        }
    }
    verify(w, zansPolyGFMul_8u(w.poly(a), w.poly(b), w.poly(d)), e, "Mul");
}

// Division and remainder: outputs that are inputs, or one context as both
// outputs, are refused with StatusBadArgument.
void opDivMod(World& w, FuzzedDataProvider& in, bool withQuotient) {
    const int32_t a = pickContext(in, w), b = pickContext(in, w);
    const int32_t q = withQuotient ? pickContext(in, w) : 0;
    const int32_t r = pickContext(in, w);
    Expected e;
    if (anyDecoy({a, b, q, r})) {
        e.status = StatusContextMismatch;
    } else if (r == a || r == b || (withQuotient && (q == a || q == b || q == r))) {
        e.status = StatusBadArgument;
    } else {
        const Before A = before(w, a), B = before(w, b), R = before(w, r);
        const RefField& f = *A.ref;
        const Coeffs ca = reduced(A.slots, A.degree, f.mask);
        const Coeffs cb = reduced(B.slots, B.degree, f.mask);
        const int32_t n = A.degree;
        const int32_t d = trueDegree(cb, B.degree, f.mask);
        if (withQuotient && n - d >= before(w, q).capacity) {
            e.status = StatusCapacityExceeded;
        } else if (B.degree >= R.capacity) {
            e.status = StatusCapacityExceeded;
        } else {
            Coeffs quotient{0}, remainder{0};
            if (d == 0) {
                if (cb[0] != 0) {
                    const uint8_t inv = f.inv(cb[0]);
                    quotient.resize(ca.size());
                    for (size_t k = 0; k < ca.size(); ++k) quotient[k] = f.mul(ca[k], inv);
                    quotient = normalised(quotient);
                }
            } else if (n < d) {
                remainder = ca;  // the dividend's recorded degree
            } else {
                refDivMod(f, ca, Coeffs(cb.begin(), cb.begin() + d + 1), quotient, remainder);
                quotient.resize(static_cast<size_t>(n - d) + 1, 0);  // degree n - d as recorded
            }
            if (withQuotient) {
                e.writable.push_back(q);
                e.outputs.push_back({q, static_cast<int32_t>(quotient.size()) - 1, quotient,
                                     before(w, q).field});
            }
            e.writable.push_back(r);
            e.outputs.push_back({r, static_cast<int32_t>(remainder.size()) - 1, remainder, R.field});
            // The identity itself: A = Q*B + R.
            if (withQuotient && d > 0) {
                Coeffs check(std::max(quotient.size() + d, remainder.size()), 0);
                for (size_t i = 0; i < quotient.size(); ++i)
                    for (int32_t j = 0; j <= d; ++j) check[i + j] ^= f.mul(quotient[i], cb[j]);
                for (size_t i = 0; i < remainder.size(); ++i) check[i] ^= remainder[i];
                FUZZ_CHECK(normalised(check) == normalised(ca), "model: A != Q*B + R");
            }
        }
    }
    const Status s = withQuotient ? zansPolyGFDiv_8u(w.poly(a), w.poly(b), w.poly(q), w.poly(r))
                                  : zansPolyGFMod_8u(w.poly(a), w.poly(b), w.poly(r));
    verify(w, s, e, withQuotient ? "Div" : "Mod");
}

void opGcd(World& w, FuzzedDataProvider& in) {
    const int32_t a = pickContext(in, w), b = pickContext(in, w), g = pickContext(in, w);
    Expected e;
    if (anyDecoy({a, b, g})) {
        e.status = StatusContextMismatch;
    } else {
        const Before A = before(w, a), B = before(w, b), G = before(w, g);
        const RefField& f = *A.ref;
        Coeffs u = reduced(A.slots, A.degree, f.mask), v = reduced(B.slots, B.degree, f.mask);
        u = normalised(u);
        v = normalised(v);
        const int32_t du = static_cast<int32_t>(u.size()) - 1, dv = static_cast<int32_t>(v.size()) - 1;
        if (std::min(A.degree, B.degree) >= G.capacity) {
            e.status = StatusCapacityExceeded;
        } else if (du > 255 || dv > 255) {
            e.status = StatusOutOfRange;
        } else if ((isZero(u) && dv >= G.capacity) || (isZero(v) && du >= G.capacity)) {
            e.status = StatusCapacityExceeded;
        } else {
            // Euclid; the holder of the result decides the field reference:
            // after k passes it is register k mod 3 of (copy of A, copy of B, G).
            int32_t passes = 0;
            Coeffs x = u, y = v;
            while (!isZero(y)) {
                Coeffs rest = (y.size() == 1) ? Coeffs{0} : (x.size() < y.size() ? x : refMod(f, x, y));
                x = y;
                y = rest;
                ++passes;
            }
            const GFRecord* field = passes % 3 == 0 ? A.field : passes % 3 == 1 ? B.field : G.field;
            e.writable = {g};
            e.outputs.push_back({g, static_cast<int32_t>(x.size()) - 1, x, field});
        }
    }
    verify(w, zansPolyGFGCD_8u(w.poly(a), w.poly(b), w.poly(g)), e, "GCD");
}

void opRoots(World& w, FuzzedDataProvider& in) {
    const int32_t p = pickContext(in, w);
    if (p < 0) {
        uint8_t root = 0x77;
        int32_t count = -3;
        verify(w, zansPolyGFRoots_8u(w.poly(p), &root, &count), Expected{StatusContextMismatch, {}, {}},
               "Roots");
        FUZZ_CHECK(root == 0x77 && count == -3, "Roots wrote on failure");
        return;
    }
    const Before P = before(w, p);
    const RefField& f = *P.ref;
    const Coeffs c = reduced(P.slots, P.degree, f.mask);
    Coeffs expected;
    for (uint32_t x = 1; x < f.q && static_cast<int32_t>(expected.size()) < P.degree; ++x)
        if (refEval(f, c, static_cast<uint8_t>(x)) == 0) expected.push_back(static_cast<uint8_t>(x));
    // Exactly min(n, q - 1) bytes, so one byte too many is out of bounds;
    // or the list, the count or both in the slots of a context.
    Expected e;
    const int32_t room = std::min<int32_t>(P.degree, static_cast<int32_t>(f.q) - 1);
    std::unique_ptr<uint8_t[]> own(new uint8_t[static_cast<size_t>(room)]);
    std::memset(own.get(), 0xEE, static_cast<size_t>(room));
    std::vector<std::pair<size_t, size_t>> listRange;
    uint8_t* roots = pickAliasedOutput(w, in, room, 1, listRange);
    if (roots == nullptr) roots = own.get();
    if (!listRange.empty())  // only the bytes of the roots found may change
        e.extra.push_back({listRange[0].first, listRange[0].first + expected.size()});
    int32_t localCount = -3;
    std::vector<std::pair<size_t, size_t>> countRange;
    auto* countOut = reinterpret_cast<int32_t*>(pickAliasedOutput(w, in, 4, 4, countRange));
    // Two outputs over each other are the caller's contradiction, not a case.
    if (countOut != nullptr && !listRange.empty() && countRange[0].first < listRange[0].second &&
        listRange[0].first < countRange[0].second)
        countOut = nullptr;
    if (countOut == nullptr) countOut = &localCount;
    else e.extra.push_back(countRange[0]);
    const Status s = zansPolyGFRoots_8u(w.poly(p), roots, countOut);
    int32_t count;
    std::memcpy(&count, countOut, 4);
    const Bytes list(roots, roots + expected.size());
    verify(w, s, e, "Roots");
    FUZZ_CHECK(count == static_cast<int32_t>(expected.size()), "Roots: count %d, expected %zu", count,
               expected.size());
    FUZZ_CHECK(list == expected, "Roots: list differs");
    if (roots == own.get())
        for (int32_t k = count; k < room; ++k) FUZZ_CHECK(own[k] == 0xEE, "Roots wrote past the count");
}

void opIrreducible(World& w, FuzzedDataProvider& in) {
    const int32_t p = pickContext(in, w);
    int32_t flag = -5;
    if (p < 0) {
        verify(w, zansPolyGFIrreducible_8u(w.poly(p), &flag), Expected{StatusContextMismatch, {}, {}},
               "Irreducible");
        FUZZ_CHECK(flag == -5, "Irreducible wrote on failure");
        return;
    }
    const Before P = before(w, p);
    const int32_t m = P.ref->m;
    int32_t t = P.degree;
    while (t > 0 && (P.slots[t] & 1u) == 0) --t;
    if (int64_t{P.degree / 2} * m * 2 * (int64_t{t} * t + 1) > kWorkLimit) return;
    Expected e;
    auto* flagOut = reinterpret_cast<int32_t*>(pickAliasedOutput(w, in, 4, 4, e.extra));
    if (flagOut == nullptr) flagOut = &flag;
    const int32_t expected = refIrreducibleFlag(P.slots, P.degree, m);  // before the shadow moves on
    const Status s = zansPolyGFIrreducible_8u(w.poly(p), flagOut);
    std::memcpy(&flag, flagOut, 4);
    verify(w, s, e, "Irreducible");
    FUZZ_CHECK(flag == 0 || flag == 1, "Irreducible flag %d", flag);
    FUZZ_CHECK(expected < 0 || flag == expected, "Irreducible flag %d, expected %d (degree %d)", flag,
               expected, P.degree);
}

void opPrimitive(World& w, FuzzedDataProvider& in) {
    const int32_t p = pickContext(in, w);
    const int32_t known = in.ConsumeBool() ? 1 : in.ConsumeIntegral<int32_t>();
    int32_t flag = -5;
    if (p < 0) {
        verify(w, zansPolyGFPrimitive_8u(w.poly(p), known, &flag), Expected{StatusContextMismatch, {}, {}},
               "Primitive");
        FUZZ_CHECK(flag == -5, "Primitive wrote on failure");
        return;
    }
    const Before P = before(w, p);
    const int32_t m = P.ref->m;
    const int64_t n = P.degree;
    int32_t t = P.degree;
    while (t > 0 && (P.slots[t] & 1u) == 0) --t;
    const int64_t irreducibleWork = known == 1 ? 0 : (n / 2) * m * 2 * (int64_t{t} * t + 1);
    const int64_t powerWork = (P.slots[n] & 1u) ? 62 * 7 * 3 * (n * n + 1) : 0;
    if (irreducibleWork + powerWork > kWorkLimit) return;
    Expected e;
    auto* flagOut = reinterpret_cast<int32_t*>(pickAliasedOutput(w, in, 4, 4, e.extra));
    if (flagOut == nullptr) flagOut = &flag;
    const int32_t expected = refPrimitiveFlag(P.slots, P.degree, m, known);
    const Status s = zansPolyGFPrimitive_8u(w.poly(p), known, flagOut);
    std::memcpy(&flag, flagOut, 4);
    verify(w, s, e, "Primitive");
    FUZZ_CHECK(flag == 0 || flag == 1, "Primitive flag %d", flag);
    FUZZ_CHECK(expected < 0 || flag == expected, "Primitive flag %d, expected %d (degree %d)", flag,
               expected, P.degree);
}

// Element operations with any 32-bit arguments.
void opElement(World& w, FuzzedDataProvider& in) {
    const int32_t which = in.ConsumeIntegralInRange<int32_t>(0, 1);
    const GFContext_8u* field = w.fields[which].context();
    const RefField& f = refField(w.fieldPolyOf.at(reinterpret_cast<const GFRecord*>(field)));
    auto arg = [&] {
        return in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>()
                                : in.ConsumeIntegralInRange<uint32_t>(0, f.q);
    };
    const uint32_t a = arg(), b = arg();
    const int32_t e = in.ConsumeIntegral<int32_t>();
    const uint8_t la = static_cast<uint8_t>(a), lb = static_cast<uint8_t>(b);
    const bool aIn = la < f.q, bIn = lb < f.q;
    const uint32_t n = f.q - 1;
    uint8_t out = 0x3C;
    Status s = StatusOk, expected = StatusOk;
    uint8_t value = 0;
    switch (in.ConsumeIntegralInRange<int32_t>(0, 7)) {
        case 0:
            s = zansGFAdd_8u(a, b, &out, field);
            expected = aIn && bIn ? StatusOk : StatusOutOfRange;
            value = la ^ lb;
            break;
        case 1:
            s = zansGFMul_8u(a, b, &out, field);
            expected = aIn && bIn ? StatusOk : StatusOutOfRange;
            value = f.mul(la, lb);
            break;
        case 2:
            s = zansGFDiv_8u(a, b, &out, field);
            expected = !(aIn && bIn) ? StatusOutOfRange : lb == 0 ? StatusDivideByZero : StatusOk;
            value = f.mul(la, f.inv(lb));
            break;
        case 3:
            s = zansGFInv_8u(a, &out, field);
            expected = !aIn ? StatusOutOfRange : la == 0 ? StatusDivideByZero : StatusOk;
            value = f.inv(la);
            break;
        case 4:
            s = zansGFNeg_8u(a, &out, field);
            expected = aIn ? StatusOk : StatusOutOfRange;
            value = la;
            break;
        case 5:
            s = zansGFExpAlpha_8u(a, &out, field);
            expected = aIn ? StatusOk : StatusOutOfRange;
            value = f.pow(f.generator, la);
            break;
        case 6:
            s = zansGFLogAlpha_8u(a, &out, field);
            expected = !aIn ? StatusOutOfRange : la == 0 ? StatusBadArgument : StatusOk;
            for (uint32_t k = 0; k < n; ++k)
                if (f.pow(f.generator, k) == la) {
                    value = static_cast<uint8_t>(k);
                    break;
                }
            break;
        default: {
            s = zansGFPow_8u(a, e, &out, field);
            expected = aIn ? StatusOk : StatusOutOfRange;
            const int64_t r = ((int64_t{e} % n) + n) % n;
            value = la == 0 ? 0 : f.pow(la, static_cast<uint64_t>(r));
            break;
        }
    }
    FUZZ_CHECK(s == expected, "element operation: status %d, expected %d", s, expected);
    FUZZ_CHECK(s == StatusOk ? out == value : out == 0x3C, "element operation: value %u, expected %u",
               out, value);
}

// Field initialisation from arbitrary degrees and coefficient bytes, into
// a context at an arbitrary offset with guard bytes after it.
void opFieldInit(World&, FuzzedDataProvider& in) {
    int32_t degree = in.ConsumeIntegralInRange<int32_t>(-1, 9);
    if (in.ConsumeIntegralInRange<int32_t>(0, 15) == 0) degree = in.ConsumeIntegral<int32_t>();
    const bool valid = degree >= 1 && degree <= 8;
    const int32_t length = valid ? degree + 1 : 1;
    std::unique_ptr<uint8_t[]> own(new uint8_t[static_cast<size_t>(length)]);
    const int32_t offset = in.ConsumeIntegralInRange<int32_t>(0, 7);
    Bytes box(static_cast<size_t>(offset) + 2 * 256 + 28 + kGuardBytes, kGuard);
    // The coefficients in their own block, or inside the memory that
    // receives the context.
    uint8_t* coeffs = own.get();
    if (in.ConsumeBool()) coeffs = box.data() + in.ConsumeIntegralInRange<size_t>(0, box.size() - length);
    for (int32_t k = 0; k < length; ++k)
        coeffs[k] = in.ConsumeIntegralInRange<int32_t>(0, 7) == 0 ? in.ConsumeIntegral<uint8_t>()
                                                                : in.ConsumeIntegralInRange<uint8_t>(0, 1);
    if (valid && in.ConsumeBool()) coeffs[degree] = 1;
    const Bytes given(coeffs, coeffs + length);
    const Bytes old = box;
    auto* field = reinterpret_cast<GFContext_8u*>(box.data() + offset);
    const Status s = zansGFInit_8u(degree, coeffs, field);

    Status expected = StatusOk;
    uint32_t mask = 0;
    if (!valid) {
        expected = StatusOutOfRange;
    } else {
        for (int32_t k = 0; k <= degree; ++k) {
            if (given[k] > 1 || (k == degree && given[k] != 1)) expected = StatusBadArgument;
            mask |= static_cast<uint32_t>(given[k] & 1u) << k;
        }
        if (expected == StatusOk && !slowIrreducible(mask)) expected = StatusBadArgument;
    }
    FUZZ_CHECK(s == expected, "GFInit: status %d, expected %d", s, expected);
    if (s != StatusOk) {
        FUZZ_CHECK(box == old, "GFInit wrote on failure");
        return;
    }
    const RefField& f = refField(mask);
    const size_t size = 2 * f.q + 28;
    for (size_t k = 0; k < box.size(); ++k)
        if (k < static_cast<size_t>(offset) || k >= offset + size)
            FUZZ_CHECK(box[k] == old[k], "GFInit wrote outside the context (byte %zu)", k);
    const auto* r = reinterpret_cast<const GFRecord*>(field);
    FUZZ_CHECK(r->identifier == static_cast<uint32_t>(CtxIdGF) && r->degree == degree &&
                   r->order == static_cast<int32_t>(f.q) && r->polynomial == mask,
               "GFInit header");
    FUZZ_CHECK(r->primitiveElement == f.storedAlpha, "GFInit: alpha %u, expected %u",
               r->primitiveElement, f.storedAlpha);
    const uint8_t* exp = box.data() + offset + 28;
    const uint8_t* log = exp + f.q;
    for (uint32_t k = 0; k < f.q - 1; ++k) {
        FUZZ_CHECK(exp[k] == f.pow(f.generator, k), "GFInit: exp[%u]", k);
        FUZZ_CHECK(log[exp[k]] == k, "GFInit: log[%u]", exp[k]);
    }
    FUZZ_CHECK(exp[f.q - 1] == 1 && log[0] == 255, "GFInit: table ends");
}

// ----------------------------------------------------------------- set-up

bool buildWorld(World& w, FuzzedDataProvider& in) {
    constexpr size_t kPolys = sizeof kFieldPolys / sizeof kFieldPolys[0];
    for (int32_t k = 0; k < 2; ++k) {
        const uint32_t poly = kFieldPolys[in.ConsumeIntegralInRange<size_t>(0, kPolys - 1)];
        const int32_t m = degreeOfMask(poly);
        uint8_t c[9];
        for (int32_t i = 0; i <= m; ++i) c[i] = (poly >> i) & 1u;
        FieldBox box;
        box.bytes.assign(3 + 2 * (size_t{1} << m) + 28, 0);
        if (zansGFInit_8u(m, c, const_cast<GFContext_8u*>(box.context())) != StatusOk) std::abort();
        w.fields.push_back(std::move(box));
    }
    for (const FieldBox& box : w.fields) {
        const auto* r = reinterpret_cast<const GFRecord*>(box.context());
        w.fieldPolyOf[r] = r->polynomial;
        const RefField& f = refField(r->polynomial);
        FUZZ_CHECK(r->primitiveElement == f.storedAlpha, "field alpha");
    }
    w.fieldPolyOf[zandi::binaryField()] = 3;
    w.decoy = reinterpret_cast<const PolyGFContext_8u*>(w.fields[0].context());

    const int32_t count = in.ConsumeIntegralInRange<int32_t>(2, 6);
    size_t offset = kGuardBytes;
    std::vector<std::pair<int32_t, int32_t>> plan;  // maxSlots, field choice
    for (int32_t i = 0; i < count; ++i) {
        int32_t slots;
        switch (in.ConsumeIntegralInRange<int32_t>(0, 7)) {
            case 0: slots = 1; break;
            case 1: slots = 256; break;
            case 2: slots = 257; break;
            case 3: slots = in.ConsumeIntegralInRange<int32_t>(250, 300); break;
            default: slots = in.ConsumeIntegralInRange<int32_t>(1, 40); break;
        }
        offset += in.ConsumeIntegralInRange<size_t>(0, 7);  // any alignment
        w.slots.push_back({offset, slots});
        plan.push_back({slots, in.ConsumeIntegralInRange<int32_t>(0, 2)});
        offset += zandi::kPolyHeaderSize + slots + kGuardBytes;
    }
    w.arena.assign(offset, kGuard);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t choice = plan[i].second;
        const GFContext_8u* field = choice < 2 ? w.fields[choice].context()
                                               : reinterpret_cast<const GFContext_8u*>(zandi::binaryField());
        if (zansPolyGFInit_8u(field, plan[i].first - 1, w.poly(i)) != StatusOk) std::abort();
    }
    w.shadow = w.arena;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    World w;
    if (!buildWorld(w, in)) return 0;
    const Bytes field0 = w.fields[0].bytes, field1 = w.fields[1].bytes;
    for (int32_t step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int32_t>(0, 19)) {
            case 0: opSetCoeffs(w, in); break;
            case 1: opSetDegree(w, in); break;
            case 2:
            case 3: opWriteRaw(w, in); break;
            case 4: opInit(w, in); break;
            case 5: opCopy(w, in); break;
            case 6: opAdd(w, in); break;
            case 7: opShift(w, in, true); break;
            case 8: opShift(w, in, false); break;
            case 9: opValue(w, in); break;
            case 10: opDerive(w, in); break;
            case 11: opMul(w, in); break;
            case 12: opDivMod(w, in, true); break;
            case 13: opDivMod(w, in, false); break;
            case 14: opGcd(w, in); break;
            case 15: opRoots(w, in); break;
            case 16: opIrreducible(w, in); break;
            case 17: opPrimitive(w, in); break;
            case 18: opElement(w, in); break;
            default: opFieldInit(w, in); break;
        }
    }
    // The field contexts (one of them also the decoy) are only read.
    FUZZ_CHECK(w.fields[0].bytes == field0 && w.fields[1].bytes == field1, "a field context changed");
    return 0;
}
