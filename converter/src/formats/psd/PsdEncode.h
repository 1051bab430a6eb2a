// A level as a Photoshop document the converter takes back: 8-bit RGB, uncompressed,
// no layers, and the alpha as a fourth channel (an alpha channel of its own, not
// transparency matted into the colours) unless every texel is opaque.
#pragma once

#include <cstdint>
#include <vector>

#include "Image.h"

namespace pelmor::encode {

// Sides above 30000 do not fit a version 1 document; those are written as version 2.
std::vector<uint8_t> EncodePsd(const Image& image);

}  // namespace pelmor::encode
