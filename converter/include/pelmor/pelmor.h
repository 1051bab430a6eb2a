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
  PELMOR_ERROR_INVALID_DATA = 13,     /* ERROR_INVALID_DATA: the file does not hold what its
                                         header claims (truncated, lying lengths, unknown
                                         compression, sides above 32768) */
  PELMOR_ERROR_INVALID_PARAMETER = 87 /* ERROR_INVALID_PARAMETER: options of a size or with a
                                         value this library does not know; nothing written */
};

/* Converts the PSD file at path (NUL-terminated, ANSI code page on Windows) into
   <stem>.raw beside it, and writes <stem>.gas when none exists. reserved is never read.
   The 32-bit Pelmor.dll exports it as _ConvertPelmor@8 (stdcall, ordinal 1); the 64-bit
   Pelmor.dll as ConvertPelmor (ordinal 1): x64 has one calling convention and decorates no
   name. libPelmor.so and .dylib export ConvertPelmor. */
PELMOR_API ConvertResult PELMOR_CALL ConvertPelmor(const char* path, uint32_t reserved);

/* What PelmorConvertWithOptions may do beyond ConvertPelmor. A zeroed struct (with its size
   set) asks for nothing, and so gives exactly ConvertPelmor's texture. */
typedef struct PelmorOptions {
  uint32_t size;          /* sizeof(PelmorOptions): later versions add fields after these */
  uint32_t flags;         /* PELMOR_OPTION_* bits */
  int32_t mipFilter;      /* PELMOR_MIP_BOX (the library's 2 x 2 mean), _TRIANGLE, _KAISER */
  int32_t resize;         /* sides that are not powers of two: PELMOR_RESIZE_NONE (refused),
                             _NEAREST (the nearest power of two), _UP, _DOWN (Lanczos-3) */
  double alphaCoverage;   /* 0: off; else REF, 0 < REF < 1: every level keeps level 0's share
                             of texels with alpha >= REF x 255 (alpha-tested textures) */
} PelmorOptions;

enum {
  PELMOR_OPTION_UNMATTE = 1 << 0,   /* remove the white matte Photoshop blends into a
                                       transparent document's merged colours */
  PELMOR_OPTION_BLEED = 1 << 1,     /* fully transparent texels take the colour of the
                                       nearest visible ones */
  PELMOR_OPTION_LINEAR = 1 << 2,    /* filter colour in linear light */
  PELMOR_OPTION_ALL_KINDS = 1 << 3, /* read PNG, TGA, BMP, JPEG and every PSD and PSB mode
                                       and depth, not only 8-bit RGB documents */

  PELMOR_MIP_BOX = 0,
  PELMOR_MIP_TRIANGLE = 1,
  PELMOR_MIP_KAISER = 2,

  PELMOR_RESIZE_NONE = 0,
  PELMOR_RESIZE_NEAREST = 1,
  PELMOR_RESIZE_UP = 2,
  PELMOR_RESIZE_DOWN = 3
};

/* ConvertPelmor with options: a null options is ConvertPelmor itself. Options whose size is
   not one this library knows, with an unknown flag, or with a value out of its range give
   PELMOR_ERROR_INVALID_PARAMETER and touch no file. Otherwise the results are
   ConvertPelmor's; with PELMOR_OPTION_ALL_KINDS, -1 is a file of no kind the library reads
   and -2 a mode it refuses (CMYK, Lab, multichannel, duotone); with a resize rule, -3 is a
   side of 0 or sides the rule cannot make powers of two. The 32-bit Pelmor.dll exports it as
   _PelmorConvertWithOptions@8 (stdcall) and PelmorConvertWithOptions; elsewhere it is
   PelmorConvertWithOptions. */
PELMOR_API ConvertResult PELMOR_CALL PelmorConvertWithOptions(const char* path, const PelmorOptions* options);

#ifdef __cplusplus
}
#endif

#endif
