// Windows and OS/2 bitmaps: 1/4/8-bit palettes, 16/24/32-bit with or without bit-field
// masks, bottom-up and top-down, RLE4 and RLE8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/TexelBudget.h"
#include "formats/DataEnd.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// "BM": what follows is checked by DecodeBmp.
inline bool LooksLikeBmp(const uint8_t* file, size_t size) { return size >= 2 && file[0] == 'B' && file[1] == 'M'; }

// The sides from the file and info headers (a negative height is a top-down bitmap),
// when the first n bytes hold them.
bool BmpSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height);

// What DecodeBmp refuses from the headers alone (-2 a kind refused, 13 a damaged header or
// sides out of range); 0 when they are sound.
ConvertResult CheckBmpHeader(const uint8_t* file, size_t size);

// DecodePicture's codes; maxTexels as NewImage's.
// Where the header or the pixels run past the end of the file (RLE pixels only where the
// header gives their size), or "".
DataEnd BmpDataEnd(const uint8_t* file, size_t size);

ConvertResult DecodeBmp(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels = kMaxTexels);

}  // namespace pelmor
