// Room for a decoded picture, had only once its header has been checked against the file.
#pragma once

#include <cstdint>
#include <new>

#include "Image.h"
#include "PsdHeader.h"
#include "pelmor/pelmor.h"

namespace pelmor {

inline constexpr uint64_t kMaxTexels = uint64_t{kMaxSide} * kMaxSide;

// Sizes out for width x height texels (all 0): 13 for a side of 0 or above kMaxSide, 8
// when there are more than maxTexels or the memory cannot be had.
inline ConvertResult NewImage(Image& out, uint32_t width, uint32_t height, uint64_t maxTexels) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return PELMOR_ERROR_INVALID_DATA;
  const uint64_t texels = uint64_t{width} * height;
  if (texels > maxTexels || texels * 4 > PTRDIFF_MAX) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  try {
    out.texels.assign(static_cast<size_t>(texels * 4), 0);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  out.width = width;
  out.height = height;
  out.matted = false;
  return PELMOR_OK;
}

// A value of `bits` bits (1 to 16) widened to 8: below 8 by repeating its bits from the
// top ((v << 3) | (v >> 2) for 5 bits), above 8 rounded to nearest.
inline uint8_t Widen(uint32_t v, unsigned bits) {
  if (bits == 8) return static_cast<uint8_t>(v);
  if (bits > 8) {
    const uint32_t max = (uint32_t{1} << bits) - 1;
    return static_cast<uint8_t>((uint64_t{v} * 255 + max / 2) / max);
  }
  uint32_t r = 0;
  unsigned filled = 0;
  while (filled < 8) {
    r = r << bits | v;
    filled += bits;
  }
  return static_cast<uint8_t>(r >> (filled - 8));
}

}  // namespace pelmor
