// The layer records of a layer info block (the layer section's own, or an 'Lr16' / 'Lr32'
// block's) as the file holds them: each record's fields, its mask data, its tagged blocks,
// and where each of its channels' image data lies. Every length is checked against its
// block; nothing is decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/psd/LayerTree.h"
#include "formats/psd/PsdSections.h"
#include "pelmor/pelmor.h"

namespace pelmor {

struct PsdTaggedBlock {
  char key[5] = {};
  ByteSpan data;
};

struct PsdLayerMaskData {
  bool present = false;
  psd::Rect rect;
  uint8_t colour = 0;
  uint8_t flags = 0;  // 1 relative to the layer, 2 disabled, 8 rendered from other data, 16 parameters
  bool hasReal = false;
  psd::Rect realRect;
  uint8_t realColour = 0;
  uint8_t realFlags = 0;
  uint8_t userDensity = 255, vectorDensity = 255;
  double userFeather = 0, vectorFeather = 0;
};

struct PsdChannel {
  int16_t id = 0;  // 0, 1, 2 colour; -1 transparency; -2 user mask; -3 real user mask
  ByteSpan data;   // the compression word and the data
};

struct PsdLayerRecord {
  psd::Rect rect;
  std::vector<PsdChannel> channels;
  char blendKey[4] = {};
  uint8_t opacity = 255;
  uint8_t clipping = 0;
  uint8_t flags = 0;  // 2: hidden
  PsdLayerMaskData mask;
  bool blendIfUsed = false;  // a blending range other than the whole
  std::string name;          // the Pascal name, as bytes
  std::vector<PsdTaggedBlock> blocks;

  const PsdTaggedBlock* Find(const char* key) const;
};

// The records of a layer info block, bottom to top: 0, or 13 when a record, a length or a
// channel's data does not fit the block.
ConvertResult ReadLayerRecords(ByteSpan layerInfo, bool large, std::vector<PsdLayerRecord>& out);

// The tagged blocks of a span: records' blocks are not padded, the global ones are padded
// to four bytes. false when a block does not fit.
bool ReadTaggedBlocks(ByteSpan span, bool large, unsigned padding, std::vector<PsdTaggedBlock>& out);

}  // namespace pelmor
