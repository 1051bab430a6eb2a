/*
 * Chooses in Open between the layers' composite and the merged image data; the later methods
 * branch on whether layers_ is set. Open must come first, and Prepare before rows are taken, as
 * only it fills rows_ for the merged image.
 */
#include "formats/psd/PsdLevelZero.h"

#include "formats/psd/PsdLayerComposite.h"

namespace pelmor {

ConvertResult PsdLevelZero::Open(const PsdSections& sections, const PsdHeader& header, bool layers) {
  header_ = header;
  if (ComposesLayers(sections, header, layers)) {
    psd::LayerTree tree;
    if (const ConvertResult r = ReadCompositeTree(sections, header, tree); r != PELMOR_OK) return r;
    layers_.emplace(std::move(tree), psd::CompositeColours::MattedAsSaved);
    return PELMOR_OK;
  }
  return LocateImageData(sections, header, image_);
}

uint64_t PsdLevelZero::ScratchBytes() const {
  // A composite needs no scratch memory, and Prepare then ignores its pointer.
  return layers_ ? 0 : DecodeScratchSize(image_.compression, header_);
}

ConvertResult PsdLevelZero::Prepare(uint8_t* scratch) {
  if (layers_) return PELMOR_OK;
  if (const ConvertResult r = DecodeImageData(image_, scratch); r != PELMOR_OK) return r;
  rows_.emplace(image_, scratch);
  return PELMOR_OK;
}

LevelZeroSource& PsdLevelZero::Rows() {
  if (layers_) return *layers_;
  return *rows_;
}

void PsdLevelZero::DecodeWhole(uint8_t* dst, RowStage finishRow) {
  if (layers_) return layers_->Whole(dst, finishRow);
  DecodeLevelZero(*rows_, dst, finishRow);
}

}  // namespace pelmor
