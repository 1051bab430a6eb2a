// The merged image's data: located and checked against the file, a ZIP stream inflated
// (its prediction undone), and the one row decoder every reader of the image goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/DataEnd.h"
#include "formats/psd/PackBits.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdSections.h"
#include "pelmor/pelmor.h"
#include "platform/FileAccess.h"

namespace pelmor {

enum class Compression : uint8_t { Raw = 0, PackBits = 1, Zip = 2, ZipPredicted = 3 };

// Where the merged image lies in the file: Rows() channel rows of rowBytes bytes, every
// row of the first channel top-down, then those of the next. Every span lies within the
// file.
struct ImageData {
  Compression compression = Compression::Raw;
  uint32_t width = 0, height = 0;
  uint16_t channels = 0, depth = 8;
  size_t rowBytes = 0;              // one channel row as stored
  const uint8_t* data = nullptr;    // raw rows, PackBits rows, or the ZIP stream
  size_t dataSize = 0;
  const uint8_t* counts = nullptr;  // PackBits: one big-endian byte count per row
  unsigned countBytes = 2;          // 2, or 4 in a version 2 (PSB) document
  // The file, when its bytes are read only as they are needed: every decoder asks it for
  // the spans of data it is about to read.
  const platform::MappedInput* input = nullptr;

  size_t Rows() const { return size_t{channels} * height; }
  uint32_t RowCount(size_t row) const;
  void Need(const uint8_t* at, size_t size) const {
    if (input) input->Need(at, size);
  }
};

// Checks that everything the image data needs is in the file: 0, or 13
// (ERROR_INVALID_DATA) for a short or lying file or an unknown compression. Reads the
// PackBits counts first when the input is deferred; the rows are left to the decoders.
// Where the document's image data should end, as its header and row counts say, for raw
// and PackBits data; 0 where that cannot be told (ZIP, or the counts themselves cut off).
uint64_t ImageDataEnd(const uint8_t* file, const PsdSections& sections, const PsdHeader& header);

// Where a PSD or PSB held whole runs past its end: its header, a section, or its image
// data (ZIP data that runs out before its stream ends, with no end to tell); or "".
DataEnd PsdDataEnd(const uint8_t* file, size_t size);

ConvertResult LocateImageData(const PsdSections& sections, const PsdHeader& header, ImageData& image);

// Bytes of scratch memory DecodeImageData and the rows of an 8-bit document need.
uint64_t DecodeScratchSize(Compression compression, const PsdHeader& header);

// What must happen before the first row: a ZIP stream is inflated into the rows in
// scratch (Rows() x rowBytes bytes) and its prediction undone, after which image describes
// those rows as raw data. 0, 13 for a ZIP stream that does not hold the image, or 8 when
// zlib gets no memory.
ConvertResult DecodeImageData(ImageData& image, uint8_t* scratch);

// Inflates a zlib stream that must hold exactly dstSize bytes, neither less nor more: 0,
// 13 otherwise, or 8 when zlib gets no memory.
ConvertResult InflateExactly(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize);

// Any channel row of the image data, in any order: raw rows (the file's, or inflated ones)
// are read in place, a PackBits row is decoded into a row of the caller's.
class ChannelRows {
 public:
  // After DecodeImageData. For PackBits, where each row begins is worked out once here.
  explicit ChannelRows(const ImageData& image);

  // Row y of channel c (rowBytes bytes); scratch is a row of the caller's.
  const uint8_t* Row(uint32_t c, size_t y, uint8_t* scratch) const {
    const size_t row = size_t{c} * image_.height + y;
    if (start_.empty()) return image_.data + row * image_.rowBytes;
    DecodePackBitsRow(scratch, start_[row], static_cast<size_t>(start_[row + 1] - start_[row]), image_.rowBytes);
    return scratch;
  }
  // Reads the file's bytes of rows first to last - 1 of channel c, when the input is
  // deferred; rows are read only once asked for.
  void Need(uint32_t c, size_t first, size_t last) const;

  const ImageData& Data() const { return image_; }

 private:
  const ImageData& image_;
  std::vector<const uint8_t*> start_;  // PackBits: where each row begins, then where the last ends
};

}  // namespace pelmor
