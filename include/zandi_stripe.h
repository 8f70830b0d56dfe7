/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * zandi_stripe — the stripe codec: thousands of Reed–Solomon codewords at
 * once, laid out as n shards of equal length (libzandistripe).
 *
 * A stripe has n shards (2 <= n <= 255): data shards 0 .. k-1, then parity
 * shards k .. n-1 (1 <= k < n). Byte c of every shard forms column c, and
 * every column is one codeword of the Reed–Solomon code of zandi.h over a
 * field of degree 8 with the same first root: column c, read from shard 0
 * to shard n-1, is exactly the last n bytes of the codeword that
 * zansRSEncode_8u gives for the 255-byte code with 255 - k message bytes
 * whose first 255 - n bytes are zero (a shortened code; the zeros are
 * never stored nor processed). So any column can be checked one at a time
 * with zandi.h.
 *
 * Conventions (those of zandi.h unless said here):
 *  - Every function returns a Status of zandi.h; checks run in the order
 *    (1) pointers, (2) context identifiers, (3) numbers, (4) the work. The
 *    shard pointers inside an array can be checked only once the context
 *    says how many there are: they come after the identifier, still as
 *    StatusNullPointer, and before the numbers.
 *  - A failing call writes nothing, except where a function says so
 *    (zansStripeCorrect_8u).
 *  - Contexts and plans are caller memory: size query, provide the bytes
 *    (any alignment), Init. No release function; do not move or copy them
 *    after Init. Sizes are the same on every target. A stripe context
 *    refers to its field context, which must stay alive, in place and
 *    unchanged while the stripe context is used (zansStripeCorrect_8u reads
 *    it); a plan refers to nothing and may outlive its context.
 *  - Initialised contexts and plans are only read: threads may share them.
 *    A work buffer serves one call at a time.
 *  - Shard lengths and column offsets are 64-bit byte counts. A length
 *    beyond what the process can address is StatusOutOfRange.
 *  - Shards may start at any address. No output shard may overlap an input
 *    shard or another output (not tested).
 *  - The kernel set (scalar, SSSE3, AVX2, GFNI, AVX-512 with GFNI) is chosen
 *    at Init from the processor's features, capped by the environment
 *    variable ZANDI_KERNELS (scalar, ssse3, avx2, gfni, avx512, neon); every
 *    set gives the same bytes.
 */
#ifndef ZANDI_STRIPE_H
#define ZANDI_STRIPE_H

#include <stdint.h>

#include "zandi.h"

#if defined(_WIN32)
#if defined(ZANDI_STRIPE_BUILDING) || defined(ZANDI_STATIC)
#define ZANDI_STRIPE_API
#else
#define ZANDI_STRIPE_API __declspec(dllimport)
#endif
#else
#if defined(ZANDI_STRIPE_BUILDING)
#define ZANDI_STRIPE_API __attribute__((visibility("default")))
#else
#define ZANDI_STRIPE_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Identifiers (first 32-bit word) of the two records of this library. */
enum {
    CtxIdStripe = 0x434D4172,    /* "rAMC" */
    CtxIdStripePlan = 0x434D4173 /* "sAMC" */
};

typedef struct StripeContext_8u StripeContext_8u;
typedef struct StripePlan_8u StripePlan_8u;

/* One symbol that zansStripeCorrect_8u found wrong and corrected:
 * byte `column` of shard `shard` was XORed with `value`. 16 bytes. */
typedef struct StripeFix {
    uint64_t column;
    int32_t shard;
    uint8_t value;
    uint8_t reserved[3]; /* written as zero */
} StripeFix;

/* ---- Context --------------------------------------------------------- */

/* Size in bytes of a stripe context for n shards of which k are data,
 * with p = n - k:
 *     65*p*(k + n) + 5*A(p) + 1670
 * (996,070 for n = 255, k = 223; 7,990 for n = 14, k = 10).
 *   StatusNullPointer  sizeOut null;
 *   StatusOutOfRange   n outside 2..255, k < 1 or k >= n. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeGetSize_8u(int32_t shardCount, int32_t dataShardCount,
                                                        int32_t* sizeOut);

/* Initialises context (zansStripeGetSize_8u bytes) for the code above over
 * field (any field of degree 8), with the roots firstRoot * alpha^i,
 * i = 0 .. n-k-1; firstRoot is an element, as in zansRSEncodeInit_8u.
 * Builds the generator and check matrices in the tables of the kernel set
 * chosen here.
 *   StatusNullPointer      field or context null;
 *   StatusContextMismatch  field is not a field context;
 *   StatusOutOfRange       n outside 2..255, k < 1 or k >= n, or the field's
 *                          degree is not 8;
 *   StatusBadArgument      firstRoot (its low 8 bits) is 0. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeInit_8u(int32_t shardCount, int32_t dataShardCount,
                                                     const GFContext_8u* field, uint32_t firstRoot,
                                                     StripeContext_8u* context);

/* ---- Encode and update ------------------------------------------------ */

