#include "pipeline/ConversionMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <vector>

#include "formats/Picture.h"
#include "formats/psd/LayerRows.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdImageData.h"
#include "formats/psd/PsdLayerComposite.h"
#include "formats/psd/PsdLayerMemory.h"
#include "formats/psd/PsdSections.h"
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

// The document's first bytes, read at once, and anything beyond them when the sections
// before the image data are long. Read with the C library, which the library has anyway.
class HeadReader final : public PsdSource {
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
  uint64_t Size() override {
    if (got_ < sizeof head_) return got_;
    if (!platform::SeekStream(file_, 0, SEEK_END)) return 0;
    const int64_t end = platform::TellStream(file_);
    return end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  // bytes bytes at offset into out; false when the file ends first.
  bool Read(uint64_t offset, uint8_t* out, size_t bytes) override {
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
bool ReadCompression(HeadReader& in, const PsdHeader& header, Compression& compression, PsdLayout& layout) {
  layout = WalkSections(in, header);
  if (layout.reached != PsdReach::ImageData) return false;
  const unsigned low = layout.compression & 0xFF;  // as the decoders read it
  compression = static_cast<Compression>(low);
  return low <= 3;
}

// Whether the conversion composites the layers: no real merged image (which the image
// resources tell), or asked of a document with layers.
bool CompositesWhenAsked(const char* path, const PsdHeader& header) {
  platform::MappedInput input;
  if (input.Open(path, true) != platform::kOk) return false;
  return ComposesLayers(FindSections(input.Data(), input.Size(), header, &input), header, true);
}
bool Composites(HeadReader& in, const char* path, const PsdHeader& header, const PsdLayout& layout, bool asked) {
  if (asked) return CompositesWhenAsked(path, header);
  PsdSections sections;
  std::vector<uint8_t> resources;
  if (layout.reached >= PsdReach::Resources && layout.resources.size > 0 && layout.resources.size <= (64u << 20)) {
    resources.resize(static_cast<size_t>(layout.resources.size));
    if (in.Read(layout.resources.offset, resources.data(), resources.size()))
      sections.resources = {resources.data(), resources.size()};
  }
  return ComposesLayers(sections, header, false);
}

// What compositing holds beside the input: the layer tree (from the records, read from the
// file as the conversion reads them) and the compositors' bands, streamed into the texture
// or composited whole.
uint64_t CompositeMemory(const char* path, const PsdHeader& header, bool streamed) {
  platform::MappedInput input;
  if (input.Open(path, true) != platform::kOk) return 0;
  const LayerTreeMemory tree = EstimateLayerTreeMemory(FindSections(input.Data(), input.Size(), header, &input), header);
  return tree.bytes + LayerRows::WorkingBytes(header.width, header.height, tree.groupDepth, tree.clipping, streamed) + kOverhead;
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
    Compression compression = Compression::Raw;
    PsdLayout layout;
    const ConvertResult checked = CheckPsdHeader(header);
    if (checked == PELMOR_OK && ReadCompression(in, header, compression, layout)) {
      const uint64_t chain = ChainMemory(header.width, header.height);
      if (Composites(in, path, header, layout, options.layers)) return input + chain + CompositeMemory(path, header, true);
      return input + BufferFootprint(DecodeScratchSize(compression, header)) + chain;
    }
    if (options.strict || checked != PELMOR_UNSUPPORTED_FORMAT) return input;
  }
  if (options.strict && !psd) return input;
  uint8_t picture[4096];  // a JPEG's sides may lie behind its first segments
  const size_t got = static_cast<size_t>(std::min<uint64_t>(fileSize, sizeof picture));
  uint32_t width = 0, height = 0;
  if (!in.Read(0, picture, got) || !PictureSides(picture, got, width, height) || width > kMaxSide ||
      height > kMaxSide)
    return input;
  uint64_t bytes = WholeImageMemory(fileSize, width, height, options);
  if (psd) {
    const PsdHeader header = ReadPsdHeader(head);
    const PsdLayout layout = WalkSections(in, header);
    if (layout.reached >= PsdReach::Layers && Composites(in, path, header, layout, options.layers))
      bytes += CompositeMemory(path, header, false);
  }
  return bytes;
}

}  // namespace pelmor
