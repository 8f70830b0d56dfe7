/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * zandi — error-correcting-code primitives over GF(2^m), 1 <= m <= 8.
 *
 * Field element arithmetic, polynomials over those fields and full-length
 * Reed–Solomon codes (systematic encoder, Berlekamp–Massey and Euclidean
 * errors-and-erasures decoders). This header is the reference: each function
 * below states its parameters, what it writes and every status it returns.
 *
 * Conventions that hold for every function unless its own comment says
 * otherwise:
 *  - Every function but zandiGetLibVersion returns a Status: StatusOk (0) on
 *    success, a negative value on failure. A function returns no status
 *    but StatusOk and those it lists.
 *  - Checks run in a fixed order and the first failing one is returned:
 *    (1) required pointers null -> StatusNullPointer; (2) context
 *    identifiers, in the order a function lists them -> StatusContextMismatch;
 *    (3) numbers and sizes -> StatusOutOfRange, StatusBadArgument,
 *    StatusNegativeShift, StatusCapacityExceeded; (4) failures found while
 *    working -> StatusDivideByZero, StatusDecodeFailure, StatusNoMemory.
 *    One function departs from the order: zansPolyGFInit_8u tests its
 *    maxDegree (StatusBadArgument) before the field's identifier.
 *  - A failing call writes nothing: every output, context and caller array
 *    is as it was (work buffers excepted: their contents are scratch). The
 *    only exception is stated at zansPolyGFPrimitive_8u.
 *  - A context passes its identifier test if and only if its first 32-bit
 *    word is the identifier of its kind (CtxId*); such a context is trusted
 *    in all its other bytes. The field context that a polynomial, encoder or
 *    decoder context refers to is not tested again.
 *  - Contexts are caller memory: ask the size with the GetSize function,
 *    provide that many bytes (any alignment), call Init. There is no release
 *    function. A context works only at the address where it was initialised
 *    (contexts refer to their field context by address, and a decoder
 *    context aligns its tables to its own address): do not move or copy it
 *    afterwards. Sizes are the same on every target.
 *  - A polynomial, encoder or decoder context refers to the field context it
 *    was initialised with: keep that field context alive, in place and
 *    unchanged while it is used.
 *  - Element and exponent arguments are passed as 32-bit values; only the
 *    low 8 bits are used (256 counts as 0). An element of GF(2^m) is a value
 *    below 2^m, its bits the coefficients of a polynomial in the field's
 *    defining root, bit 0 the constant term.
 *  - Bytes the library reads as elements without checking them (polynomial
 *    coefficients, message and codeword symbols) count by their low m bits,
 *    and results are stored reduced.
 *  - Sizes are byte counts; degrees are powers of x; lengths n, k are
 *    numbers of symbols (one byte each).
 *  - The library keeps no global state and allocates nothing for the
 *    caller; only zansPolyGFIrreducible_8u, zansPolyGFPrimitive_8u and, through
 *    them, zansGFInit_8u take scratch memory from the core library
 *    (zanMalloc), and they release it before returning.
 *  - Calls may run concurrently when no memory that one call writes is used
 *    by another at the same time. Initialised field, encoder and decoder
 *    contexts are only read by the operations and may be shared.
 *
 * A(v) below is v rounded up to a multiple of 16: (v + 15) & ~15.
 */
#ifndef ZANDI_H
#define ZANDI_H

#include <stdint.h>

/* ---- Version of this header ------------------------------------------ */
/* The version is written here and nowhere else: the build reads these four
 * lines (cmake/ZandiVersion.cmake) for the version record, the library file
 * names and the package versions, so a checkout needs no generated header.
 * zandiGetLibVersion() reports the version of the library loaded; the two
 * agree when header and library come from one build. */
#define ZANDI_VERSION_MAJOR 8
#define ZANDI_VERSION_MINOR 1
#define ZANDI_VERSION_UPDATE 0
#define ZANDI_VERSION_BUILD 41664
/* MAJOR * 10000 + MINOR * 100 + UPDATE, for comparisons in #if. */
#define ZANDI_VERSION_NUMBER \
    (ZANDI_VERSION_MAJOR * 10000 + ZANDI_VERSION_MINOR * 100 + ZANDI_VERSION_UPDATE)
