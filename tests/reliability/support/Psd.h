// A writer for the small PSD documents the reliability tests need, and the size of the
// texture they make. Plain C++, for both builds.
#ifndef PELMOR_TESTS_RELIABILITY_PSD_H
#define PELMOR_TESTS_RELIABILITY_PSD_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reliability {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

// An 8-bit RGB(A) document with raw image data whose bytes depend on seed.
inline Bytes RawPsd(uint32_t width, uint32_t height, uint16_t channels = 4, uint8_t seed = 0) {
  Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  Put16(b, channels);
  Put32(b, height);
  Put32(b, width);
  Put16(b, 8);
  Put16(b, 3);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put16(b, 0);
  const size_t n = size_t{channels} * width * height;
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(seed + i * 7 + i / 251));
  return b;
}

// Size of the texture for a width x height image: header and every mip level.
inline uint64_t TextureSize(uint64_t width, uint64_t height) {
  uint64_t size = 16;
  for (; width >= 1 && height >= 1; width /= 2, height /= 2) size += 4 * width * height;
  return size;
}

// An image of one colour per channel, PackBits-compressed: a document of a few bytes per
// row that claims width x height pixels.
inline Bytes FlatPackBitsPsd(uint32_t width, uint32_t height, uint16_t channels = 4) {
  Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
  Put16(b, channels);
  Put32(b, height);
  Put32(b, width);
  Put16(b, 8);
  Put16(b, 3);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put16(b, 1);
  const uint32_t runs = (width + 127) / 128;
  const size_t rows = size_t{channels} * height;
  b.reserve(b.size() + rows * (2 + 2 * runs));
  for (size_t r = 0; r < rows; ++r) Put16(b, 2 * runs);
  for (size_t r = 0; r < rows; ++r) {
    for (uint32_t left = width; left > 0;) {
      const uint32_t n = left < 128 ? left : 128;
      if (n == 1) {
        b.push_back(0);
      } else {
        b.push_back(static_cast<uint8_t>(257 - n));
      }
      b.push_back(static_cast<uint8_t>(0x40 + (r / height) * 0x30));
      left -= n;
    }
  }
  return b;
}

}  // namespace reliability

#endif
