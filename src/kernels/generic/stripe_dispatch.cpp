// SPDX-License-Identifier: Apache-2.0 OR MIT
// The stripe kernels' dispatch by kernel set: a set missing from this build
// runs as the next lower one of its family, for prepare and product alike.
#include "kernels/generic/stripe_kernels.hpp"
#include "kernels/generic/stripe_sets.hpp"
#include "kernels/generic/stripe_tables.hpp"

namespace zandi {
namespace {

// Dimensions the kernels take: a stripe has at most 255 shards. Anything
// else (a damaged record) is refused by doing nothing.
bool dimensionsFit(int32_t rows, int32_t cols) {
    return rows >= 1 && cols >= 1 && rows <= stripe::kMaxDim && cols <= stripe::kMaxDim;
}

}  // namespace

// Each case returns its own set when its macro is defined and otherwise drops to the case below,
// so the order of the x86 cases is the order of preference. Asked for Avx512 in a build with just
// the AVX2 and SSSE3 macros, it passes two cases and returns Avx2. A set it has returned maps to
// itself, so resolving twice does no harm.
KernelSet stripeBuiltSet(KernelSet set) {
    switch (set) {
        case KernelSet::Avx512:
#if defined(ZANDI_STRIPE_HAVE_AVX512)
            return KernelSet::Avx512;
#endif
            [[fallthrough]];
        case KernelSet::Gfni:
#if defined(ZANDI_STRIPE_HAVE_GFNI)
            return KernelSet::Gfni;
#endif
            [[fallthrough]];
        case KernelSet::Avx2:
#if defined(ZANDI_STRIPE_HAVE_AVX2)
            return KernelSet::Avx2;
#endif
            [[fallthrough]];
        case KernelSet::Ssse3:
#if defined(ZANDI_STRIPE_HAVE_SSSE3)
            return KernelSet::Ssse3;
#endif
            return KernelSet::Scalar;
        // Neon stands apart from the x86 chain: without its macro it goes straight to Scalar.
        case KernelSet::Neon:
#if defined(ZANDI_STRIPE_HAVE_NEON)
            return KernelSet::Neon;
#endif
            return KernelSet::Scalar;
        case KernelSet::Scalar:
            break;
    }
    // Also catches a value that matches no enumerator.
    return KernelSet::Scalar;
}

KernelSet stripeHighestSet() {
#if defined(ZANDI_STRIPE_HAVE_NEON)
    return KernelSet::Neon;
#else
    // Starting at the top of the x86 chain yields the best set built, or Scalar when there is
    // none.
    return stripeBuiltSet(KernelSet::Avx512);
#endif
}

// Bytes for one coefficient, not for the whole matrix: 4 rows by 10 columns need 40 times this.
// The size follows the resolved set, so a Gfni request that falls back to Avx2 gets the nibble
// stride.
size_t stripeTableBytes(KernelSet set) {
    switch (stripeBuiltSet(set)) {
        case KernelSet::Ssse3:
        case KernelSet::Avx2:
        case KernelSet::Neon:
            return stripe::kNibbleStride;
        case KernelSet::Gfni:
        case KernelSet::Avx512:
            return stripe::kAffineStride;
        case KernelSet::Scalar:
            break;
    }
    return stripe::kWordStride;
}

// Turns coeffs[i] into the table at i * stride, keeping the coefficients' order. The tables carry
// no mark of their format, so the later product must be given a set that resolves to the same
// format.
void stripePrepare(KernelSet set, const uint8_t* exp, const uint8_t* log, const uint8_t* coeffs,
                   int32_t rows, int32_t cols, uint8_t* tables) {
    // A refused call leaves the tables unwritten.
    if (!dimensionsFit(rows, cols)) return;
    const KernelSet built = stripeBuiltSet(set);
    const size_t stride = stripeTableBytes(built);
    const size_t count = size_t(rows) * size_t(cols);
    // The field enters the tables through this one value; exp and log are not read again below.
    const uint8_t red = stripe::reduction(exp, log);
    switch (built) {
        case KernelSet::Ssse3:
        case KernelSet::Avx2:
        case KernelSet::Neon: {
            // The basis depends on the field alone, so it is built once and reused for every
            // coefficient.
            stripe::NibbleBasis basis;
            stripe::nibbleBasis(red, basis);
            for (size_t i = 0; i < count; ++i) stripe::prepareNibble(basis, coeffs[i], tables + i * stride);
            break;
        }
        case KernelSet::Gfni:
        case KernelSet::Avx512: {
            stripe::AffineBasis basis;
            stripe::affineBasis(red, basis);
            for (size_t i = 0; i < count; ++i) stripe::prepareAffine(basis, coeffs[i], tables + i * stride);
            break;
        }
        case KernelSet::Scalar:
            for (size_t i = 0; i < count; ++i) stripe::prepareWord(red, coeffs[i], tables + i * stride);
            break;
    }
}

namespace {

// The entry points of one built set; the one switch below picks them.
struct SetEntries {
    // Types come from the scalar functions, so another set's entry with a different signature
    // fails to compile.
    decltype(&stripe::mulScalar) mul;
    decltype(&stripe::firstNonzeroScalar) firstNonzero;
    decltype(&stripe::columnFlagsScalar) columnFlags;
};

#define ZANDI_STRIPE_ENTRIES(name) \
    SetEntries { stripe::mul##name, stripe::firstNonzero##name, stripe::columnFlags##name }

// Resolves the set by the same macros that guard the cases, so preparation and product fall back
// alike.
SetEntries entriesOf(KernelSet set) {
    switch (stripeBuiltSet(set)) {
#if defined(ZANDI_STRIPE_HAVE_AVX512)
        case KernelSet::Avx512: return ZANDI_STRIPE_ENTRIES(Avx512);
#endif
#if defined(ZANDI_STRIPE_HAVE_GFNI)
        case KernelSet::Gfni: return ZANDI_STRIPE_ENTRIES(Gfni);
#endif
#if defined(ZANDI_STRIPE_HAVE_AVX2)
        case KernelSet::Avx2: return ZANDI_STRIPE_ENTRIES(Avx2);
#endif
#if defined(ZANDI_STRIPE_HAVE_SSSE3)
        case KernelSet::Ssse3: return ZANDI_STRIPE_ENTRIES(Ssse3);
#endif
#if defined(ZANDI_STRIPE_HAVE_NEON)
        case KernelSet::Neon: return ZANDI_STRIPE_ENTRIES(Neon);
#endif
        default: return ZANDI_STRIPE_ENTRIES(Scalar);
    }
}
#undef ZANDI_STRIPE_ENTRIES

}  // namespace

void stripeMulMatrix(KernelSet set, const uint8_t* tables, int32_t rows, int32_t cols,
                     const uint8_t* const* in, uint8_t* const* out, size_t len, bool accumulate) {
    if (len == 0 || !dimensionsFit(rows, cols)) return;
    entriesOf(set).mul(tables, rows, cols, in, out, len, accumulate);
}

size_t stripeFirstNonzeroBlock(KernelSet set, const uint8_t* tables, int32_t rows, int32_t cols,
                               const uint8_t* const* in, const uint8_t* const* against, size_t len,
                               size_t from) {
    // A refused call returns len too, so the result alone doesn't tell it from a start at or past
    // the end.
    if (from >= len || !dimensionsFit(rows, cols)) return len;
    return entriesOf(set).firstNonzero(tables, rows, cols, in, against, len, from);
}

void stripeColumnFlags(KernelSet set, const uint8_t* tables, int32_t rows, int32_t cols, const uint8_t* const* in,
                       const uint8_t* const* against, size_t len, uint8_t* flags) {
    // Returns with flags untouched, not cleared.
    if (len == 0 || !dimensionsFit(rows, cols)) return;
    entriesOf(set).columnFlags(tables, rows, cols, in, against, len, flags);
}

}  // namespace zandi