#define ZANDI_VERSION_QUOTE_(text) #text
#define ZANDI_VERSION_QUOTE(text) ZANDI_VERSION_QUOTE_(text)
/* "MAJOR.MINOR.UPDATE", "8.1.0" */
#define ZANDI_VERSION_STRING \
    ZANDI_VERSION_QUOTE(ZANDI_VERSION_MAJOR.ZANDI_VERSION_MINOR.ZANDI_VERSION_UPDATE)
/* "MAJOR.MINOR.UPDATE (rBUILD)", the versionText of the version record. */
#define ZANDI_VERSION_TEXT ZANDI_VERSION_STRING " (r" ZANDI_VERSION_QUOTE(ZANDI_VERSION_BUILD) ")"

/* Calling convention: stdcall on 32-bit Windows, the platform default
 * elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define ZANDI_CALL __stdcall
#else
#define ZANDI_CALL
#endif

#if defined(_WIN32)
#if defined(ZANDI_BUILDING) || defined(ZANDI_STATIC)
#define ZANDI_API
#else
#define ZANDI_API __declspec(dllimport)
#endif
#else
#if defined(ZANDI_BUILDING)
#define ZANDI_API __attribute__((visibility("default")))
#else
#define ZANDI_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes -------------------------------------------------- */
typedef int32_t Status;

enum {
    StatusOk = 0,
    StatusNoMemory = -4,          /* scratch allocation through zanMalloc failed */
    StatusBadArgument = -5,       /* a value its type allows but that is unusable */
    StatusDecodeFailure = -6,     /* the received word cannot be corrected */
    StatusOutOfRange = -7,        /* element, degree or length outside its range */
    StatusNullPointer = -8,       /* a required pointer is null */
    StatusDivideByZero = -10,     /* division by or inverse of 0 */
    StatusCapacityExceeded = -11, /* destination polynomial too small */
    StatusContextMismatch = -17,  /* context identifier is not the expected one */
    StatusNegativeShift = -32     /* negative shift count */
};

/* ---- Context identifiers (the first 32-bit word of every context) ---- */
enum {
    CtxIdGF = 0x434D416E,       /* "nAMC" */
    CtxIdPolyGF = 0x434D416F,   /* "oAMC" */
    CtxIdRSEncode = 0x434D4170, /* "pAMC" */
    CtxIdRSDecode = 0x434D4171  /* "qAMC" */
};

/* ---- Opaque context records ------------------------------------------ */
typedef struct GFContext_8u GFContext_8u;
typedef struct PolyGFContext_8u PolyGFContext_8u;
typedef struct RSEncodeContext_8u RSEncodeContext_8u;
typedef struct RSDecodeContext_8u RSDecodeContext_8u;

/* ---- Version record --------------------------------------------------- */
typedef struct LibVersion {
    int32_t majorVersion;      /* ZANDI_VERSION_MAJOR of the library's build */
    int32_t minorVersion;      /* ZANDI_VERSION_MINOR */
    int32_t updateVersion;     /* ZANDI_VERSION_UPDATE */
    int32_t buildNumber;       /* ZANDI_VERSION_BUILD */
    char processorCode[4];     /* processor variant, zero-padded: "r7" */
    const char* libraryName;   /* "zanDI AVX (r7)" */
    const char* versionText;   /* ZANDI_VERSION_TEXT, "8.1.0 (r41664)" */
    const char* buildDateText; /* "Jan 15 2014" */
} LibVersion;

/* The library's constant version record, the same pointer on every call;
 * never null, never fails. Neither write nor free it. Compare it with the
 * ZANDI_VERSION_* macros to learn whether the library loaded is the one the
 * program was compiled against. */
ZANDI_API const LibVersion* ZANDI_CALL zandiGetLibVersion(void);

/* ---- Field GF(2^m) ----------------------------------------------------- */

/* Size in bytes of a field context of degree m: 2*2^m + 28 (32 for m = 1,
 * 540 for m = 8).
 *   StatusNullPointer  sizeOut null;
 *   StatusOutOfRange   degree outside 1..8. */
