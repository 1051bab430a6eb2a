// The document's image data section: located and checked against the file, then decoded
// straight into level 0 of the texture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PsdHeader.h"

namespace pelmor {

enum class Compression : uint8_t { Raw = 0, PackBits = 1, Zip = 2, ZipPredicted = 3 };

// Where the merged image lies in the file. Every span lies within the file.
struct ImageData {
  Compression compression = Compression::Raw;
  const uint8_t* data = nullptr;  // raw planes, PackBits rows, or the ZIP stream
  size_t dataSize = 0;
  const uint8_t* counts = nullptr;  // PackBits: one big-endian byte count per row
  unsigned countBytes = 2;          // 2, or 4 in a version 2 (PSB) document
};

// Walks the sections after the header and checks that everything the image data needs is
// in the file: 0, or 13 (ERROR_INVALID_DATA) for a short or lying file or an unknown
// compression.
ConvertResult LocateImageData(const uint8_t* file, size_t fileSize, const PsdHeader& header, ImageData& image);

// Bytes DecodeImageData needs besides level 0: room for level 1 and its working memory.
uint64_t DecodeSpareSize(const ImageData& image, const PsdHeader& header);

// Decodes the image into level0 (width x height pixels B, G, R, A, bottom row first) and
// builds level 1 from it at the start of spare. 0, 13 for a ZIP stream that does not hold
// the image, or 8 when zlib gets no memory.
ConvertResult DecodeImageData(const ImageData& image, const PsdHeader& header, uint8_t* level0, uint8_t* spare);

// PackBits, one row of width bytes from srcLength bytes of src. Row bytes the data does
// not reach are set to 0; input left over when the row is full is ignored.
void DecodePackBitsRow(uint8_t* dst, const uint8_t* src, size_t srcLength, size_t width);

}  // namespace pelmor
