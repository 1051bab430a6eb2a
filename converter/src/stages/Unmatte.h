// Takes Photoshop's white matte out of a merged image: its half-transparent colours were
// stored blended with white, which fringes every cut-out edge once the texture is filtered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"

namespace pelmor {

// One colour channel: for 0 < a < 255, clamp(((c + a - 255) * 255 + a / 2) / a, 0, 255)
// in integers (rounded half up); a of 0 or 255 leaves c as it is.
uint8_t UnmatteChannel(uint8_t c, uint8_t a);

// count texels (B, G, R, A bytes) of a matted picture, colour channels only.
void UnmatteTexels(uint8_t* texels, size_t count);

}  // namespace pelmor