ZANDI_API Status ZANDI_CALL zansGFGetSize_8u(int32_t degree, int32_t* sizeOut);

/* Builds GF(2^m) from the field polynomial P(x): fieldPolynomial holds the
 * degree + 1 coefficients c_0 .. c_m (constant term first), each 0 or 1,
 * c_m = 1; it is only read. field receives the context (zansGFGetSize_8u
 * bytes). The primitive element alpha is 2 (x) when x is primitive, else
 * the smallest primitive element (3 for 0x11B); for m = 1 it is 2, the
 * unreduced x.
 *   StatusNullPointer  field or fieldPolynomial null;
 *   StatusOutOfRange   degree outside 1..8;
 *   StatusBadArgument  c_m not 1, another c_i not 0 or 1, or P reducible;
 *   StatusNoMemory     scratch memory for the irreducibility or primitivity
 *                      test not obtained.
 * No context identifier is tested: field is written, not read. */
ZANDI_API Status ZANDI_CALL zansGFInit_8u(int32_t degree, const uint8_t* fieldPolynomial,
                                          GFContext_8u* field);

/* The element operations below share their checks, in this order:
 *   StatusNullPointer      result or field null;
 *   StatusContextMismatch  field is not a field context;
 *   StatusOutOfRange       an element argument (elementA, then elementB,
 *                          or element, or the exponent of ExpAlpha) not
 *                          below the field's order 2^m;
 * then their own, listed with each. On success one byte is written to
 * *result; on failure nothing. */

/* *result = a + b (exclusive or). */
ZANDI_API Status ZANDI_CALL zansGFAdd_8u(uint32_t elementA, uint32_t elementB, uint8_t* result,
                                         const GFContext_8u* field);
/* *result = a - b: the same function as zansGFAdd_8u, statuses included. */
ZANDI_API Status ZANDI_CALL zansGFSub_8u(uint32_t elementA, uint32_t elementB, uint8_t* result,
                                         const GFContext_8u* field);
/* *result = a * b (0 when either is 0). */
ZANDI_API Status ZANDI_CALL zansGFMul_8u(uint32_t elementA, uint32_t elementB, uint8_t* result,
                                         const GFContext_8u* field);
/* *result = a / b.
 *   StatusDivideByZero  b is 0 (a = 0 included). */
ZANDI_API Status ZANDI_CALL zansGFDiv_8u(uint32_t elementA, uint32_t elementB, uint8_t* result,
                                         const GFContext_8u* field);
/* *result = 1 / a.
 *   StatusDivideByZero  a is 0. */
ZANDI_API Status ZANDI_CALL zansGFInv_8u(uint32_t element, uint8_t* result,
                                         const GFContext_8u* field);
/* *result = -a, which is a in characteristic 2. */
ZANDI_API Status ZANDI_CALL zansGFNeg_8u(uint32_t element, uint8_t* result,
                                         const GFContext_8u* field);
/* *result = alpha^exponent for exponent 0 .. 2^m - 1 (alpha^(2^m - 1) = 1);
 * a larger exponent is StatusOutOfRange. */
ZANDI_API Status ZANDI_CALL zansGFExpAlpha_8u(uint32_t exponent, uint8_t* result,
                                              const GFContext_8u* field);
/* *result = log_alpha(a), 0 .. 2^m - 2.
 *   StatusBadArgument  a is 0. */
ZANDI_API Status ZANDI_CALL zansGFLogAlpha_8u(uint32_t element, uint8_t* result,
                                              const GFContext_8u* field);
/* *result = a^exponent for every 32-bit exponent, negative ones included
 * (a^-1 = 1/a); 0 for a = 0 whatever the exponent (0^0 included). The
 * exponent is not range-checked. */
ZANDI_API Status ZANDI_CALL zansGFPow_8u(uint32_t element, int32_t exponent, uint8_t* result,
                                         const GFContext_8u* field);

