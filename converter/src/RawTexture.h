// The Dungeon Siege Raw texture: its header, the names beside the document, level 0
// from the planes and the 2 x 2 reduced chain below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileAccess.h"

namespace pelmor {

struct RawHeader {
  uint32_t magic = 0x52617069;   // "ipaR" in the file
  uint32_t format = 0x38383838;  // "8888"
  uint16_t reserved = 0;
  uint16_t levelCount = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};
inline constexpr size_t kRawHeaderSize = 16;

void EncodeRawHeader(const RawHeader& header, uint8_t out[kRawHeaderSize]);

// The byte of a pixel that document channel i fills: red, green, blue, alpha -> 2, 1, 0, 3.
inline constexpr uint8_t ChannelByteOffset[4] = {2, 1, 0, 3};

uint16_t MipLevelCount(uint32_t width, uint32_t height);

// The paths made from a document path. The stem ends at the last '.' of the file name;
// a '.' in a folder name never cuts it.
struct TexturePaths {
  std::string base;    // the document path without its extension
  std::string folder;  // the folder part of base, separator included ("" for none)
  std::string raw;
  std::string gas;
};
TexturePaths MakeTexturePaths(const char* documentPath);

// A new file's name in the texture's folder, to be moved over the texture when complete.
std::string TemporaryTexturePath(const std::string& folder, uint32_t processId, unsigned attempt);

// One row of level 0: planeRows[i] is document channel i's row; without a fourth
// channel alpha is 255.
void BuildLevelZeroRow(uint8_t* dst, const uint8_t* const planeRows[4], uint32_t channels, size_t width);

// Level 1 is built alongside level 0, each of its rows as soon as the two level-0 rows
// below it are done (while they are still in the cache): call after building image row y
// (counted from the top) of level 0.
void ReducePairAfterRow(uint8_t* level1, const uint8_t* level0, size_t width, size_t height, size_t y);

// Levels 0 and 1 from channels planes of width x height bytes.
void BuildFirstLevels(uint8_t* level0, uint8_t* level1, const uint8_t* planes, uint32_t channels,
                      uint32_t width, uint32_t height);

// reduce false: level 0 of sw x sh pixels from channels planes of sw x sh bytes each,
// turned bottom-up. reduce true: the next level (sw/2 x sh/2) from the level in src, each
// byte the truncated mean of its 2 x 2 block.
void BuildMipLevel(uint8_t* dst, const uint8_t* src, uint32_t channels, uint32_t sw, uint32_t sh, bool reduce);

// Writes the header and the whole chain, one write per level. level0 holds level 0 and
// level1 level 1 (width x height bytes of room); both are reused for the levels below.
// The kRawHeaderSize bytes before level0 are room for the header, which goes out with
// level 0: each buffer then lies in memory as its bytes lie in the file's pages, which the
// system copies fastest, so both should start kRawHeaderSize bytes into a page.
platform::SystemError WriteRawTexture(platform::OutputFile& file, uint8_t* level0, uint8_t* level1,
                                      uint32_t width, uint32_t height);

}  // namespace pelmor
