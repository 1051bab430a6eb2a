/*
 * Turns the 16-byte header to and from a Header and works out where each level lies. LevelsOf is
 * the base of the rest: ChainBytes and ExamineLayout both take their sizes from its offsets, so
 * writer and reader agree on them. ExamineLayout gathers problems as text instead of failing, and
 * a layout with none is sound.
 */
#include "raw/RawFormat.h"

#include <cstdio>

namespace pelmor::raw {
namespace {

// Byte by byte, low byte first, so the file's order holds on any processor: 0x0120 is stored as 20
// 01.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The high half is widened before the shift; as a promoted int, 0x8000 << 16 would overflow.
uint32_t Get32(const uint8_t* p) { return uint32_t{Get16(p)} | uint32_t{Get16(p + 2)} << 16; }

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
  return text;
}

}  // namespace

void EncodeHeader(const Header& h, uint8_t out[kHeaderSize]) {
  Put32(out, h.magic);
  Put32(out + 4, h.format);
  Put16(out + 8, h.reserved);
  Put16(out + 10, h.levelCount);
  Put16(out + 12, h.width);
  Put16(out + 14, h.height);
}

Header DecodeHeader(const uint8_t in[kHeaderSize]) {
  Header h;
  h.magic = Get32(in);
  h.format = Get32(in + 4);
  h.reserved = Get16(in + 8);
  h.levelCount = Get16(in + 10);
  h.width = Get16(in + 12);
  h.height = Get16(in + 14);
  return h;
}

// 256 x 64 gives 7 levels, the last 4 x 1. A side of 0 gives none.
uint16_t FullChainLength(uint32_t width, uint32_t height) {
  uint16_t n = 0;
  for (; width >= 1 && height >= 1; width >>= 1, height >>= 1) ++n;
  return n;
}

std::vector<Level> LevelsOf(uint32_t width, uint32_t height, uint32_t count) {
  std::vector<Level> levels;
  uint64_t offset = kHeaderSize;
  // Shifting a 32-bit side by 32 or more is undefined, hence the bound of 32 whatever count says.
  for (uint32_t n = 0; n < count && n < 32; ++n) {
    const uint32_t w = width >> n, h = height >> n;
    if (w == 0 || h == 0) break;
    // Widened first, as 65535 x 65535 x 4 does not fit 32 bits. An 8 x 4 texture gets levels of
    // 128, 32 and 8 bytes at offsets 16, 144 and 176.
    const uint64_t bytes = uint64_t{w} * h * kTexelBytes;
    levels.push_back({w, h, offset, bytes});
    offset += bytes;
  }
  return levels;
}

uint64_t ChainBytes(uint32_t width, uint32_t height, uint32_t first) {
  const std::vector<Level> levels = LevelsOf(width, height, FullChainLength(width, height));
  // Also catches an empty chain, on which back() must not be called. For 8 x 4 from level 1 the
  // result is 176 + 8 - 144 = 40.
  if (first >= levels.size()) return 0;
  return levels.back().offset + levels.back().bytes - levels[first].offset;
}

Layout ExamineLayout(const uint8_t* head, size_t headBytes, uint64_t fileSize) {
  Layout info;
  info.fileSize = fileSize;
  if (headBytes < kHeaderSize || fileSize < kHeaderSize) {
    info.problems.push_back("the file is " + std::to_string(fileSize) + " bytes long, shorter than the 16-byte header");
    return info;
  }
  info.headerComplete = true;
  const Header& h = info.header = DecodeHeader(head);
  if (h.magic != kMagic) info.problems.push_back("not a Raw texture: magic is " + Hex(h.magic) + ", not \"ipaR\"");
  if (h.format != kFormat) info.problems.push_back("unknown pixel format " + Hex(h.format) + ", not \"8888\"");
  if (h.width == 0 || h.height == 0) info.problems.push_back("the header gives a side of 0 pixels");
  if (h.levelCount == 0) info.problems.push_back("the header gives no levels");
  // Without sides there are no levels to lay out; only the header is expected.
  if (h.width == 0 || h.height == 0) {
    info.expectedSize = kHeaderSize;
    return info;
  }

  // A wrong magic or format does not stop this, so a damaged texture still shows the levels its
  // header describes.
  info.levels = LevelsOf(h.width, h.height, h.levelCount);
  if (info.levels.size() < h.levelCount)
    info.problems.push_back("the header gives " + std::to_string(h.levelCount) + " levels, but a " +
                            std::to_string(h.width) + " x " + std::to_string(h.height) + " image has only " +
                            std::to_string(info.levels.size()));
  info.expectedSize = info.levels.empty() ? kHeaderSize : info.levels.back().offset + info.levels.back().bytes;
  // The size is judged only when the header raised no problem, as a promise from a faulty header
  // proves nothing about the file.
  if (info.problems.empty() && fileSize != info.expectedSize)
    info.problems.push_back("the file is " + std::to_string(fileSize) + " bytes long, the header promises " +
                            std::to_string(info.expectedSize) +
                            (fileSize < info.expectedSize ? " (truncated)" : " (extra bytes at the end)"));
  return info;
}

const uint8_t* LevelBytes(const uint8_t* file, size_t size, const Level& level) {
  // Subtracting after the first test cannot wrap, while offset + bytes could. With size 100,
  // offset 90 and 20 bytes, 20 > 10 gives nullptr.
  if (level.offset > size || level.bytes > size - level.offset) return nullptr;
  return file + level.offset;
}

}  // namespace pelmor::raw

namespace pelmor {

bool IsPowerOfTwo(int32_t value) {
  // Zero has no set bit to stop the loop below. Otherwise the trailing zero bits are shifted out:
  // 8 ends at 1, 12 at 3, and a negative value at an odd negative one.
  if (value == 0) return false;
  while ((value & 1) == 0) value >>= 1;
  return value == 1;
}

}  // namespace pelmor