/* Writes the n - k parity shards of `length` bytes from the k data shards.
 * data: k pointers; parity: n - k pointers.
 *   StatusNullPointer      data, parity or context null; then (after the
 *                          identifier) any of the k + (n - k) shard pointers;
 *   StatusContextMismatch  context is not a stripe context;
 *   StatusOutOfRange       length not addressable. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeEncode_8u(const uint8_t* const* data, uint8_t* const* parity,
                                                       uint64_t length, const StripeContext_8u* context);

/* The part of the parity that data shards firstDataIndex ..
 * firstDataIndex + dataCount - 1 contribute: parity = (accumulate ? parity
 * : 0) ^ columns firstDataIndex .. firstDataIndex + dataCount - 1 of the
 * generator times those shards (data: dataCount pointers, data[0] being
 * shard firstDataIndex). Calls over runs of data shards that together
 * cover 0 .. k-1, the first without accumulate, give exactly the parity of
 * zansStripeEncode_8u, so a stripe can be encoded as its data shards
 * arrive, holding only the parity. dataCount 0 leaves the parity as it is,
 * or zeroes it without accumulate. No data shard may overlap a parity
 * shard.
 *   StatusNullPointer      data, parity or context null; then any of the
 *                          dataCount data or n - k parity pointers;
 *   StatusContextMismatch  context;
 *   StatusOutOfRange       firstDataIndex or dataCount negative, the run
 *                          past shard k-1, or length not addressable. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeEncodePart_8u(int32_t firstDataIndex, int32_t dataCount,
                                                           const uint8_t* const* data, uint8_t* const* parity,
                                                           uint64_t length, int32_t accumulate,
                                                           const StripeContext_8u* context);

/* Brings the parity shards up to date after data shard dataIndex changed
 * from oldData to newData (both `length` bytes, the same byte range as the
 * parity's): parity ^= column dataIndex of the generator times
 * (oldData ^ newData). Reads no other data shard. oldData and newData may
 * be the same memory (no change).
 *   StatusNullPointer      oldData, newData, parity or context null; then
 *                          any of the n - k parity pointers;
 *   StatusContextMismatch  context;
 *   StatusOutOfRange       dataIndex outside 0 .. k-1, or length not
 *                          addressable. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeUpdate_8u(int32_t dataIndex, const uint8_t* oldData,
                                                       const uint8_t* newData, uint8_t* const* parity,
                                                       uint64_t length, const StripeContext_8u* context);

/* ---- Verify and correct ------------------------------------------------ */

