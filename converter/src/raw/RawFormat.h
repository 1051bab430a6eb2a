// The Dungeon Siege Raw texture's layout, the one place that knows it: the 16-byte
// header, the chain of levels and where each lies, and a bounded examination of a file's
// first bytes against its size before anything else of it is trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmor::raw {

inline constexpr uint32_t kMagic = 0x52617069;   // "ipaR" in the file
inline constexpr uint32_t kFormat = 0x38383838;  // "8888"
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kTexelBytes = 4;  // B, G, R, A

// Every field little-endian in the file.
struct Header {
  uint32_t magic = kMagic;
  uint32_t format = kFormat;
  uint16_t reserved = 0;
  uint16_t levelCount = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

void EncodeHeader(const Header& header, uint8_t out[kHeaderSize]);
Header DecodeHeader(const uint8_t in[kHeaderSize]);

// Levels of the full chain: halving both sides until the smaller one is 1.
uint16_t FullChainLength(uint32_t width, uint32_t height);

// Level n is (width >> n) x (height >> n) texels, rows bottom-up, right after level n - 1.
struct Level {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t offset = 0;  // from the start of the file
  uint64_t bytes = 0;
};

// The first count levels of a width x height texture, fewer when a side reaches 0 first.
std::vector<Level> LevelsOf(uint32_t width, uint32_t height, uint32_t count);

// The bytes of the full chain's levels from level first on.
uint64_t ChainBytes(uint32_t width, uint32_t height, uint32_t first = 0);

// The header and its levels, as far as the file's first bytes and its size show them.
struct Layout {
  uint64_t fileSize = 0;
  bool headerComplete = false;
  Header header;
  std::vector<Level> levels;          // as many as the header describes and fit the sides
  uint64_t expectedSize = 0;          // the header and every level it promises
  std::vector<std::string> problems;  // why the file is damaged; empty for a sound texture
  bool Sound() const { return problems.empty(); }
};

// head holds the file's first headBytes bytes (only the first kHeaderSize are read).
Layout ExamineLayout(const uint8_t* head, size_t headBytes, uint64_t fileSize);

// Where level lies among the size bytes of a whole texture; nullptr when not within them.
const uint8_t* LevelBytes(const uint8_t* file, size_t size, const Level& level);

}  // namespace pelmor::raw

namespace pelmor {

// What a texture may be, for every decoder and pipeline: larger sides do not fit the
// header's 16-bit fields, and the game takes powers of two only.
inline constexpr uint32_t kMaxSide = 32768;
bool IsPowerOfTwo(int32_t value);

inline uint16_t MipLevelCount(uint32_t width, uint32_t height) { return raw::FullChainLength(width, height); }

}  // namespace pelmor
