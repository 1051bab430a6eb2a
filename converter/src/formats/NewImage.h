// The picture a decoder fills: sides checked, memory had or refused with a result code.
#pragma once

#include <cstdint>
#include <utility>

#include "Image.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// Makes image width x height texels (contents unspecified): 0; 13 for a side of 0 or
// above kMaxSide; 8 when the texels cannot be allocated.
ConvertResult NewImage(uint32_t width, uint32_t height, Image& image);

// Runs decode into a picture of its own and hands that over only on success, so that a
// refused file leaves the caller's picture as it was.
template <typename Decode>
ConvertResult DecodeAside(Decode decode, Image& out) {
  Image image;
  const ConvertResult r = decode(image);
  if (r == PELMOR_OK) out = std::move(image);
  return r;
}

}  // namespace pelmor
