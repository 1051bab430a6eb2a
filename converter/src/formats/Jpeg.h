// JPEG pictures, read with libjpeg-turbo: baseline and progressive, grey and YCbCr.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/DataEnd.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// The sides from the first frame header, when the first n bytes hold it (segments may
// come before it).
bool JpegSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height);

// The EXIF orientation (1 to 8; 1, upright, where none is found or the EXIF segment is
// damaged) that DecodeJpeg turns the picture by, as every viewer shows it; sides are then
// the upright picture's, here and in JpegSides.
uint16_t JpegOrientation(const uint8_t* file, size_t size);

// What DecodeJpeg refuses from the headers up to the first scan alone: -2 for CMYK and
// YCCK, 13 for damaged headers or a side above kMaxSide; 0 when they are sound.
ConvertResult CheckJpegHeader(const uint8_t* file, size_t size);

// Decodes the whole JPEG file held in memory into out (B, G, R, alpha 255, bottom row
// first). A file the decoder finds corrupt or short of data is refused, not shown.
// 0; -2 (PELMOR_UNSUPPORTED_FORMAT) for CMYK and YCCK; 13 (ERROR_INVALID_DATA) for a
// damaged or truncated file or a side above kMaxSide; 8 (ERROR_NOT_ENOUGH_MEMORY) when
// the picture cannot be held. out is untouched unless 0.
// Where a segment runs past the end of the file, or the image data where the file ends
// before its end marker; "" when the end marker is there.
DataEnd JpegDataEnd(const uint8_t* file, size_t size);

ConvertResult DecodeJpeg(const uint8_t* file, size_t size, Image& out);

}  // namespace pelmor
