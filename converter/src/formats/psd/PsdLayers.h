// What the layer and mask section of a document says about its merged image: how many
// layers it has, and whether Photoshop stored the merged colours matted against white.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/psd/PsdHeader.h"

namespace pelmor {

struct PsdLayerFacts {
  int32_t layerCount = 0;  // as stored: negative when the first alpha channel is the merged transparency
  bool mergedTransparencyBlock = false;  // an 'Mtrn', 'Mt16' or 'Mt32' block among the global information
  bool matted = false;                   // the composite's colours carry the white matte
};

// Reads what it can of the section and never past the end of the file; a section it
// cannot follow says nothing (no layers, no matte). Only a document with an alpha
// channel can be matted.
PsdLayerFacts ReadLayerFacts(const uint8_t* file, size_t fileSize, const PsdHeader& header);

}  // namespace pelmor