/* ---- Polynomials over GF(2^m) ------------------------------------------ */
/*
 * A polynomial context holds degrees 0 .. maxDegree (its capacity is
 * maxDegree + 1 coefficient slots), a recorded degree and its field;
 * coefficient i is that of x^i. The zero polynomial is degree 0 with
 * coefficient 0 equal to 0. A recorded degree may have a zero coefficient
 * (SetCoeffs and SetDegree keep what they are given); capacity checks use
 * recorded degrees unless the function says otherwise. Results marked
 * "normalised" have their zero leading coefficients dropped (down to degree
 * 0). Operations with several operands compute in the field of the first
 * operand; the others' fields are not compared, and a result keeps its own
 * field reference (Copy and GCD excepted). Coefficients are not
 * range-checked (see the conventions).
 * Identifiers are tested in the order of the parameters named after "ids".
 * A destination may be the same context as an operand wherever the function
 * does not say otherwise; Div and Mod refuse it.
 */

/* Size in bytes of a polynomial context for degrees 0 .. maxDegree:
 * maxDegree + 21.
 *   StatusNullPointer  sizeOut null;
 *   StatusBadArgument  maxDegree < 0, or so large that the size exceeds
 *                      INT32_MAX (maxDegree > INT32_MAX - 21). */
ZANDI_API Status ZANDI_CALL zansPolyGFGetSize_8u(int32_t maxDegree, int32_t* sizeOut);
/* Initialises poly (zansPolyGFGetSize_8u(maxDegree) bytes) to the zero
 * polynomial over field. Re-initialising is allowed.
 *   StatusNullPointer      field or poly null;
 *   StatusBadArgument      maxDegree as for zansPolyGFGetSize_8u -- tested
 *                          before the identifier;
 *   StatusContextMismatch  field is not a field context. */
ZANDI_API Status ZANDI_CALL zansPolyGFInit_8u(const GFContext_8u* field, int32_t maxDegree,
                                              PolyGFContext_8u* poly);
/* Copies degree + 1 bytes from coefficients (constant term first) into the
 * slots and records degree as given, not normalised. The source may overlap
 * the context's own slots (as returned by GetRef).
 *   StatusNullPointer      coefficients or poly null;
 *   StatusContextMismatch  poly;
 *   StatusBadArgument      degree < 0 or degree >= capacity. */
ZANDI_API Status ZANDI_CALL zansPolyGFSetCoeffs_8u(const uint8_t* coefficients, int32_t degree,
                                                   PolyGFContext_8u* poly);
/* Records a new degree, not normalised; slots raised into are set to 0,
 * slots above a lowered degree keep their bytes (cleared again if raised).
 *   StatusNullPointer      poly null;
 *   StatusContextMismatch  poly;
 *   StatusBadArgument      degree < 0 or degree >= capacity. */
ZANDI_API Status ZANDI_CALL zansPolyGFSetDegree_8u(int32_t degree, PolyGFContext_8u* poly);
/* Reports the live coefficient slots (writing through them changes the
 * polynomial), the recorded degree and the field, through each out-pointer
 * that is not null (all three are optional).
 *   StatusNullPointer      poly null;
 *   StatusContextMismatch  poly. */
ZANDI_API Status ZANDI_CALL zansPolyGFGetRef_8u(uint8_t** coefficientsOut, int32_t* degreeOut,
                                                const GFContext_8u** fieldOut,
                                                PolyGFContext_8u* poly);
/* dst = src, normalised; dst takes src's field reference. dst may be src.
 *   StatusNullPointer       dst or src null;
 *   StatusContextMismatch   ids dst, then src;
 *   StatusCapacityExceeded  src's normalised degree >= capacity of dst. */
ZANDI_API Status ZANDI_CALL zansPolyGFCopy_8u(const PolyGFContext_8u* src, PolyGFContext_8u* dst);
/* dst = A + B, normalised; dst may be A or B.
 *   StatusNullPointer       dst, polyA or polyB null;
 *   StatusContextMismatch   ids polyA, polyB, dst;
 *   StatusCapacityExceeded  max(deg A, deg B) >= capacity of dst (even when
 *                           the sum has a lower degree). */
ZANDI_API Status ZANDI_CALL zansPolyGFAdd_8u(const PolyGFContext_8u* polyA,
                                             const PolyGFContext_8u* polyB, PolyGFContext_8u* dst);
