// The document's image data section: located and checked against the file, then decoded
// row by row straight into level 0 of the texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/psd/PsdHeader.h"
#include "platform/FileAccess.h"
#include "raw/StreamedWrite.h"

namespace pelmor {

enum class Compression : uint8_t { Raw = 0, PackBits = 1, Zip = 2, ZipPredicted = 3 };

// Where the merged image lies in the file. Every span lies within the file.
struct ImageData {
  Compression compression = Compression::Raw;
  const uint8_t* data = nullptr;  // raw planes, PackBits rows, or the ZIP stream
  size_t dataSize = 0;
  const uint8_t* counts = nullptr;  // PackBits: one big-endian byte count per row
  unsigned countBytes = 2;          // 2, or 4 in a version 2 (PSB) document
  // The file, when its bytes are read only as they are needed: every decoder asks it for
  // the spans of data it is about to read.
  const platform::MappedInput* input = nullptr;

  void Need(const uint8_t* at, size_t size) const {
    if (input) input->Need(at, size);
  }
};

// Walks the sections after the header and checks that everything the image data needs is
// in the file: 0, or 13 (ERROR_INVALID_DATA) for a short or lying file or an unknown
// compression. With input, file is its Data() and what the walk reads is read first, the
// layer section included (its facts are read later); the image data is left to the
// decoders.
ConvertResult LocateImageData(const uint8_t* file, size_t fileSize, const PsdHeader& header, ImageData& image,
                              const platform::MappedInput* input = nullptr);

// Bytes of scratch memory DecodeImageData and ImageDataRows need.
uint64_t DecodeScratchSize(const ImageData& image, const PsdHeader& header);

// What must happen before the first row: a ZIP stream is inflated into the planes in
// scratch, after which image describes those planes as raw data. 0, 13 for a ZIP stream
// that does not hold the image, or 8 when zlib gets no memory.
ConvertResult DecodeImageData(ImageData& image, const PsdHeader& header, uint8_t* scratch);

// Level 0 straight from the image data, a few rows at a time in the texture's order (the
// bottom image row first): each row is decoded from the file, turned and interleaved into
// B, G, R, A, and the whole image is never held.
class ImageDataRows final : public LevelZeroSource {
 public:
  ImageDataRows(const ImageData& image, const PsdHeader& header, uint8_t* scratch);
  void Next(uint8_t* dst, size_t rows) override;
  bool OffersAnyRows() override;
  void MakeRows(uint8_t* dst, size_t first, size_t rows, uint8_t* scratch) const override;
  size_t AnyRowsScratchBytes() const override;

 private:
  const ImageData& image_;
  size_t width_;
  size_t height_;
  uint32_t channels_;
  uint8_t* scratch_;
  size_t done_ = 0;                 // texture rows made so far
  const uint8_t* cursor_[4] = {};  // PackBits: where each channel's rows not yet read end
  std::vector<const uint8_t*> rowStart_;  // for any rows: where each PackBits row begins
};

// Level 0 whole into dst (width x height x 4 bytes): the rows ImageDataRows makes, in
// bands of rows on every core, each band decoding its own rows from the file. Call after
// DecodeImageData. finishRow, when given, is applied to each row (its texels) while the
// row is still in the cache.
using RowStage = void (*)(uint8_t* texels, size_t count);
void DecodeLevelZero(const ImageData& image, const PsdHeader& header, uint8_t* dst, RowStage finishRow = nullptr);

// The byte of a pixel that document channel i fills: red, green, blue, alpha -> 2, 1, 0, 3.
inline constexpr uint8_t ChannelByteOffset[4] = {2, 1, 0, 3};

// One row of level 0 (width at most kMaxSide): planeRows[i] is document channel i's row;
// without a fourth channel alpha is 255.
void BuildLevelZeroRow(uint8_t* dst, const uint8_t* const planeRows[4], uint32_t channels, size_t width);

// Inflates a zlib stream that must hold exactly dstSize bytes, neither less nor more: 0,
// 13 otherwise, or 8 when zlib gets no memory.
ConvertResult InflateExactly(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize);

// PackBits, one row of width bytes from srcLength bytes of src. Row bytes the data does
// not reach are set to 0; input left over when the row is full is ignored.
void DecodePackBitsRow(uint8_t* dst, const uint8_t* src, size_t srcLength, size_t width);

}  // namespace pelmor
