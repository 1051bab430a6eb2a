// Level 0 of an 8-bit RGB or RGBA document, made from the image data's channel rows:
// each row decoded from the file, turned and interleaved into B, G, R, A.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/psd/PsdImageData.h"
#include "raw/StreamedWrite.h"

namespace pelmor {

// The byte of a pixel that document channel i fills: red, green, blue, alpha -> 2, 1, 0, 3.
inline constexpr uint8_t ChannelByteOffset[4] = {2, 1, 0, 3};

// One row of level 0 (width at most kMaxSide): planeRows[i] is document channel i's row;
// without a fourth channel alpha is 255.
void BuildLevelZeroRow(uint8_t* dst, const uint8_t* const planeRows[4], uint32_t channels, size_t width);

// Level 0 a few rows at a time in the texture's order (the bottom image row first), the
// whole image never held. Channels past the fourth (spot colours, more alpha) are not read.
class ImageDataRows final : public LevelZeroSource {
 public:
  // After DecodeImageData; scratch is DecodeScratchSize bytes.
  ImageDataRows(const ImageData& image, uint8_t* scratch);
  void Next(uint8_t* dst, size_t rows) override;
  bool OffersAnyRows() override;
  void MakeRows(uint8_t* dst, size_t first, size_t rows, uint8_t* scratch) const override;
  size_t AnyRowsScratchBytes() const override;

  // MakeRows, finishRow (when given) applied to each row's texels while it is in the cache.
  void MakeRows(uint8_t* dst, size_t first, size_t rows, uint8_t* scratch, RowStage finishRow) const;

  const ImageData& Data() const { return rows_.Data(); }

 private:
  ChannelRows rows_;
  size_t width_;
  size_t height_;
  uint32_t channels_;
  uint8_t* scratch_;
  size_t done_ = 0;  // texture rows made so far
};

// Level 0 whole into dst (width x height x 4 bytes), in bands of rows on every core, each
// band decoding its own rows from the file.
void DecodeLevelZero(const ImageDataRows& rows, uint8_t* dst, RowStage finishRow = nullptr);

}  // namespace pelmor
