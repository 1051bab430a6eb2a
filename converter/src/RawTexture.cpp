#include "RawTexture.h"

#include <bit>
#include <cstring>

namespace pelmor {
namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Each byte of a pixel is averaged with its own kind only: the four bytes of a pixel are
// summed in 16-bit lanes of one word, the two pixels of a row in the two halves of another.
void ReduceRows(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t dw) {
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
  for (size_t x = 0; x < dw; ++x) {
    uint64_t qa, qb;
    std::memcpy(&qa, a + 8 * x, 8);
    std::memcpy(&qb, b + 8 * x, 8);
    const uint64_t even = (qa & kLanes) + (qb & kLanes);
    const uint64_t odd = ((qa >> 8) & kLanes) + ((qb >> 8) & kLanes);
    const uint32_t e = static_cast<uint32_t>(even) + static_cast<uint32_t>(even >> 32);
    const uint32_t o = static_cast<uint32_t>(odd) + static_cast<uint32_t>(odd >> 32);
    const uint32_t p = ((e >> 2) & 0x00FF00FFu) | (((o >> 2) & 0x00FF00FFu) << 8);
    std::memcpy(out + 4 * x, &p, 4);
  }
}

void ReduceLevel(uint8_t* dst, const uint8_t* src, size_t sw, size_t sh) {
  for (size_t d = 0; d < sh / 2; ++d)
    ReduceRows(dst + d * (sw / 2) * 4, src + 2 * d * sw * 4, src + (2 * d + 1) * sw * 4, sw / 2);
}

}  // namespace

void EncodeRawHeader(const RawHeader& h, uint8_t out[kRawHeaderSize]) {
  Put32(out, h.magic);
  Put32(out + 4, h.format);
  Put16(out + 8, h.reserved);
  Put16(out + 10, h.levelCount);
  Put16(out + 12, h.width);
  Put16(out + 14, h.height);
}

uint16_t MipLevelCount(uint32_t width, uint32_t height) {
  uint16_t n = 0;
  for (; width >= 1 && height >= 1; width >>= 1, height >>= 1) ++n;
  return n;
}

TexturePaths MakeTexturePaths(const char* documentPath) {
  TexturePaths p;
  const std::string path(documentPath);
  const size_t separator = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  const bool dotInName = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  p.base = dotInName ? path.substr(0, dot) : path;
  p.folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  p.raw = p.base + ".raw";
  p.gas = p.base + ".gas";
  return p;
}

std::string TemporaryTexturePath(const std::string& folder, uint32_t processId, unsigned attempt) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = folder + "~pelmor-";
  for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(processId >> shift) & 0xF];
  return name + "-" + std::to_string(attempt) + ".tmp";
}

void BuildLevelZeroRow(uint8_t* dst, const uint8_t* const planeRows[4], uint32_t channels, size_t width) {
  static_assert(std::endian::native == std::endian::little, "pixels are assembled as little-endian words");
  constexpr unsigned kR = 8 * ChannelByteOffset[0], kG = 8 * ChannelByteOffset[1];
  constexpr unsigned kB = 8 * ChannelByteOffset[2], kA = 8 * ChannelByteOffset[3];
  const uint8_t* r = planeRows[0];
  const uint8_t* g = planeRows[1];
  const uint8_t* b = planeRows[2];
  if (channels >= 4) {
    const uint8_t* a = planeRows[3];
    for (size_t x = 0; x < width; ++x) {
      const uint32_t p = uint32_t{r[x]} << kR | uint32_t{g[x]} << kG | uint32_t{b[x]} << kB | uint32_t{a[x]} << kA;
      std::memcpy(dst + 4 * x, &p, 4);
    }
  } else {
    for (size_t x = 0; x < width; ++x) {
      const uint32_t p = uint32_t{r[x]} << kR | uint32_t{g[x]} << kG | uint32_t{b[x]} << kB | 0xFFu << kA;
      std::memcpy(dst + 4 * x, &p, 4);
    }
  }
}

void ReducePairAfterRow(uint8_t* level1, const uint8_t* level0, size_t width, size_t height, size_t y) {
  if (y % 2 == 0 || width < 2) return;
  // Image rows y - 1 and y are buffer rows r + 1 and r, both complete now.
  const size_t r = height - 1 - y;
  ReduceRows(level1 + (r / 2) * (width / 2) * 4, level0 + r * width * 4, level0 + (r + 1) * width * 4, width / 2);
}

void BuildFirstLevels(uint8_t* level0, uint8_t* level1, const uint8_t* planes, uint32_t channels,
                      uint32_t width, uint32_t height) {
  const size_t w = width;
  const size_t plane = w * height;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* rows[4] = {};
    for (uint32_t c = 0; c < channels && c < 4; ++c) rows[c] = planes + c * plane + y * w;
    BuildLevelZeroRow(level0 + (height - 1 - y) * w * 4, rows, channels, w);
    ReducePairAfterRow(level1, level0, w, height, y);
  }
}

void BuildMipLevel(uint8_t* dst, const uint8_t* src, uint32_t channels, uint32_t sw, uint32_t sh, bool reduce) {
  if (reduce) {
    ReduceLevel(dst, src, sw, sh);
    return;
  }
  const size_t width = sw;
  const size_t plane = width * sh;
  for (size_t y = 0; y < sh; ++y) {
    const uint8_t* rows[4] = {};
    for (uint32_t c = 0; c < channels && c < 4; ++c) rows[c] = src + c * plane + y * width;
    BuildLevelZeroRow(dst + (sh - 1 - y) * width * 4, rows, channels, width);
  }
}

platform::SystemError WriteRawTexture(platform::OutputFile& file, uint8_t* level0, uint8_t* level1,
                                      uint32_t width, uint32_t height) {
  RawHeader header;
  header.levelCount = MipLevelCount(width, height);
  header.width = static_cast<uint16_t>(width);
  header.height = static_cast<uint16_t>(height);
  EncodeRawHeader(header, level0 - kRawHeaderSize);
  if (const auto e = file.Write(level0 - kRawHeaderSize, kRawHeaderSize + size_t{width} * height * 4);
      e != platform::kOk)
    return e;

  // From level 1 on, each level is built from the one before, the two buffers taking turns.
  uint8_t* level = level1;
  uint8_t* next = level0;
  for (size_t w = width / 2, h = height / 2; w >= 1 && h >= 1; w /= 2, h /= 2) {
    if (const auto e = file.Write(level, w * h * 4); e != platform::kOk) return e;
    if (w < 2 || h < 2) break;
    BuildMipLevel(next, level, 4, static_cast<uint32_t>(w), static_cast<uint32_t>(h), true);
    uint8_t* built = next;
    next = level;
    level = built;
  }
  return platform::kOk;
}

}  // namespace pelmor
