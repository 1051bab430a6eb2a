#include "pipeline/ConversionMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/Picture.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdImageData.h"
#include "platform/FileAccess.h"
#include "platform/Memory.h"
#include "raw/RawFormat.h"
#include "raw/StreamedWrite.h"
#include "stages/Resize.h"

namespace pelmor {
namespace {

using platform::BufferFootprint;

// zlib's state, the paths, the descriptor's stream and the like.
constexpr uint64_t kOverhead = 1 << 20;
// Each working block starts this far into it (ConvertImage).
constexpr uint64_t kBlockLead = 4096 + raw::kHeaderSize;

uint64_t ChainMemory(uint32_t width, uint32_t height) {
  const TextureMemory m = PlanTextureMemory(width, height);
  return BufferFootprint(kBlockLead + m.StripBlockBytes()) + BufferFootprint(kBlockLead + m.tailBytes) + kOverhead;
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
    if (!platform::SeekStream(file_, 0, SEEK_END)) return 0;
    const int64_t end = platform::TellStream(file_);
    return end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  // bytes bytes at offset into out; false when the file ends first.
  bool Read(uint64_t offset, uint8_t* out, size_t bytes) {
    if (offset <= got_ && bytes <= got_ - offset) {
      std::memcpy(out, head_ + offset, bytes);
      return true;
    }
    if (offset > INT64_MAX || !platform::SeekStream(file_, static_cast<int64_t>(offset), SEEK_SET)) return false;
    return std::fread(out, 1, bytes, file_) == bytes;
  }

 private:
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

uint32_t Get16le(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t Get32le(const uint8_t* p) { return Get16le(p) | Get16le(p + 2) << 16; }

// The sides of a picture from its first bytes; false when they are not among them.
bool PictureSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height) {
  switch (DetectPictureKind(head, n)) {
    case PictureKind::Psd:
    case PictureKind::Psb:
      if (n < kPsdHeaderSize) return false;
      width = ReadPsdHeader(head).width;
      height = ReadPsdHeader(head).height;
      return true;
    case PictureKind::Png:
      if (n < 24) return false;
      width = static_cast<uint32_t>(BigEndian(head + 16, 4));
      height = static_cast<uint32_t>(BigEndian(head + 20, 4));
      return true;
    case PictureKind::Bmp: {
      if (n < 26) return false;
      const bool core = Get32le(head + 14) == 12;  // the old header has 16-bit sides
      width = core ? Get16le(head + 18) : Get32le(head + 18);
      const uint32_t h = core ? Get16le(head + 20) : Get32le(head + 22);
      height = core || h < 0x80000000u ? h : 0u - h;  // negative: rows top-down
      return true;
    }
    case PictureKind::Tga:
      if (n < 18) return false;
      width = Get16le(head + 12);
      height = Get16le(head + 14);
      return true;
    case PictureKind::Jpeg:
      for (size_t i = 2; i + 9 <= n;) {
        if (head[i] != 0xFF) return false;
        const uint8_t marker = head[i + 1];
        if (marker == 0xFF) {
          ++i;
          continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
          height = static_cast<uint32_t>(BigEndian(head + i + 5, 2));
          width = static_cast<uint32_t>(BigEndian(head + i + 7, 2));
          return true;
        }
        i += 2 + static_cast<size_t>(BigEndian(head + i + 2, 2));
      }
      return false;
    case PictureKind::Unknown:
      break;
  }
  return false;
}

// A picture decoded whole: the input, the decoder's planes, the picture, the resized
// picture, its levels, and the float planes the filters and the resampler work in.
uint64_t WholeImageMemory(uint64_t fileSize, uint32_t width, uint32_t height, const ConversionOptions& o) {
  const uint64_t picture = uint64_t{width} * height * 4;
  const uint64_t texture =
      o.resize == ResizeRule::None
          ? picture
          : uint64_t{PowerOfTwoSide(width, o.resize)} * PowerOfTwoSide(height, o.resize) * 4;
  uint64_t bytes = BufferFootprint(fileSize) + 2 * BufferFootprint(picture) + BufferFootprint(texture) +
                   BufferFootprint(texture / 3) + kOverhead;
  if (o.mipFilter != MipFilter::Box || o.linear || o.resize != ResizeRule::None) bytes += 8 * texture;
  return bytes;
}

}  // namespace

uint64_t EstimateDecodedConversionMemory(uint64_t fileSize, uint32_t width, uint32_t height) {
  return BufferFootprint(fileSize) + BufferFootprint(uint64_t{width} * height * 4) + ChainMemory(width, height);
}

uint64_t EstimateConversionMemory(const char* path, const ConversionOptions& options) {
  HeadReader in(path);
  if (!in.Opened()) return 0;
  const uint64_t fileSize = in.Size();
  if (fileSize == 0) return 0;
  const uint64_t input = BufferFootprint(fileSize);
  uint8_t head[kPsdHeaderSize];
  if (!in.Read(0, head, kPsdHeaderSize)) return input;
  const bool psd = std::memcmp(head, "8BPS", 4) == 0;
  if (psd && !options.UsesStages()) {
    const PsdHeader header = ReadPsdHeader(head);
    ImageData image;
    const ConvertResult checked = CheckPsdHeader(header);
    if (checked == PELMOR_OK && ReadCompression(in, header, image.compression))
      return input + BufferFootprint(DecodeScratchSize(image, header)) + ChainMemory(header.width, header.height);
    if (options.strict || checked != PELMOR_UNSUPPORTED_FORMAT) return input;
  }
  if (options.strict && !psd) return input;
  uint8_t picture[4096];  // a JPEG's sides may lie behind its first segments
  const size_t got = static_cast<size_t>(std::min<uint64_t>(fileSize, sizeof picture));
  uint32_t width = 0, height = 0;
  if (!in.Read(0, picture, got) || !PictureSides(picture, got, width, height) || width > kMaxSide ||
      height > kMaxSide)
    return input;
  return WholeImageMemory(fileSize, width, height, options);
}

}  // namespace pelmor
