#include "ConversionMemory.h"

#include <cstring>
#include <fstream>

#include "PsdDecode.h"
#include "PsdHeader.h"
#include "RawTexture.h"
#include "platform/FileAccess.h"

namespace pelmor {
namespace {

using platform::BufferFootprint;

// zlib's state, the paths, the descriptor's stream and the like.
constexpr uint64_t kOverhead = 1 << 20;
// Each working block starts this far into it (ConvertImage).
constexpr uint64_t kBlockLead = 4096 + kRawHeaderSize;

uint64_t ChainMemory(uint32_t width, uint32_t height) {
  const TextureMemory m = PlanTextureMemory(width, height);
  return BufferFootprint(kBlockLead + m.stripBytes) + BufferFootprint(kBlockLead + m.tailBytes) + kOverhead;
}

uint64_t BigEndian(const uint8_t* p, unsigned bytes) {
  uint64_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// Skips a section that starts with its length (bytes wide, big-endian).
bool SkipSection(std::ifstream& in, std::streamsize bytes) {
  uint8_t length[8];
  if (!in.read(reinterpret_cast<char*>(length), bytes)) return false;
  return static_cast<bool>(in.seekg(static_cast<std::streamoff>(BigEndian(length, static_cast<unsigned>(bytes))), std::ios::cur));
}

// The compression of the merged image, after the three sections that precede it; false
// when the file ends first.
bool ReadCompression(std::ifstream& in, const PsdHeader& header, Compression& compression) {
  if (!in.seekg(static_cast<std::streamoff>(kPsdHeaderSize))) return false;
  if (!SkipSection(in, 4) || !SkipSection(in, 4) || !SkipSection(in, header.version == 2 ? 8 : 4)) return false;
  uint8_t word[2];
  if (!in.read(reinterpret_cast<char*>(word), 2)) return false;
  compression = static_cast<Compression>(word[1]);
  return word[1] <= 3;
}

}  // namespace

uint64_t EstimateDecodedConversionMemory(uint64_t fileSize, uint32_t width, uint32_t height) {
  return BufferFootprint(fileSize) + BufferFootprint(uint64_t{width} * height * 4) + ChainMemory(width, height);
}

uint64_t EstimateConversionMemory(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return 0;
  const std::streamoff end = in.tellg();
  if (end <= 0) return 0;
  const uint64_t fileSize = static_cast<uint64_t>(end);
  uint8_t head[kPsdHeaderSize];
  const uint64_t input = BufferFootprint(fileSize);
  if (fileSize < kPsdHeaderSize || !in.seekg(0) || !in.read(reinterpret_cast<char*>(head), kPsdHeaderSize))
    return input;
  if (std::memcmp(head, "8BPS", 4) == 0) {
    const PsdHeader header = ReadPsdHeader(head);
    ImageData image;
    if (CheckPsdHeader(header) != PELMOR_OK || !ReadCompression(in, header, image.compression)) return input;
    return input + BufferFootprint(DecodeScratchSize(image, header)) + ChainMemory(header.width, header.height);
  }
  return input;
}

}  // namespace pelmor
