/*
 * Both functions treat a picture as packed four-byte texels, and the test rules out emptiness
 * before scanning alpha.
 */
#include "stages/Opaque.h"

namespace pelmor {

void OpaqueTexels(uint8_t* texels, size_t count) {
  for (size_t i = 0; i < count; ++i) texels[i * 4 + kAlpha] = 255;
}

bool AlphaIsZeroEverywhere(const Image& image) {
  return !image.texels.empty() && !AnyAlphaAboveZero(image.texels.data(), image.texels.size() / 4);
}

}  // namespace pelmor
