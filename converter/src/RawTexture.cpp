#include "RawTexture.h"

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

void ReduceLevel(uint8_t* dst, const uint8_t* src, size_t sw, size_t sh) {
  const size_t dw = sw / 2;
  const size_t dh = sh / 2;
  for (size_t d = 0; d < dh; ++d) {
    const uint8_t* a = src + 2 * d * sw * 4;
    const uint8_t* b = a + sw * 4;
    uint8_t* out = dst + d * dw * 4;
    for (size_t x = 0; x < dw; ++x)
      for (size_t c = 0; c < 4; ++c) {
        const unsigned sum = unsigned{a[8 * x + c]} + a[8 * x + 4 + c] + b[8 * x + c] + b[8 * x + 4 + c];
        out[4 * x + c] = static_cast<uint8_t>(sum >> 2);
      }
  }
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
  const uint8_t* r = planeRows[0];
  const uint8_t* g = planeRows[1];
  const uint8_t* b = planeRows[2];
  if (channels >= 4) {
    const uint8_t* a = planeRows[3];
    for (size_t x = 0; x < width; ++x) {
      dst[4 * x + ChannelByteOffset[0]] = r[x];
      dst[4 * x + ChannelByteOffset[1]] = g[x];
      dst[4 * x + ChannelByteOffset[2]] = b[x];
      dst[4 * x + ChannelByteOffset[3]] = a[x];
    }
  } else {
    for (size_t x = 0; x < width; ++x) {
      dst[4 * x + ChannelByteOffset[0]] = r[x];
      dst[4 * x + ChannelByteOffset[1]] = g[x];
      dst[4 * x + ChannelByteOffset[2]] = b[x];
      dst[4 * x + ChannelByteOffset[3]] = 255;
    }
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

platform::SystemError WriteRawTexture(platform::OutputFile& file, uint8_t* level0, uint8_t* spare,
                                      uint32_t width, uint32_t height) {
  RawHeader header;
  header.levelCount = MipLevelCount(width, height);
  header.width = static_cast<uint16_t>(width);
  header.height = static_cast<uint16_t>(height);
  uint8_t bytes[kRawHeaderSize];
  EncodeRawHeader(header, bytes);
  if (const auto e = file.Write(bytes, sizeof bytes); e != platform::kOk) return e;

  // Each level is built from the one before, the two buffers taking turns.
  uint8_t* level = level0;
  uint8_t* next = spare;
  for (size_t w = width, h = height; w >= 1 && h >= 1; w /= 2, h /= 2) {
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