/* dst = A - B: the same function as zansPolyGFAdd_8u, statuses included. */
ZANDI_API Status ZANDI_CALL zansPolyGFSub_8u(const PolyGFContext_8u* polyA,
                                             const PolyGFContext_8u* polyB, PolyGFContext_8u* dst);
/* dst = src * x^shift, normalised; dst may be src.
 *   StatusNullPointer       dst or src null;
 *   StatusContextMismatch   ids src, dst;
 *   StatusNegativeShift     shift < 0;
 *   StatusCapacityExceeded  deg src + shift >= capacity of dst (the sum is
 *                           formed without overflow; the zero polynomial
 *                           needs the room too). */
ZANDI_API Status ZANDI_CALL zansPolyGFShlC_8u(const PolyGFContext_8u* src, int32_t shift,
                                              PolyGFContext_8u* dst);
/* dst = src / x^shift with the remainder dropped, normalised; the zero
 * polynomial when shift > deg src. dst may be src.
 *   StatusNullPointer       dst or src null;
 *   StatusContextMismatch   ids src, dst;
 *   StatusNegativeShift     shift < 0;
 *   StatusCapacityExceeded  deg src - shift >= capacity of dst. */
ZANDI_API Status ZANDI_CALL zansPolyGFShrC_8u(const PolyGFContext_8u* src, int32_t shift,
                                              PolyGFContext_8u* dst);
/* *valueOut = poly(point), by Horner's rule over the recorded degree.
 *   StatusNullPointer      valueOut or poly null;
 *   StatusContextMismatch  poly;
 *   StatusOutOfRange       point (its low 8 bits) not below the order of
 *                          poly's field. */
ZANDI_API Status ZANDI_CALL zansPolyGFValue_8u(const PolyGFContext_8u* poly, uint32_t point,
                                               uint8_t* valueOut);
/* dst = the formal derivative of src (degree deg src - 1, or the zero
 * polynomial for a constant), normalised; dst may be src.
 *   StatusNullPointer       dst or src null;
 *   StatusContextMismatch   ids src, dst;
 *   StatusCapacityExceeded  deg src > capacity of dst. */
ZANDI_API Status ZANDI_CALL zansPolyGFDerive_8u(const PolyGFContext_8u* src,
                                                PolyGFContext_8u* dst);
/* product = A * B, normalised. product may be A or B, or both.
 *   StatusNullPointer       product, polyA or polyB null;
 *   StatusContextMismatch   ids polyA, polyB, product;
 *   StatusCapacityExceeded  deg A + deg B >= capacity of product (recorded
 *                           degrees: a zero factor still needs the room). */
ZANDI_API Status ZANDI_CALL zansPolyGFMul_8u(const PolyGFContext_8u* polyA,
                                             const PolyGFContext_8u* polyB, PolyGFContext_8u* product);
/* dividend = quotient * divisor + remainder, with deg remainder < deg
 * divisor. The divisor counts at its normalised degree d. The remainder is
 * normalised, except when deg dividend < d: it is then the dividend at its
 * recorded degree, and the quotient is 0. The quotient has degree
 * deg dividend - d, not normalised. A constant divisor c gives quotient
 * dividend / c and remainder 0; the zero divisor gives quotient 0 and
 * remainder 0, with StatusOk.
 *   StatusNullPointer       any of the four null;
 *   StatusContextMismatch   ids dividend, divisor, quotient, remainder;
 *   StatusBadArgument       quotient or remainder is the dividend or the
 *                           divisor, or quotient is remainder (results are
 *                           written while the operands are read);
 *   StatusCapacityExceeded  deg dividend - d >= capacity of quotient, or
 *                           deg divisor (recorded) >= capacity of
 *                           remainder: the remainder needs deg divisor + 1
 *                           slots. */
ZANDI_API Status ZANDI_CALL zansPolyGFDiv_8u(const PolyGFContext_8u* dividend,
                                             const PolyGFContext_8u* divisor,
                                             PolyGFContext_8u* quotient, PolyGFContext_8u* remainder);