/* Size in bytes of the work buffer of zansStripeVerify_8u and
 * zansStripeCorrect_8u, with p = n - k and A(v) as in zandi.h:
 *     PlanSize(n, k, p) + 8192*p + 4096 + 3*A(p + 1) + 7*A(p) + 527
 * where PlanSize is the formula of zansStripePlanGetSize_8u.
 *   StatusNullPointer      context or sizeOut null;
 *   StatusContextMismatch  context. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeGetBufferSize_8u(const StripeContext_8u* context,
                                                              int32_t* sizeOut);

/* Tests every column of the n shards (`length` bytes each). Writes to
 * *badCountOut the number of columns that are not codewords (0: the
 * stripe is clean) and the offsets of the first min(count, badCapacity) of
 * them, ascending, to badColumns. badColumns may be null when badCapacity
 * is 0. Clean stretches cost one pass of the check matrix, without
 * writing.
 *   StatusNullPointer      shards, badCountOut, context or workBuffer null,
 *                          badColumns null with badCapacity > 0; then any
 *                          of the n shard pointers;
 *   StatusContextMismatch  context;
 *   StatusOutOfRange       badCapacity < 0, or length not addressable. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeVerify_8u(const uint8_t* const* shards, uint64_t length,
                                                       uint64_t* badColumns, int32_t badCapacity,
                                                       uint64_t* badCountOut, const StripeContext_8u* context,
                                                       uint8_t* workBuffer);

/* Finds and corrects unknown errors, column by column, besides the e
 * erased shards listed (e may be 0; a null list means none, whatever the
 * count). A column is corrected when it is within (n - k - e) / 2 errors
 * of a codeword (outside the erased shards); the erased shards' bytes are
 * then rebuilt too. A column farther from every codeword is uncorrectable
 * and is left exactly as it was, erased bytes included.
 * Columns that already are codewords (after the erased bytes are rebuilt
 * from the others) cost what verify costs; only the others go through
 * the errors-and-erasures decoder.
 * Outputs: the errors corrected, in column order (erasures are not
 * listed): the first fixCapacity of them to fixes, their total number to
 * *fixCountOut; the offsets of the uncorrectable columns, the first
 * failedCapacity of them ascending to failedColumns, their number to
 * *failedCountOut. fixes and failedColumns may be null when their capacity
 * is 0. Pointers of erased shards must be valid: they are written.
 *   StatusNullPointer      shards, fixCountOut, failedCountOut, context or
 *                          workBuffer null, fixes or failedColumns null
 *                          with a capacity > 0; then any shard pointer;
 *   StatusContextMismatch  context;
 *   StatusOutOfRange       a capacity < 0, or length not addressable;
 *   StatusBadArgument      a non-null list with erasureCount < 0 or
 *                          > n - k, a position outside 0 .. n-1 or one
 *                          listed twice;
 *   StatusDecodeFailure    at least one column is uncorrectable: those
 *                          columns are as before, every other column is
 *                          corrected (this failure writes) and both counts
 *                          are written.
 * StatusOk only when every column is now a codeword. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeCorrect_8u(const int32_t* erasureList, int32_t erasureCount,
                                                        uint8_t* const* shards, uint64_t length,
                                                        StripeFix* fixes, int32_t fixCapacity,
                                                        uint64_t* fixCountOut, uint64_t* failedColumns,
                                                        int32_t failedCapacity, uint64_t* failedCountOut,
                                                        const StripeContext_8u* context, uint8_t* workBuffer);

/* ---- Rebuild ------------------------------------------------------------ */
/*
 * A plan rebuilds chosen shards of one erasure pattern: up to n - k shards
 * erased, of which r are rebuilt (all of them, or a chosen subset). It reads
 * k of the surviving shards: every surviving data shard, then as many
 * surviving parity shards as data shards are erased, in index order. Made
 * once (the matrix inversion is here), used for any number of stripes.
 */

/* Size in bytes of a plan that rebuilds rebuildCount shards:
 *     64*rebuildCount*k + 544
 *   StatusNullPointer  sizeOut null;
 *   StatusOutOfRange   n outside 2..255, k < 1 or k >= n, rebuildCount < 0
 *                      or > n - k. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripePlanGetSize_8u(int32_t shardCount, int32_t dataShardCount,
                                                            int32_t rebuildCount, int32_t* sizeOut);

/* Initialises plan for the erasure pattern erasureList (erasureCount shard
 * indices; a null list means none) and the shards to rebuild, rebuildList
 * (rebuildCount indices, each in the erasure list; a null rebuildList means
 * every erased shard, in erasure-list order, and then rebuildCount is not
 * read). plan has zansStripePlanGetSize_8u bytes for that number of rows.
 *   StatusNullPointer      context or plan null;
 *   StatusContextMismatch  context;
 *   StatusBadArgument      erasures as for zansStripeCorrect_8u; a non-null
 *                          rebuildList with rebuildCount < 0 or > erasureCount,
 *                          an index not erased or one listed twice. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripePlanInit_8u(const int32_t* erasureList, int32_t erasureCount,
                                                         const int32_t* rebuildList, int32_t rebuildCount,
                                                         const StripeContext_8u* context, StripePlan_8u* plan);

/* Rebuilds the plan's shards (`length` bytes) from the survivors it reads.
 * shards: n pointers; only those the plan reads or writes are used, the
 * others may be null.
 *   StatusNullPointer      shards or plan null; then a pointer the plan uses;
 *   StatusContextMismatch  plan is not a plan;
 *   StatusOutOfRange       length not addressable. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeRebuild_8u(uint8_t* const* shards, uint64_t length,
                                                        const StripePlan_8u* plan);

/* zansStripePlanInit_8u and zansStripeRebuild_8u in one call, the plan
 * built in workBuffer (zansStripePlanGetSize_8u bytes for the number of
 * shards rebuilt). Statuses of both: shards, context or workBuffer null,
 * then the identifier, then the pattern (StatusBadArgument); the shard
 * pointers the pattern uses are tested after it (StatusNullPointer), the
 * length last. */
ZANDI_STRIPE_API Status ZANDI_CALL zansStripeRebuildOnce_8u(const int32_t* erasureList, int32_t erasureCount,
                                                            const int32_t* rebuildList, int32_t rebuildCount,
                                                            uint8_t* const* shards, uint64_t length,
                                                            const StripeContext_8u* context, uint8_t* workBuffer);

#ifdef __cplusplus
}
#endif

#endif /* ZANDI_STRIPE_H */
