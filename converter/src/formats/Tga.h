// Truevision TGA: colour-mapped, true-colour and grey, raw and RLE, 8 to 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/TexelBudget.h"
#include "formats/DataEnd.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// Whether the 18-byte header is one this reader takes (TGA has no signature).
bool LooksLikeTga(const uint8_t* file, size_t size);

// The sides from the 18-byte header, when the first n bytes hold it.
bool TgaSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height);

// DecodePicture's codes; maxTexels as NewImage's.
// Where the header, the colour map or the pixels run past the end of the file (RLE pixels
// with no end to tell), or "".
DataEnd TgaDataEnd(const uint8_t* file, size_t size);

ConvertResult DecodeTga(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels = kMaxTexels);

}  // namespace pelmor