/* remainder = dividend mod divisor, as zansPolyGFDiv_8u computes it; 0 for
 * every constant divisor, the zero polynomial included.
 *   StatusNullPointer       any of the three null;
 *   StatusContextMismatch   ids dividend, divisor, remainder;
 *   StatusBadArgument       remainder is the dividend or the divisor;
 *   StatusCapacityExceeded  deg divisor (recorded) >= capacity of
 *                           remainder. */
ZANDI_API Status ZANDI_CALL zansPolyGFMod_8u(const PolyGFContext_8u* dividend,
                                             const PolyGFContext_8u* divisor,
                                             PolyGFContext_8u* remainder);
/* gcd = a greatest common divisor of A and B by Euclid's algorithm: the
 * last nonzero remainder as it comes out, not scaled to leading coefficient
 * 1 (so it depends on the order of the operands), normalised; gcd may take
 * an operand's field reference (all three should share one field).
 * gcd(A, 0) = A normalised; gcd(0, 0) = 0. gcd may be A or B. Operands may
 * have at most degree 255 once their zero leading coefficients are dropped.
 *   StatusNullPointer       any of the three null;
 *   StatusContextMismatch   ids polyA, polyB, gcd;
 *   StatusCapacityExceeded  min(deg A, deg B) (recorded) >= capacity of
 *                           gcd, or one operand is zero and the other's
 *                           normalised degree >= capacity of gcd;
 *   StatusOutOfRange        an operand's normalised degree above 255. */
ZANDI_API Status ZANDI_CALL zansPolyGFGCD_8u(const PolyGFContext_8u* polyA,
                                             const PolyGFContext_8u* polyB, PolyGFContext_8u* gcd);
/* Writes the distinct nonzero roots of poly to rootsOut in increasing order
 * and their number to *rootCount, trying every nonzero element. 0 is never
 * reported, a repeated root is reported once, and at most deg poly
 * (recorded) roots are reported: a constant reports none. rootsOut needs
 * min(deg poly, 2^m - 1) bytes; only the first *rootCount are written, and
 * it may be the polynomial's own slots (as returned by GetRef). Finding no
 * root is StatusOk with count 0.
 *   StatusNullPointer      rootsOut, rootCount or poly null;
 *   StatusContextMismatch  poly. */
ZANDI_API Status ZANDI_CALL zansPolyGFRoots_8u(const PolyGFContext_8u* poly, uint8_t* rootsOut,
                                               int32_t* rootCount);
/* *isIrreducible = 1 when poly, a polynomial with coefficients 0 and 1 (its
 * coefficients count by their lowest bit), is irreducible over the field
 * poly refers to, else 0 (Ben-Or's test at the recorded degree n). Degrees
 * 0 and 1 give 1. A "no" is StatusOk with 0. Takes 4 scratch blocks of
 * about n to 2n bytes from zanMalloc for n >= 2, all released on return.
 *   StatusNullPointer      poly or isIrreducible null;
 *   StatusContextMismatch  poly;
 *   StatusNoMemory         scratch not obtained; *isIrreducible unwritten. */
ZANDI_API Status ZANDI_CALL zansPolyGFIrreducible_8u(const PolyGFContext_8u* poly,
                                                     int32_t* isIrreducible);
/* *isPrimitive = 1 when poly, a polynomial of degree n with coefficients 0
 * and 1 (counted by their lowest bit), is primitive over GF(2):
 * irreducible, and x of order 2^n - 1 modulo it (2^32 - 1 for n >= 32);
 * else 0. knownIrreducible = 1 vouches for irreducibility and skips that
 * test (a reducible poly is then only tested for the order of x); any other
 * value runs zansPolyGFIrreducible_8u first. Degree 1 gives 0; degree 0 with
 * knownIrreducible = 1 gives 1. Takes 3 scratch blocks from zanMalloc,
 * released on return.
 *   StatusNullPointer      poly or isPrimitive null;
 *   StatusContextMismatch  poly;
 *   StatusNoMemory         scratch not obtained, here or in the
 *                          irreducibility test. The one failure that
 *                          writes: when this test's own scratch fails,
 *                          *isPrimitive already holds 1. Read the flag
 *                          only after StatusOk. */
