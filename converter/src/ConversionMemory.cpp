#include "ConversionMemory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "PsdDecode.h"
#include "PsdHeader.h"
#include "RawTexture.h"
#include "platform/FileAccess.h"

namespace pelmor {
namespace {

using platform::BufferFootprint;

// zlib's state, the paths, the descriptor's stream and the like.
constexpr uint64_t kOverhead = 1 << 20;
// Each working block starts this far into it (ConvertImage).
constexpr uint64_t kBlockLead = 4096 + kRawHeaderSize;

uint64_t ChainMemory(uint32_t width, uint32_t height) {
  const TextureMemory m = PlanTextureMemory(width, height);
  return BufferFootprint(kBlockLead + m.stripBytes) + BufferFootprint(kBlockLead + m.tailBytes) + kOverhead;
}

uint64_t BigEndian(const uint8_t* p, unsigned bytes) {
  uint64_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// The document's first bytes, read at once, and anything beyond them when the sections
// before the image data are long. Read with the C library, which the library has anyway.
class HeadReader {
 public:
  explicit HeadReader(const char* path) : file_(std::fopen(path, "rb")) {
    if (file_) got_ = std::fread(head_, 1, sizeof head_, file_);
  }
  ~HeadReader() {
    if (file_) std::fclose(file_);
  }
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  bool Opened() const { return file_ != nullptr; }
  uint64_t Size() {
    if (got_ < sizeof head_) return got_;
    if (!Seek(0, SEEK_END)) return 0;
#if defined(_WIN32)
    const int64_t end = _ftelli64(file_);
#else
    const int64_t end = ftello(file_);
#endif
    return end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  // bytes bytes at offset into out; false when the file ends first.
  bool Read(uint64_t offset, uint8_t* out, size_t bytes) {
    if (offset <= got_ && bytes <= got_ - offset) {
      std::memcpy(out, head_ + offset, bytes);
      return true;
    }
    if (offset > INT64_MAX || !Seek(static_cast<int64_t>(offset), SEEK_SET)) return false;
    return std::fread(out, 1, bytes, file_) == bytes;
  }

 private:
  bool Seek(int64_t offset, int origin) {
#if defined(_WIN32)
    return _fseeki64(file_, offset, origin) == 0;
#else
    return fseeko(file_, static_cast<off_t>(offset), origin) == 0;
#endif
  }

  std::FILE* file_;
  uint8_t head_[4096];
  size_t got_ = 0;
};

// The compression of the merged image, after the three sections that precede it; false
// when the file ends first.
bool ReadCompression(HeadReader& in, const PsdHeader& header, Compression& compression) {
  uint64_t at = kPsdHeaderSize;
  for (const unsigned width : {4u, 4u, header.version == 2 ? 8u : 4u}) {
    uint8_t length[8];
    if (!in.Read(at, length, width)) return false;
    const uint64_t skip = BigEndian(length, width);
    if (skip > UINT64_MAX - width - at) return false;  // past any file
    at += width + skip;
  }
  uint8_t word[2];
  if (!in.Read(at, word, 2)) return false;
  compression = static_cast<Compression>(word[1]);
  return word[1] <= 3;
}

}  // namespace

uint64_t EstimateDecodedConversionMemory(uint64_t fileSize, uint32_t width, uint32_t height) {
  return BufferFootprint(fileSize) + BufferFootprint(uint64_t{width} * height * 4) + ChainMemory(width, height);
}

uint64_t EstimateConversionMemory(const char* path) {
  HeadReader in(path);
  if (!in.Opened()) return 0;
  const uint64_t fileSize = in.Size();
  if (fileSize == 0) return 0;
  const uint64_t input = BufferFootprint(fileSize);
  uint8_t head[kPsdHeaderSize];
  if (!in.Read(0, head, kPsdHeaderSize)) return input;
  if (std::memcmp(head, "8BPS", 4) == 0) {
    const PsdHeader header = ReadPsdHeader(head);
    ImageData image;
    if (CheckPsdHeader(header) != PELMOR_OK || !ReadCompression(in, header, image.compression)) return input;
    return input + BufferFootprint(DecodeScratchSize(image, header)) + ChainMemory(header.width, header.height);
  }
  return input;
}

}  // namespace pelmor
