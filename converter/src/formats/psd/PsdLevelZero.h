// Level 0 of a document the library converts (8-bit RGB or RGBA), as every pipeline takes
// it: found and checked before anything is allocated, then made a few rows at a time or
// whole on every core. Its rows come from the merged image data; a picture made another
// way (a composite of the layers) is another source behind this one class, so that the
// pipelines never learn where level 0 came from.
#pragma once

#include <cstdint>
#include <optional>

#include "Image.h"
#include "formats/psd/LayerRows.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdImageData.h"
#include "formats/psd/PsdRows.h"
#include "formats/psd/PsdSections.h"
#include "pelmor/pelmor.h"
#include "raw/StreamedWrite.h"

namespace pelmor {

class PsdLevelZero {
 public:
  // 0, or 13 (ERROR_INVALID_DATA) when the file does not hold what the sections and the
  // image data claim, or the compression is unknown. The layers are composited here, when
  // the document has no real merged image or layers asks for them: 13 then also for a
  // layer section that lies or holds nothing to show, 8 when memory cannot be had.
  ConvertResult Open(const PsdSections& sections, const PsdHeader& header, bool layers = false);

  // Whether level 0 is the layers' composite, and (once its rows are made) whether its
  // colours were matted with white anywhere, as Photoshop saves a transparent document's
  // flattened image; the file's own word on the matte is about its flattened image.
  bool Composited() const { return layers_.has_value(); }
  bool CompositeMatted() const { return layers_ && layers_->Matted(); }

  // Bytes of scratch memory Prepare and the rows need.
  uint64_t ScratchBytes() const;
  // What must happen before the first row, in scratch: 0, 13 for image data that does
  // not hold the image, or 8 when its decoder gets no memory.
  ConvertResult Prepare(uint8_t* scratch);

  // After Prepare: the rows in the texture's order, for the streamed chain.
  LevelZeroSource& Rows();
  // After Prepare: level 0 whole into dst (width x height x 4 bytes), finishRow (when
  // given) applied to each row as it is made.
  void DecodeWhole(uint8_t* dst, RowStage finishRow);

  // After the rows: what making them came to: 0, or 8 when the composite's memory ran out
  // on the way.
  ConvertResult Made() const { return layers_ ? layers_->Result() : PELMOR_OK; }

 private:
  PsdHeader header_{};
  ImageData image_;
  std::optional<ImageDataRows> rows_;

  // The layers' composite, made as its rows are taken.
  std::optional<LayerRows> layers_;
};

}  // namespace pelmor
