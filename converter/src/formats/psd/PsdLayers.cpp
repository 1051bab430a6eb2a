#include "formats/psd/PsdLayers.h"

#include <cstring>

#include "formats/ByteReader.h"

namespace pelmor {
namespace {

bool IsMergedTransparencyKey(const uint8_t* key) {
  return std::memcmp(key, "Mtrn", 4) == 0 || std::memcmp(key, "Mt16", 4) == 0 || std::memcmp(key, "Mt32", 4) == 0;
}

// Keys whose length is 8 bytes in a version 2 document.
bool HasLongLength(const uint8_t* key) {
  static constexpr const char* kLong[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                          "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
  for (const char* k : kLong)
    if (std::memcmp(key, k, 4) == 0) return true;
  return false;
}

bool ReadLength(ByteReader& in, bool wide, uint64_t& length) {
  if (wide) return in.U64(length);
  uint32_t v = 0;
  if (!in.U32(v)) return false;
  length = v;
  return true;
}

}  // namespace

PsdLayerFacts ReadLayerFacts(const uint8_t* file, size_t fileSize, const PsdHeader& h) {
  PsdLayerFacts facts;
  const bool large = h.version == 2;
  ByteReader in(file, fileSize);
  uint32_t length = 0;
  if (!in.Skip(kPsdHeaderSize)) return facts;
  if (!in.U32(length) || !in.Skip(length)) return facts;  // colour mode data
  if (!in.U32(length) || !in.Skip(length)) return facts;  // image resources
  uint64_t sectionLength = 0;
  if (!ReadLength(in, large, sectionLength)) return facts;
  const uint8_t* section = in.Take(sectionLength);
  if (!section) return facts;

  ByteReader s(section, static_cast<size_t>(sectionLength));
  uint64_t layerInfoLength = 0;
  if (!ReadLength(s, large, layerInfoLength)) return facts;
  const uint8_t* layerInfo = s.Take(layerInfoLength);
  if (!layerInfo) return facts;
  if (layerInfoLength >= 2) facts.layerCount = static_cast<int16_t>(layerInfo[0] << 8 | layerInfo[1]);

  // The global layer mask, then tagged blocks (each padded to four bytes) to the end.
  if (s.U32(length) && s.Skip(length)) {
    while (s.Remaining() >= 12) {
      const uint8_t* tag = s.Take(8);
      if (std::memcmp(tag, "8BIM", 4) != 0 && std::memcmp(tag, "8B64", 4) != 0) break;
      uint64_t blockLength = 0;
      if (!ReadLength(s, large && HasLongLength(tag + 4), blockLength)) break;
      if (IsMergedTransparencyKey(tag + 4)) facts.mergedTransparencyBlock = true;
      const uint64_t padded = (blockLength + 3) / 4 * 4;
      if (!s.Skip(padded > s.Remaining() ? blockLength : padded)) break;
    }
  }
  facts.matted = h.channels >= 4 && (facts.layerCount < 0 || facts.mergedTransparencyBlock);
  return facts;
}

}  // namespace pelmor
