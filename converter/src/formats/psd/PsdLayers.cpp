/*
 * Splits the layer and mask section into the layer info and the tagged blocks after the global
 * mask, as spans into the caller's bytes, which must therefore outlive them. ReadLayerFacts builds
 * on that split to get the layer count and to look for merged transparency.
 */
#include "formats/psd/PsdLayers.h"

#include <cstring>

#include "formats/ByteReader.h"

namespace pelmor {
namespace {

bool IsMergedTransparencyKey(const uint8_t* key) {
  return std::memcmp(key, "Mtrn", 4) == 0 || std::memcmp(key, "Mt16", 4) == 0 || std::memcmp(key, "Mt32", 4) == 0;
}

bool ReadLength(ByteReader& in, bool wide, uint64_t& length) {
  if (wide) return in.U64(length);
  uint32_t v = 0;
  if (!in.U32(v)) return false;
  length = v;
  return true;
}

// Whether the tagged blocks (each padded to four bytes) hold merged transparency.
bool HasMergedTransparencyBlock(ByteSpan blocks, bool large) {
  ByteReader s(blocks.data, blocks.size);
  // Twelve bytes are the smallest block header: signature, key and a 4-byte length.
  while (s.Remaining() >= 12) {
    const uint8_t* tag = s.Take(8);
    if (std::memcmp(tag, "8BIM", 4) != 0 && std::memcmp(tag, "8B64", 4) != 0) break;
    uint64_t blockLength = 0;
    if (!ReadLength(s, large && HasLongLength(tag + 4), blockLength)) break;
    if (IsMergedTransparencyKey(tag + 4)) return true;
    const uint64_t padded = (blockLength + 3) / 4 * 4;
    // A length of 5 is padded to 8. When the padding would run past the end, only the real length
    // is skipped, so a last block without padding does not stop the walk early.
    if (!s.Skip(padded > s.Remaining() ? blockLength : padded)) break;
  }
  return false;
}

}  // namespace

bool HasLongLength(const uint8_t* key) {
  static constexpr const char* kLong[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                          "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
  for (const char* k : kLong)
    if (std::memcmp(key, k, 4) == 0) return true;
  return false;
}

bool ReadLayerSection(const PsdSections& sections, const PsdHeader& h, PsdLayerSection& out) {
  out = {};
  if (!sections.Holds(PsdReach::Layers)) return false;
  ByteReader s(sections.layers.data, sections.layers.size);
  uint64_t layerInfoLength = 0;
  if (!ReadLength(s, h.Large(), layerInfoLength)) return false;
  const uint8_t* layerInfo = s.Take(layerInfoLength);
  if (!layerInfo) return false;
  out.layerInfo = {layerInfo, static_cast<size_t>(layerInfoLength)};
  uint32_t maskLength = 0;
  // A mask length that is missing or too long leaves taggedBlocks empty, yet the call succeeds
  // because the layer info is usable by itself.
  if (s.U32(maskLength) && s.Skip(maskLength)) out.taggedBlocks = {sections.layers.data + s.Position(), s.Remaining()};
  return true;
}

PsdLayerFacts ReadLayerFacts(const PsdSections& sections, const PsdHeader& h) {
  PsdLayerFacts facts;
  PsdLayerSection section;
  if (!ReadLayerSection(sections, h, section)) return facts;
  const ByteSpan info = section.layerInfo;
  // The cast to 16 bits keeps the sign: bytes FF FE give -2, that is two layers and merged
  // transparency in the first alpha channel.
  if (info.size >= 2) facts.layerCount = static_cast<int16_t>(info.data[0] << 8 | info.data[1]);
  facts.mergedTransparencyBlock = HasMergedTransparencyBlock(section.taggedBlocks, h.Large());
  facts.matted = h.channels >= 4 && (facts.layerCount < 0 || facts.mergedTransparencyBlock);
  return facts;
}

PsdLayerFacts ReadLayerFacts(const uint8_t* file, size_t fileSize, const PsdHeader& h) {
  return ReadLayerFacts(FindSections(file, fileSize, h), h);
}

}  // namespace pelmor
