// The one picture type between the stages of a conversion: what a decoder makes, what
// each stage takes and gives, and what the Raw writer stores as a level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmor {

// 8-bit texels in the texture's own order: B, G, R, A bytes, the bottom image row first,
// so that a level is written as it is held. A picture without alpha has 255 there.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> texels;  // width * height * 4 bytes

  // Facts of the source that later stages need.
  bool matted = false;  // colours are matted against white (Photoshop's merged transparency)

  uint8_t* Row(uint32_t y) { return texels.data() + size_t{y} * width * 4; }  // y = 0: bottom row
  const uint8_t* Row(uint32_t y) const { return texels.data() + size_t{y} * width * 4; }
};

// Byte offsets of the channels inside a texel.
inline constexpr size_t kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;

}  // namespace pelmor
