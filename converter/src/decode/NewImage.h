// The picture a decoder fills: sides checked, memory had or refused with a result code.
#pragma once

#include <cstdint>

#include "Image.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// Makes image width x height texels (contents unspecified): 0; 13 for a side of 0 or
// above kMaxSide; 8 when the texels cannot be allocated.
ConvertResult NewImage(uint32_t width, uint32_t height, Image& image);

}  // namespace pelmor
