// Truevision TGA: colour-mapped, true-colour and grey, raw and RLE, 8 to 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/TexelBudget.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// Whether the 18-byte header is one this reader takes (TGA has no signature).
bool LooksLikeTga(const uint8_t* file, size_t size);

// DecodePicture's codes; maxTexels as NewImage's.
ConvertResult DecodeTga(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels = kMaxTexels);

}  // namespace pelmor
