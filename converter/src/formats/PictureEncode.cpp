/*
 * Turns an image held bottom row first as B, G, R, A into upright R, G, B, A bytes, and tests its
 * alpha.
 */
#include "formats/PictureEncode.h"

namespace pelmor::encode {

std::vector<uint8_t> UprightRgba(const Image& image) {
  std::vector<uint8_t> rgba(image.texels.size());
  const size_t rowBytes = size_t{image.width} * 4;
  for (uint32_t y = 0; y < image.height; ++y) {
    // Row 0 is the bottom one, so output row y reads row height - 1 - y.
    const uint8_t* src = image.Row(image.height - 1 - y);
    uint8_t* dst = rgba.data() + y * rowBytes;
    for (size_t x = 0; x < rowBytes; x += 4) {
      dst[x] = src[x + kRed];
      dst[x + 1] = src[x + kGreen];
      dst[x + 2] = src[x + kBlue];
      dst[x + 3] = src[x + kAlpha];
    }
  }
  return rgba;
}

bool IsOpaque(const Image& image) {
  for (size_t i = kAlpha; i < image.texels.size(); i += 4)
    if (image.texels[i] != 255) return false;
  return true;
}

}  // namespace pelmor::encode
