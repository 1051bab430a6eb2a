#include "formats/psd/PsdLevelZero.h"

#include <cstring>

#include "formats/psd/PsdLayerComposite.h"

namespace pelmor {

ConvertResult PsdLevelZero::Open(const PsdSections& sections, const PsdHeader& header, bool layers) {
  header_ = header;
  if (ComposesLayers(sections, header, layers)) {
    Image image;
    if (const ConvertResult r = ComposeLayers(sections, header, image); r != PELMOR_OK) return r;
    composite_ = std::move(image);
    held_.emplace(*composite_);
    return PELMOR_OK;
  }
  return LocateImageData(sections, header, image_);
}

uint64_t PsdLevelZero::ScratchBytes() const {
  return composite_ ? 0 : DecodeScratchSize(image_.compression, header_);
}

ConvertResult PsdLevelZero::Prepare(uint8_t* scratch) {
  if (composite_) return PELMOR_OK;
  if (const ConvertResult r = DecodeImageData(image_, scratch); r != PELMOR_OK) return r;
  rows_.emplace(image_, scratch);
  return PELMOR_OK;
}

LevelZeroSource& PsdLevelZero::Rows() {
  if (held_) return *held_;
  return *rows_;
}

void PsdLevelZero::DecodeWhole(uint8_t* dst, RowStage finishRow) {
  if (!composite_) return DecodeLevelZero(*rows_, dst, finishRow);
  const size_t rowBytes = size_t{composite_->width} * 4;
  for (uint32_t y = 0; y < composite_->height; ++y) {
    uint8_t* row = dst + y * rowBytes;
    std::memcpy(row, composite_->Row(y), rowBytes);
    if (finishRow) finishRow(row, composite_->width);
  }
}

void PsdLevelZero::HeldRows::Next(uint8_t* dst, size_t rows) {
  MakeRows(dst, done_, rows, nullptr);
  done_ += rows;
}

void PsdLevelZero::HeldRows::MakeRows(uint8_t* dst, size_t first, size_t rows, uint8_t* /*scratch*/) const {
  std::memcpy(dst, image_.texels.data() + first * image_.width * 4, rows * image_.width * 4);
}

}  // namespace pelmor
