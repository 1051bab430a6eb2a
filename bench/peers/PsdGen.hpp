// Writes deterministic 8-bit RGB/RGBA documents with textured content (noise,
// gradients, flat areas) so that PackBits meets the runs and literals of real art.
#pragma once

#include <cstdint>
#include <string>

namespace pelmor_bench {

struct PsdShape {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t channels = 4;  // 3 or 4
  bool packbits = true;
  uint32_t seed = 1;
  // A cut-out as Photoshop stores one: soft-edged shapes on empty space (about half the
  // texels at alpha 0), colours matted against white, a negative layer count.
  bool cutout = false;
};

// Writes the document to path; returns false (errno set) when the file cannot be written.
bool WritePsd(const std::string& path, const PsdShape& shape);

// Bytes of the Raw texture for a width x height image: header plus the whole chain.
uint64_t RawTextureSize(uint32_t width, uint32_t height);

// Number of mip levels of the chain, the base level included.
uint32_t MipLevelCount(uint32_t width, uint32_t height);

}  // namespace pelmor_bench
