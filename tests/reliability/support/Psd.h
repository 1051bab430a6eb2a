// The small PSD documents the reliability tests need, and the size of the texture they
// make. Plain C++, for both builds.
#ifndef PELMOR_TESTS_RELIABILITY_PSD_H
#define PELMOR_TESTS_RELIABILITY_PSD_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PsdWriter.h"

namespace reliability {

using Bytes = std::vector<uint8_t>;

// An 8-bit RGB(A) document with raw image data whose bytes depend on seed.
inline Bytes RawPsd(uint32_t width, uint32_t height, uint16_t channels = 4, uint8_t seed = 0) {
  pelmor_test::Psd psd;
  psd.width = width;
  psd.height = height;
  psd.channels = channels;
  psd.planes = pelmor_test::CountedPlanes(width, height, channels,
                                          [seed](size_t i) { return static_cast<uint8_t>(seed + i * 7 + i / 251); });
  return pelmor_test::EncodePsd(psd);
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
  pelmor_test::Psd psd;
  psd.width = width;
  psd.height = height;
  psd.channels = channels;
  psd.compression = 1;
  psd.rows.reserve(size_t{channels} * height);
  for (uint16_t c = 0; c < channels; ++c) {
    const Bytes flat(width, static_cast<uint8_t>(0x40 + c * 0x30));
    psd.rows.insert(psd.rows.end(), height, pelmor_test::PackBitsRow(flat.data(), width));
  }
  return pelmor_test::EncodePsd(psd);
}

}  // namespace reliability

#endif
