/* Pelmor: converts a Photoshop document into a Dungeon Siege "Raw" texture with its
   full mipmap chain, and writes a .gas texture descriptor beside it. */
#ifndef PELMOR_PELMOR_H
#define PELMOR_PELMOR_H

#include <stdint.h>

#if defined(_WIN32)
#define PELMOR_CALL __stdcall
#define PELMOR_API
#else
#define PELMOR_CALL
#define PELMOR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ConvertPelmor's result. 0 is success, negative values are the library's refusals,
   positive values are Windows system error codes (the same numbers on every platform). */
typedef int32_t ConvertResult;

enum {
  PELMOR_OK = 0,
  PELMOR_NOT_PSD = -1,           /* the file does not begin with "8BPS" */
  PELMOR_UNSUPPORTED_FORMAT = -2, /* not 8 bits per channel, not RGB, or not 3 or 4 channels */
  PELMOR_NOT_POWER_OF_TWO = -3,  /* width or height is not a power of two */

  /* System codes the library itself reports, besides those of failed file calls. */
  PELMOR_ERROR_NOT_ENOUGH_MEMORY = 8, /* ERROR_NOT_ENOUGH_MEMORY: a buffer could not be had */
  PELMOR_ERROR_INVALID_DATA = 13      /* ERROR_INVALID_DATA: the file does not hold what its
                                         header claims (truncated, lying lengths, unknown
                                         compression, sides above 32768) */
};

/* Converts the PSD file at path (NUL-terminated, ANSI code page on Windows) into
   <stem>.raw beside it, and writes <stem>.gas when none exists. reserved is never read.
   The 32-bit Pelmor.dll exports it as _ConvertPelmor@8 (stdcall, ordinal 1); the 64-bit
   Pelmor.dll as ConvertPelmor (ordinal 1): x64 has one calling convention and decorates no
   name. libPelmor.so and .dylib export ConvertPelmor. */
PELMOR_API ConvertResult PELMOR_CALL ConvertPelmor(const char* path, uint32_t reserved);

#ifdef __cplusplus
}
#endif

#endif
