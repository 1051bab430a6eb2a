// The limits of the bounded readers (TGA, BMP, the PSD modes): a budget of texels that a
// caller such as a fuzz target can lower, and how narrow values are widened to 8 bits.
#pragma once

#include <cstdint>

#include "Image.h"
#include "formats/NewImage.h"
#include "pelmor/pelmor.h"
#include "raw/RawFormat.h"

namespace pelmor {

inline constexpr uint64_t kMaxTexels = uint64_t{kMaxSide} * kMaxSide;

// NewImage, and 8 when a picture of sides NewImage takes has more than maxTexels texels.
inline ConvertResult NewImageWithin(uint32_t width, uint32_t height, uint64_t maxTexels, Image& out) {
  if (width && height && width <= kMaxSide && height <= kMaxSide && uint64_t{width} * height > maxTexels)
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  return NewImage(width, height, out);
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
