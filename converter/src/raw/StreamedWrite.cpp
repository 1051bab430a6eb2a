#include "raw/StreamedWrite.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "Image.h"
#include "raw/BoxReduce.h"
#include "raw/RawFormat.h"
#include "raw/RawWriter.h"
#include "threads/StripMakers.h"
#include "threads/WriteBehind.h"

namespace pelmor {

namespace {

// The levels below level 0, held as they lie in the file, each made from the rows of the
// level above it as they come.
class Tail {
 public:
  Tail(uint8_t* tail, uint32_t width, uint32_t height, uint16_t levelCount)
      : levels_(raw::LevelsOf(width, height, levelCount)) {
    for (size_t n = 1; n < levels_.size(); ++n) at_[n] = tail + (levels_[n].offset - levels_[1].offset);
  }

  // Level 1 from a strip of rows rows of level 0, then each level below as far as the rows
  // made of the level above it allow, while those rows are still in the cache.
  void Reduce(const uint8_t* strip, size_t rows) {
    if (levels_.size() < 2) {
      // No level below to read it for: the strip is looked at by itself.
      alone_ = alone_ || AnyAlphaAboveZero(strip, rows * levels_[0].width);
      return;
    }
    raw::BoxReduceRows(Next(1), strip, levels_[0].width, rows, seen_);
    made_[1] += rows / 2;
    for (size_t n = 2; n < levels_.size(); ++n) {
      const size_t ready = made_[n - 1] / 2;
      if (ready == made_[n]) break;
      const size_t above = levels_[n - 1].width;
      raw::BoxReduceRows(Next(n), at_[n - 1] + 2 * made_[n] * above * 4, above, 2 * (ready - made_[n]));
      made_[n] = ready;
    }
  }

  // Whether a texel of level 0 reduced so far has an alpha above 0.
  bool AnyAlpha() const {
    uint8_t bytes[8];
    std::memcpy(bytes, &seen_, 8);
    return alone_ || (bytes[kAlpha] | bytes[4 + kAlpha]) != 0;
  }

  // Every level below level 0, each with one write.
  void HandTo(WriteBehind& behind) const {
    for (size_t n = 1; n < levels_.size(); ++n) behind.Hand(at_[n], static_cast<size_t>(levels_[n].bytes));
  }

 private:
  static constexpr size_t kMaxLevels = 17;
  uint8_t* Next(size_t n) const { return at_[n] + made_[n] * levels_[n].width * 4; }

  std::vector<raw::Level> levels_;
  uint8_t* at_[kMaxLevels] = {};
  size_t made_[kMaxLevels] = {};  // rows of each level made so far
  uint64_t seen_ = 0;             // every 8 bytes of level 0 OR-ed together
  bool alone_ = false;            // an alpha above 0 in a level 0 with no level below
};

// Makers of level 0's strips beside the caller, when the writing has a thread of its own
// and the source's rows are worth making on several: none where they are not.
void StartMakers(std::optional<StripMakers>& makers, LevelZeroSource& source, WriteBehind& behind, uint8_t* strips,
                 const TextureMemory& memory, size_t stripCount) {
  const unsigned threads = StripMakers::Worth(stripCount);
  if (!threads || !source.OffersAnyRows()) return;
  makers.emplace([&source](uint8_t* dst, size_t first, size_t rows,
                           uint8_t* scratch) { source.MakeRows(dst, first, rows, scratch); },
                 source.AnyRowsScratchBytes(), strips, memory.strips, memory.stripBytes, memory.stripRows, stripCount,
                 threads, [&behind](uint64_t count) {
                   behind.WaitWritten(count);
                   return !behind.Failed();
                 });
  if (!makers->Running()) makers.reset();
}

}  // namespace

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
  m.tailBytes = raw::ChainBytes(width, height, 1);
  return m;
}

platform::SystemError WriteRawTexture(platform::OutputFile& file, LevelZeroSource& source, uint8_t* strips,
                                      uint8_t* tail, uint32_t width, uint32_t height, bool& anyAlpha) {
  anyAlpha = false;
  RawTextureWriter writer(file, width, height);
  const TextureMemory memory = PlanTextureMemory(width, height);
  // A thread is worth starting for a texture of some size only.
  constexpr uint64_t kThreadedBytes = 1 << 20;
  WriteBehind behind(writer, memory.strips > 1 && memory.stripBytes * (height / memory.stripRows) >= kThreadedBytes);
  Tail levels(tail, width, height, writer.LevelCount());

  const size_t rows = memory.stripRows;
  const size_t stripBytes = rows * width * 4;
  std::optional<StripMakers> makers;
  if (behind.Threaded()) StartMakers(makers, source, behind, strips, memory, height / rows);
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
      behind.HandFirst(strip, stripBytes);
    else
      behind.Hand(strip, stripBytes);
    levels.Reduce(strip, rows);
    if (makers) makers->Release(n);
  }
  levels.HandTo(behind);
  anyAlpha = levels.AnyAlpha();
  if (const auto e = behind.Finish(); e != platform::kOk) return e;
  return writer.Finish();
}

}  // namespace pelmor
