// PNG pictures, read with libpng: every colour type and bit depth, tRNS and Adam7.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/DataEnd.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// The sides from the IHDR chunk, when the first n bytes hold it.
bool PngSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height);

// Decodes the whole PNG file held in memory into out (B, G, R, A, bottom row first).
// 16-bit channels are rounded to 8 bits, palettes and grey expanded, tRNS made alpha;
// gamma and colour chunks are ignored, since textures are used as stored.
// 0; 13 (ERROR_INVALID_DATA) for a damaged or truncated file or a side above kMaxSide;
// 8 (ERROR_NOT_ENOUGH_MEMORY) when the picture cannot be held. out is untouched unless 0.
// Where the chunks run past the end of the file, or "" when the end chunk is there.
DataEnd PngDataEnd(const uint8_t* file, size_t size);

ConvertResult DecodePng(const uint8_t* file, size_t size, Image& out);

}  // namespace pelmor
