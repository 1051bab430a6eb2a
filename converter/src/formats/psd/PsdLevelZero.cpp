#include "formats/psd/PsdLevelZero.h"

namespace pelmor {

ConvertResult PsdLevelZero::Open(const PsdSections& sections, const PsdHeader& header) {
  header_ = header;
  return LocateImageData(sections, header, image_);
}

uint64_t PsdLevelZero::ScratchBytes() const { return DecodeScratchSize(image_.compression, header_); }

ConvertResult PsdLevelZero::Prepare(uint8_t* scratch) {
  if (const ConvertResult r = DecodeImageData(image_, scratch); r != PELMOR_OK) return r;
  rows_.emplace(image_, scratch);
  return PELMOR_OK;
}

LevelZeroSource& PsdLevelZero::Rows() { return *rows_; }

void PsdLevelZero::DecodeWhole(uint8_t* dst, RowStage finishRow) { DecodeLevelZero(*rows_, dst, finishRow); }

}  // namespace pelmor
