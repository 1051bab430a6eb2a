#include "RawTexture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "formats/psd/PsdHeader.h"
#include "pelmor/pelmor.h"
#include "threads/StripMakers.h"
#include "threads/WriteBehind.h"

namespace pelmor {
namespace {

// A chain that does not match its header is never written.
using platform::kInvalidData;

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

// The alpha of a row of a document without an alpha channel; no accepted side is longer.
constexpr std::array<uint8_t, kMaxSide> kOpaqueRow = [] {
  std::array<uint8_t, kMaxSide> row{};
  for (uint8_t& v : row) v = 255;
  return row;
}();

}  // namespace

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

std::string TemporaryTexturePath(const std::string& folder, uint32_t processId, uint32_t threadId,
                                 unsigned attempt) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = folder + "~pelmor";
  for (const uint32_t id : {processId, threadId}) {
    name += '-';
    for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(id >> shift) & 0xF];
  }
  return name + "-" + std::to_string(attempt) + ".tmp";
}

void BuildLevelZeroRow(uint8_t* dst, const uint8_t* const planeRows[4], uint32_t channels, size_t width) {
  // Byte by byte into its place, alpha from a row of 255 when the document has none: the
  // compiler turns this one loop into wide interleaving unpacks, faster than putting each
  // pixel together as a word.
  const uint8_t* r = planeRows[0];
  const uint8_t* g = planeRows[1];
  const uint8_t* b = planeRows[2];
  const uint8_t* a = channels >= 4 ? planeRows[3] : kOpaqueRow.data();
  for (size_t x = 0; x < width; ++x) {
    dst[4 * x + ChannelByteOffset[0]] = r[x];
    dst[4 * x + ChannelByteOffset[1]] = g[x];
    dst[4 * x + ChannelByteOffset[2]] = b[x];
    dst[4 * x + ChannelByteOffset[3]] = a[x];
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

TextureMemory PlanTextureMemory(uint32_t width, uint32_t height) {
  // A strip of about this many bytes stays in the cache while it is reduced and written.
  constexpr uint64_t kStripBytes = 256 * 1024;
  constexpr uint64_t kHeldStrips = 8;
  TextureMemory m;
  const uint64_t rowBytes = uint64_t{width} * 4;
  // A power of two of rows up to the height (so an even number, and each strip makes
  // whole rows of level 1), one row only for a one-row image.
  m.stripRows = height >= 2 ? 2 : 1;
  while (m.stripRows * 2 <= height && m.stripRows * 2 * rowBytes <= kStripBytes) m.stripRows *= 2;
  m.stripBytes = m.stripRows * rowBytes;
  // Enough for the writing thread to stay busy while the next ones are made.
  const uint64_t stripCount = height / m.stripRows;
  m.strips = static_cast<size_t>(std::min<uint64_t>(kHeldStrips, stripCount));
  for (uint64_t w = width / 2, h = height / 2; w >= 1 && h >= 1; w /= 2, h /= 2) m.tailBytes += w * h * 4;
  return m;
}

RawTextureWriter::RawTextureWriter(platform::OutputFile& file, uint32_t width, uint32_t height) : file_(file) {
  header_.levelCount = MipLevelCount(width, height);
  header_.width = static_cast<uint16_t>(width);
  header_.height = static_cast<uint16_t>(height);
  for (uint64_t w = width, h = height; w >= 1 && h >= 1; w /= 2, h /= 2) left_ += w * h * 4;
}

platform::SystemError RawTextureWriter::WriteFirst(uint8_t* bytes, size_t size) {
  if (headerWritten_ || size > left_) return kInvalidData;
  EncodeRawHeader(header_, bytes - kRawHeaderSize);
  headerWritten_ = true;
  left_ -= size;
  return file_.Write(bytes - kRawHeaderSize, kRawHeaderSize + size);
}

platform::SystemError RawTextureWriter::Write(const uint8_t* bytes, size_t size) {
  if (size > left_) return kInvalidData;
  if (!headerWritten_) {
    uint8_t header[kRawHeaderSize];
    EncodeRawHeader(header_, header);
    headerWritten_ = true;
    if (const auto e = file_.Write(header, kRawHeaderSize); e != platform::kOk) return e;
  }
  left_ -= size;
  return file_.Write(bytes, size);
}

platform::SystemError RawTextureWriter::Finish() const {
  return headerWritten_ && left_ == 0 ? platform::kOk : kInvalidData;
}

platform::SystemError WriteRawTexture(platform::OutputFile& file, LevelZeroSource& source, uint8_t* strips,
                                      uint8_t* tail, uint32_t width, uint32_t height) {
  RawTextureWriter writer(file, width, height);
  const TextureMemory memory = PlanTextureMemory(width, height);
  // A thread is worth starting for a texture of some size only.
  constexpr uint64_t kThreadedBytes = 1 << 20;
  WriteBehind behind(writer, memory.strips > 1 && memory.stripBytes * (height / memory.stripRows) >= kThreadedBytes);

  // Where each level below level 0 lies in the tail, its width, and how many of its rows
  // are made.
  constexpr size_t kMaxLevels = 17;
  const size_t levels = writer.LevelCount();
  uint8_t* at[kMaxLevels] = {};
  size_t levelWidth[kMaxLevels] = {};
  size_t made[kMaxLevels] = {};
  uint8_t* p = tail;
  for (size_t n = 1; n < levels; ++n) {
    at[n] = p;
    levelWidth[n] = size_t{width} >> n;
    p += levelWidth[n] * (size_t{height} >> n) * 4;
  }

  const size_t w = width;
  const size_t rows = memory.stripRows;
  const size_t stripCount = height / rows;
  std::optional<StripMakers> makers;
  if (behind.Threaded()) {
    if (const unsigned threads = StripMakers::Worth(stripCount); threads && source.OffersAnyRows())
      makers.emplace(source, strips, memory.strips, memory.stripBytes, rows, stripCount, threads, [&](uint64_t count) {
        behind.WaitWritten(count);
        return !behind.Failed();
      });
    if (makers && !makers->Running()) makers.reset();
  }
  // Made here, a strip is ready at once: a few slots keep the writing busy, and the ring's
  // other slots stay untouched.
  const size_t ownSlots = std::min<size_t>(memory.strips, 4);
  for (size_t row = 0, n = 0; row < height; row += rows, ++n) {
    uint8_t* strip;
    if (makers) {
      strip = makers->Take(n);
      if (!strip || behind.Failed()) break;
    } else {
      // The strip held in this one's place must be written before it is made anew.
      if (n >= ownSlots) behind.WaitWritten(n - ownSlots + 1);
      if (behind.Failed()) break;
      strip = strips + (n % ownSlots) * memory.stripBytes;
      source.Next(strip, rows);
    }
    if (row == 0)
      behind.HandFirst(strip, rows * w * 4);
    else
      behind.Hand(strip, rows * w * 4);
    if (levels < 2) {
      if (makers) makers->Release(n);
      continue;
    }
    // Level 1 from this strip, then each level below as far as the rows made of the level
    // above it allow, while those rows are still in the cache.
    ReduceLevel(at[1] + made[1] * levelWidth[1] * 4, strip, w, rows);
    made[1] += rows / 2;
    for (size_t n = 2; n < levels; ++n) {
      const size_t ready = made[n - 1] / 2;
      if (ready == made[n]) break;
      ReduceLevel(at[n] + made[n] * levelWidth[n] * 4, at[n - 1] + 2 * made[n] * levelWidth[n - 1] * 4,
                  levelWidth[n - 1], 2 * (ready - made[n]));
      made[n] = ready;
    }
    if (makers) makers->Release(n);
  }
  for (size_t n = 1; n < levels; ++n) behind.Hand(at[n], levelWidth[n] * (size_t{height} >> n) * 4);
  if (const auto e = behind.Finish(); e != platform::kOk) return e;
  return writer.Finish();
}

}  // namespace pelmor