ZANDI_API Status ZANDI_CALL zansPolyGFPrimitive_8u(const PolyGFContext_8u* poly,
                                                   int32_t knownIrreducible, int32_t* isPrimitive);

/* ---- Reed–Solomon codes ----------------------------------------------- */
/*
 * A code of this library has length n = 2^m - 1 (full length) and message
 * length k, 1 <= k < n, with 2t = n - k parity symbols; 2t may be odd. Its
 * generator is g(x) = prod (x + firstRoot * alpha^i), i = 0 .. 2t - 1.
 *
 * firstRoot is an ELEMENT, not an exponent: the root alpha^b is passed as
 * the element alpha^b, for instance from zansGFExpAlpha_8u(b) (1 is
 * alpha^0; 2 is alpha^1 when alpha = x). libfec's init_rs_char(symsize,
 * gfpoly, fcr, prim = 1, nroots, pad) and the Linux kernel's rslib name the
 * first root by its exponent fcr: their code is this library's with
 * firstRoot = alpha^fcr over the field of gfpoly, whose alpha is x (they
 * require x primitive), n - k = nroots; their pad (a shortened code) has no
 * counterpart in these functions (zandi.hpp's Code has it). zandi.hpp takes
 * either form.
 *
 * Codeword byte order: byte i of an n-byte codeword is the coefficient of
 * x^(n-1-i), so byte 0 carries the highest power; the message fills bytes
 * 0 .. k-1 and the parity bytes k .. n-1. An erasure position p is the
 * index of a codeword byte, 0 .. n-1, in this order.
 *
 * An encoder and a decoder initialised with the same n, k, field and
 * firstRoot belong together.
 */

/* Size in bytes of an encoder context: n - k + 41 (73 for RS(255,223)).
 * Takes no field, so it accepts lengths that Init refuses.
 *   StatusNullPointer  sizeOut null;
 *   StatusOutOfRange   n outside 2..255, k < 1 or k >= n. */
ZANDI_API Status ZANDI_CALL zansRSEncodeGetSize_8u(int32_t codewordLength, int32_t messageLength,
                                                   int32_t* sizeOut);
/* Initialises context (zansRSEncodeGetSize_8u bytes) for the code above;
 * builds g(x).
 *   StatusNullPointer      field or context null;
 *   StatusContextMismatch  field is not a field context;
 *   StatusOutOfRange       n != 2^m - 1 of the field, k < 1 or k >= n;
 *   StatusBadArgument      firstRoot (its low 8 bits) 0 or not below 2^m. */
ZANDI_API Status ZANDI_CALL zansRSEncodeInit_8u(int32_t codewordLength, int32_t messageLength,
                                                const GFContext_8u* field, uint32_t firstRoot,
                                                RSEncodeContext_8u* context);
/* Size in bytes of the encoder's work buffer: 2n - k (287 for RS(255,223)).
 *   StatusNullPointer      context or sizeOut null;
 *   StatusContextMismatch  context is not an encoder context. */
ZANDI_API Status ZANDI_CALL zansRSEncodeGetBufferSize_8u(const RSEncodeContext_8u* context,
                                                         int32_t* sizeOut);
/* Systematic encoding: reads k message bytes, writes the n-byte codeword:
 * the message (each symbol by its low m bits), then the n - k parity bytes
 * (the remainder of x^(n-k) m(x) modulo g(x), highest power first).
 * workBuffer: at least zansRSEncodeGetBufferSize_8u bytes, any alignment;
 * its contents on entry do not matter and on return mean nothing. message
 * and codeword may be the same array, and either may begin at the first
 * byte of workBuffer; no other overlap with workBuffer is allowed.
 *   StatusNullPointer      any of the four null;
 *   StatusContextMismatch  context is not an encoder context.
 * No other status: symbols are not range-checked. */
ZANDI_API Status ZANDI_CALL zansRSEncode_8u(const uint8_t* message, uint8_t* codeword,
                                            const RSEncodeContext_8u* context, uint8_t* workBuffer);

