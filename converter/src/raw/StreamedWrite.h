// A texture written while its level 0 is made: level 0 is never held whole but made a
// strip of rows at a time, each strip written as soon as it is made while the levels below
// are reduced from it in the cache; those levels (the tail) are held as they lie in the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/FileAccess.h"

namespace pelmor {

// Level 0's rows in the texture's order, bottom image row first, a few at a time.
class LevelZeroSource {
 public:
  // Fills dst with the next rows rows of level 0 (width x 4 bytes each).
  virtual void Next(uint8_t* dst, size_t rows) = 0;

  // A source that can also make any rows, on several threads at once, and whose rows cost
  // about as much to make as to write, says so here (after what it needs for that is
  // ready). Next still works after it, for when no thread can be had.
  virtual bool OffersAnyRows() { return false; }
  // Fills dst with rows rows of level 0 from texture row first on; scratch is
  // AnyRowsScratchBytes() bytes of the caller's own.
  virtual void MakeRows(uint8_t* /*dst*/, size_t /*first*/, size_t /*rows*/, uint8_t* /*scratch*/) const {}
  virtual size_t AnyRowsScratchBytes() const { return 0; }

 protected:
  ~LevelZeroSource() = default;
};

// The working memory of WriteRawTexture.
struct TextureMemory {
  size_t stripRows = 0;
  uint64_t stripBytes = 0;  // one strip
  size_t strips = 1;        // how many are held: one is made while the others are written
  uint64_t tailBytes = 0;
  uint64_t StripBlockBytes() const { return stripBytes * strips; }
};
TextureMemory PlanTextureMemory(uint32_t width, uint32_t height);

// Writes the header and the whole chain: level 0 strip by strip, then each level below it
// with one write, the writing on a thread of its own while the next strips are made.
// strips and tail are sized by PlanTextureMemory (StripBlockBytes, tailBytes); the
// raw::kHeaderSize bytes before strips are room for the header, which goes out with the
// first strip. Both should start raw::kHeaderSize bytes into a page: they then lie in
// memory as their bytes lie in the file's pages, which the system copies fastest.
// anyAlpha: whether a texel of level 0 has an alpha above 0, told by the pass that reduces
// level 0 to level 1 (no pass of its own).
platform::SystemError WriteRawTexture(platform::OutputFile& file, LevelZeroSource& source, uint8_t* strips,
                                      uint8_t* tail, uint32_t width, uint32_t height, bool& anyAlpha);

}  // namespace pelmor
