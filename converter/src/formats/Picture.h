// Every picture the command reads, found from its content (never its name) and decoded
// into the one image type of the conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/DataEnd.h"
#include "pelmor/pelmor.h"

namespace pelmor {

enum class PictureKind { Unknown, Psd, Psb, Png, Jpeg, Tga, Bmp };

PictureKind DetectPictureKind(const uint8_t* file, size_t size);

// The sides of a picture from its first n bytes, as its header states them; false when
// they are not among those bytes.
bool PictureSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height);

// What the picture's header alone refuses, before anything is decoded: -1 no known kind,
// -2 a mode refused, 13 a header that is damaged; 0 when its decoder takes it on.
ConvertResult CheckPictureHeader(const uint8_t* file, size_t size);

// What a document's decoding is asked beyond its picture as saved.
struct PictureRequest {
  bool layers = false;  // the layers composited even where a flattened image exists
  // A 32-bit document's white matte, which lies in linear light, taken off before its
  // colours are encoded into codes, which would keep too little of the dark ones.
  bool unmatteLinear = false;
};

// Whether the file, of any kind read, is cut short by its own structure, and where.
DataEnd FindDataEnd(const uint8_t* file, size_t size);

// 0; -1 not a picture of a known kind; -2 a document mode that is refused (CMYK, Lab,
// multichannel, duotone); 13 a damaged file, one whose header claims more than it holds,
// or a side of 0 or above 32768, found before any allocation; 8 when the picture's memory
// cannot be had. Sides that are not powers of two are the caller's concern.
ConvertResult DecodePicture(const uint8_t* file, size_t size, Image& out, const PictureRequest& request = {});

}  // namespace pelmor