/* Size in bytes of a decoder context: 5*A(n - k) + 1094, the same for every
 * field (1254 for RS(255,223)). Takes no field, as zansRSEncodeGetSize_8u.
 *   StatusNullPointer  sizeOut null;
 *   StatusOutOfRange   n outside 2..255, k < 1 or k >= n. */
ZANDI_API Status ZANDI_CALL zansRSDecodeGetSize_8u(int32_t codewordLength, int32_t messageLength,
                                                   int32_t* sizeOut);
/* Initialises context (zansRSDecodeGetSize_8u bytes) for the code above:
 * stores the roots firstRoot * alpha^i and, for every field of degree 8,
 * the tables of the vectorised path (the processor's features are asked
 * here, once). Checks and statuses exactly as zansRSEncodeInit_8u. */
ZANDI_API Status ZANDI_CALL zansRSDecodeInit_8u(int32_t codewordLength, int32_t messageLength,
                                                const GFContext_8u* field, uint32_t firstRoot,
                                                RSDecodeContext_8u* context);
/* Size in bytes of the Berlekamp–Massey decoder's work buffer, with
 * 2t = n - k:
 *     A(n) + 3*A(2t + 1) + 7*A(2t) + 15
 * (639 for RS(255,223), 191 for RS(15,11)).
 *   StatusNullPointer      context or sizeOut null;
 *   StatusContextMismatch  context is not a decoder context. */
ZANDI_API Status ZANDI_CALL zansRSDecodeBMGetBufferSize_8u(const RSDecodeContext_8u* context,
                                                           int32_t* sizeOut);
/* Size in bytes of the Euclidean decoder's work buffer, with 2t = n - k:
 *     A(n) + A(2*2t + 1) + 2*A(2t + 1) + 7*A(2t) + 15
 * (671 for RS(255,223), 191 for RS(15,11)).
 *   StatusNullPointer      context or sizeOut null;
 *   StatusContextMismatch  context is not a decoder context. */
ZANDI_API Status ZANDI_CALL zansRSDecodeEEGetBufferSize_8u(const RSDecodeContext_8u* context,
                                                           int32_t* sizeOut);
/* Corrects the n-byte codeword in place, errors and erasures together
 * (Berlekamp–Massey), within 2*errors + erasures <= n - k.
 * erasureList: erasureCount codeword positions known to be unreliable (the
 * byte order above; an erased byte may hold any value); a null list, or a
 * count of 0, means no erasures, whatever the other says. Each position
 * must be listed once: with a position listed twice this decoder always
 * returns StatusDecodeFailure (unless the word is already a codeword).
 * workBuffer: at least zansRSDecodeBMGetBufferSize_8u bytes, any alignment,
 * scratch; it must not overlap the codeword. Codeword bytes count by their
 * low m bits.
 *   StatusNullPointer      codeword, context or workBuffer null (the list
 *                          is not tested here);
 *   StatusContextMismatch  context is not a decoder context;
 *   StatusBadArgument      list given with erasureCount < 0 or > n - k, or
 *                          a position outside 0 .. n-1;
 *   StatusDecodeFailure    the word cannot be corrected; the codeword is
 *                          left exactly as it was.
 * StatusOk only when the word left is a codeword: the corrected word
 * (stored reduced), or the word untouched when it already was one. Beyond
 * the capacity a decoder either fails or reaches some codeword, not
 * necessarily the one sent. */
ZANDI_API Status ZANDI_CALL zansRSDecodeBM_8u(const int32_t* erasureList, int32_t erasureCount,
                                              uint8_t* codeword, const RSDecodeContext_8u* context,
                                              uint8_t* workBuffer);
/* The same contract with the Euclidean algorithm: work buffer of at least
 * zansRSDecodeEEGetBufferSize_8u bytes; a position listed twice (or an
 * error found on a listed erasure) ends in StatusDecodeFailure too, the
 * codeword untouched. Within the capacity both decoders give the same
 * word. */
ZANDI_API Status ZANDI_CALL zansRSDecodeEE_8u(const int32_t* erasureList, int32_t erasureCount,
                                              uint8_t* codeword, const RSDecodeContext_8u* context,
                                              uint8_t* workBuffer);

#ifdef __cplusplus
}
#endif

#endif /* ZANDI_H */
