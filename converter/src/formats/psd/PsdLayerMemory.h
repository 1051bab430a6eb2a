// What compositing a document's layers holds beside the file itself, known from its layer
// records before any pixel is decoded: for the memory a conversion is estimated to take.
#pragma once

#include <cstdint>

#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdSections.h"

namespace pelmor {

struct LayerTreeMemory {
  uint64_t bytes = 0;       // what the layer tree holds while the layers are composited
  uint32_t groupDepth = 0;  // the deepest nesting of groups
  bool clipping = false;    // any layer clipped to the one below it
};

// The tree's samples decoded whole (ZIP channels, masks under a density, vector masks'
// coverage), the places of PackBits rows, and the most one channel needs while it is
// decoded. A section the reader would refuse counts nothing.
LayerTreeMemory EstimateLayerTreeMemory(const PsdSections& sections, const PsdHeader& header);

}  // namespace pelmor
