#include "raw/StreamedWrite.h"

#include <algorithm>
#include <optional>

#include "raw/BoxReduce.h"
#include "raw/RawWriter.h"
#include "threads/StripMakers.h"
#include "threads/WriteBehind.h"

namespace pelmor {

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
    raw::BoxReduceRows(at[1] + made[1] * levelWidth[1] * 4, strip, w, rows);
    made[1] += rows / 2;
    for (size_t n = 2; n < levels; ++n) {
      const size_t ready = made[n - 1] / 2;
      if (ready == made[n]) break;
      raw::BoxReduceRows(at[n] + made[n] * levelWidth[n] * 4, at[n - 1] + 2 * made[n] * levelWidth[n - 1] * 4,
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
