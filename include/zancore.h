/* SPDX-License-Identifier: Apache-2.0 OR MIT */
/*
 * zancore — the core library beside zandi: scratch memory and the
 * processor's vector features.
 */
#ifndef ZANCORE_H
#define ZANCORE_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ZANCORE_CALL __stdcall
#else
#define ZANCORE_CALL
#endif

#if defined(_WIN32)
#if defined(ZANCORE_BUILDING) || defined(ZANCORE_STATIC)
#define ZANCORE_API
#else
#define ZANCORE_API __declspec(dllimport)
#endif
#else
#if defined(ZANCORE_BUILDING)
#define ZANCORE_API __attribute__((visibility("default")))
#else
#define ZANCORE_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Feature bits reported by zanGetEnabledCpuFeatures. */
enum {
    ZanCpuSSE2 = 1u << 0,
    ZanCpuSSSE3 = 1u << 1,
    ZanCpuSSE41 = 1u << 2,
    ZanCpuAVX = 1u << 3,
    ZanCpuAVX2 = 1u << 4,
    ZanCpuGFNI = 1u << 5,
    /* AVX-512 F, BW and VL, with the opmask and 512-bit register state
     * enabled by the operating system (XCR0 bits 5-7). */
    ZanCpuAVX512 = 1u << 6,
    /* Advanced SIMD on 64-bit ARM (always present there). */
    ZanCpuNEON = 1u << 7
};

/* A block of at least size bytes, or null for a negative size or on failure.
 * Callable from any thread. */
ZANCORE_API void* ZANCORE_CALL zanMalloc(int32_t size);
/* Releases a block from zanMalloc; null is ignored. */
ZANCORE_API void ZANCORE_CALL zanFree(void* block);
/* The vector features that both the processor and the operating system
 * enable (Zan* bits above). */
ZANCORE_API uint32_t ZANCORE_CALL zanGetEnabledCpuFeatures(void);

#ifdef __cplusplus
}
#endif

#endif /* ZANCORE_H */
