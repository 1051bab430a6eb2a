#include "stages/Opaque.h"

namespace pelmor {

void OpaqueTexels(uint8_t* texels, size_t count) {
  for (size_t i = 0; i < count; ++i) texels[i * 4 + kAlpha] = 255;
}

bool AlphaIsZeroEverywhere(const Image& image) {
  if (image.texels.empty()) return false;
  for (size_t i = kAlpha; i < image.texels.size(); i += 4)
    if (image.texels[i] != 0) return false;
  return true;
}

}  // namespace pelmor
