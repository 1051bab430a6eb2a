// The layer and mask information of a document: its parts (the layer records with their
// channels' image data, and the tagged blocks after the global mask), and what they say
// about the merged image: how many layers there are, and whether Photoshop stored the
// merged colours matted against white.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdSections.h"

namespace pelmor {

struct PsdLayerSection {
  ByteSpan layerInfo;     // the layer count, the layer records, then their channels' image data
  ByteSpan taggedBlocks;  // after the global layer mask, to the end of the section (empty without a mask)
};

// Whether a tagged block of this key has an 8-byte length in a version 2 document.
bool HasLongLength(const uint8_t* key);

// The parts of sections.layers; false when the layer info does not fit in the section.
bool ReadLayerSection(const PsdSections& sections, const PsdHeader& header, PsdLayerSection& out);

struct PsdLayerFacts {
  int32_t layerCount = 0;  // as stored: negative when the first alpha channel is the merged transparency
  bool mergedTransparencyBlock = false;  // an 'Mtrn', 'Mt16' or 'Mt32' block among the global information
  bool matted = false;                   // the composite's colours carry the white matte
};

// Reads what it can of the section; a section it cannot follow says nothing (no layers,
// no matte). Only a document with an alpha channel can be matted.
PsdLayerFacts ReadLayerFacts(const PsdSections& sections, const PsdHeader& header);

// The same for a whole document in memory (its sections found first).
PsdLayerFacts ReadLayerFacts(const uint8_t* file, size_t fileSize, const PsdHeader& header);

}  // namespace pelmor
