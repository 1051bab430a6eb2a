// Small pictures for the stage suites.
#pragma once

#include <cstdint>
#include <functional>

#include "Image.h"

namespace pelmor::test {

struct Texel {
  uint8_t b, g, r, a;
};

// Calls at once for each texel, from row 0 up. Channels are placed through kBlue to kAlpha, so
// callers need not know the byte order.
inline Image MakeImage(uint32_t width, uint32_t height, const std::function<Texel(uint32_t x, uint32_t y)>& at) {
  Image image;
  image.width = width;
  image.height = height;
  // Widening width first makes the whole product size_t, so it cannot wrap at 32 bits.
  image.texels.assign(size_t{width} * height * 4, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const Texel t = at(x, y);
      uint8_t* p = image.Row(y) + size_t{x} * 4;
      p[kBlue] = t.b;
      p[kGreen] = t.g;
      p[kRed] = t.r;
      p[kAlpha] = t.a;
    }
  return image;
}

inline Image Constant(uint32_t width, uint32_t height, Texel t) {
  return MakeImage(width, height, [t](uint32_t, uint32_t) { return t; });
}

// The pointer goes into the image's own texels and must not outlive them.
inline const uint8_t* TexelAt(const Image& image, uint32_t x, uint32_t y) { return image.Row(y) + size_t{x} * 4; }

}  // namespace pelmor::test
