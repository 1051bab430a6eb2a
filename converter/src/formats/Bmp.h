// Windows and OS/2 bitmaps: 1/4/8-bit palettes, 16/24/32-bit with or without bit-field
// masks, bottom-up and top-down, RLE4 and RLE8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/TexelBudget.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// "BM": what follows is checked by DecodeBmp.
bool LooksLikeBmp(const uint8_t* file, size_t size);

// DecodePicture's codes; maxTexels as NewImage's.
ConvertResult DecodeBmp(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels = kMaxTexels);

}  // namespace pelmor
