// Level 0 of a document the library converts (8-bit RGB or RGBA), as every pipeline takes
// it: found and checked before anything is allocated, then made a few rows at a time or
// whole on every core. Its rows come from the merged image data; a picture made another
// way (a composite of the layers) is another source behind this one class, so that the
// pipelines never learn where level 0 came from.
#pragma once

#include <cstdint>
#include <optional>

#include "Image.h"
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
  // image data claim, or the compression is unknown.
  ConvertResult Open(const PsdSections& sections, const PsdHeader& header);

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

 private:
  PsdHeader header_{};
  ImageData image_;
  std::optional<ImageDataRows> rows_;
};

}  // namespace pelmor
