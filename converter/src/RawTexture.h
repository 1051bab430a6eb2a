// The Dungeon Siege Raw texture: its header, the names beside the document, level 0
// from the planes and the 2 x 2 reduced chain below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Image.h"
#include "platform/FileAccess.h"
#include "raw/RawFormat.h"

namespace pelmor {

// The layout is raw::'s; these names serve the writer.
using RawHeader = raw::Header;
inline constexpr size_t kRawHeaderSize = raw::kHeaderSize;
inline void EncodeRawHeader(const RawHeader& header, uint8_t out[kRawHeaderSize]) { raw::EncodeHeader(header, out); }

// The byte of a pixel that document channel i fills: red, green, blue, alpha -> 2, 1, 0, 3.
inline constexpr uint8_t ChannelByteOffset[4] = {2, 1, 0, 3};

inline uint16_t MipLevelCount(uint32_t width, uint32_t height) { return raw::FullChainLength(width, height); }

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
std::string TemporaryTexturePath(const std::string& folder, uint32_t processId, uint32_t threadId,
                                 unsigned attempt);

// One row of level 0 (width at most kMaxSide): planeRows[i] is document channel i's row;
// without a fourth channel alpha is 255.
void BuildLevelZeroRow(uint8_t* dst, const uint8_t* const planeRows[4], uint32_t channels, size_t width);

// reduce false: level 0 of sw x sh pixels from channels planes of sw x sh bytes each,
// turned bottom-up. reduce true: the next level (sw/2 x sh/2) from the level in src, each
// byte the truncated mean of its 2 x 2 block.
void BuildMipLevel(uint8_t* dst, const uint8_t* src, uint32_t channels, uint32_t sw, uint32_t sh, bool reduce);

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

// The working memory of WriteRawTexture. Level 0 is never held whole: it is made a strip
// of rows at a time, each strip written as soon as it is made while the levels below are
// reduced from it in the cache; those levels (the tail) are held as they lie in the file.
struct TextureMemory {
  size_t stripRows = 0;
  uint64_t stripBytes = 0;  // one strip
  size_t strips = 1;        // how many are held: one is made while the others are written
  uint64_t tailBytes = 0;
  uint64_t StripBlockBytes() const { return stripBytes * strips; }
};
TextureMemory PlanTextureMemory(uint32_t width, uint32_t height);

// The one writer of a texture's file: the header, then the chain's bytes in file order,
// level 0 first. It counts what it is given, so a chain that would come out short or
// long is refused (13) rather than written.
class RawTextureWriter {
 public:
  RawTextureWriter(platform::OutputFile& file, uint32_t width, uint32_t height);
  uint16_t LevelCount() const { return header_.levelCount; }
  // The first bytes of the chain with the header in the same write: the kRawHeaderSize
  // bytes before bytes are room that the header fills.
  platform::SystemError WriteFirst(uint8_t* bytes, size_t size);
  // The next bytes of the chain (the header goes first if WriteFirst was not called).
  platform::SystemError Write(const uint8_t* bytes, size_t size);
  // 0 when every byte of the chain was written, else 13.
  platform::SystemError Finish() const;

 private:
  platform::OutputFile& file_;
  RawHeader header_;
  uint64_t left_ = 0;  // chain bytes still to come
  bool headerWritten_ = false;
};

// Writes the header and the whole chain: level 0 strip by strip, then each level below it
// with one write, the writing on a thread of its own while the next strips are made.
// strips and tail are sized by PlanTextureMemory (StripBlockBytes, tailBytes); the
// kRawHeaderSize bytes before strips are room for the header, which goes out with the
// first strip. Both should start kRawHeaderSize bytes into a page: they then lie in memory
// as their bytes lie in the file's pages, which the system copies fastest.
platform::SystemError WriteRawTexture(platform::OutputFile& file, LevelZeroSource& source, uint8_t* strips,
                                      uint8_t* tail, uint32_t width, uint32_t height);

}  // namespace pelmor
