#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "ConversionOptions.h"
#include "ConvertPicture.h"
#include "RawTexture.h"
#include "TextureDescriptor.h"
#include "TextureFile.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdImageData.h"
#include "pelmor/pelmor.h"
#include "platform/FileAccess.h"

namespace pelmor {
namespace {

using platform::SystemError;

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct BufferDeleter {
  void operator()(uint8_t* p) const { platform::FreeBuffer(p); }
};
using Buffer = std::unique_ptr<uint8_t[], BufferDeleter>;

Buffer Allocate(uint64_t bytes) {
  if (bytes > PTRDIFF_MAX) return nullptr;
  return Buffer(platform::AllocateBuffer(static_cast<size_t>(bytes)));
}

// The working buffers start kRawHeaderSize bytes into a page, where their bytes lie in
// the file's pages.
constexpr size_t kPage = 4096;
uint8_t* InPage(uint8_t* block) {
  const size_t misalignment = reinterpret_cast<uintptr_t>(block) % kPage;
  return block + (misalignment ? kPage - misalignment : 0) + kRawHeaderSize;
}

}  // namespace

bool IsPowerOfTwo(int32_t value) {
  if (value == 0) return false;
  while ((value & 1) == 0) value >>= 1;
  return value == 1;
}

PsdHeader ReadPsdHeader(const uint8_t* file) {
  PsdHeader h{};
  std::memcpy(h.signature, file, 4);
  h.version = BigEndian16(file + 4);
  std::memcpy(h.reserved, file + 6, 6);
  h.channels = BigEndian16(file + 12);
  h.height = BigEndian32(file + 14);
  h.width = BigEndian32(file + 18);
  std::memcpy(h.depth, file + 22, 2);
  std::memcpy(h.mode, file + 24, 2);
  return h;
}

ConvertResult CheckPsdHeader(const PsdHeader& h) {
  if (std::memcmp(h.signature, "8BPS", 4) != 0) return PELMOR_NOT_PSD;
  if (h.depth[0] != 0 || h.depth[1] != 8) return PELMOR_UNSUPPORTED_FORMAT;
  if (h.mode[0] != 0 || h.mode[1] != 3) return PELMOR_UNSUPPORTED_FORMAT;
  if (h.channels != 3 && h.channels != 4) return PELMOR_UNSUPPORTED_FORMAT;
  if (!IsPowerOfTwo(static_cast<int32_t>(h.width))) return PELMOR_NOT_POWER_OF_TWO;
  if (!IsPowerOfTwo(static_cast<int32_t>(h.height))) return PELMOR_NOT_POWER_OF_TWO;
  if (h.width > kMaxSide || h.height > kMaxSide) return PELMOR_ERROR_INVALID_DATA;
  return PELMOR_OK;
}

ConvertResult CheckResizableSides(const PsdHeader& h) {
  if (h.width == 0 || h.height == 0) return PELMOR_NOT_POWER_OF_TWO;
  if (h.width > kMaxSide || h.height > kMaxSide) return PELMOR_ERROR_INVALID_DATA;
  return PELMOR_OK;
}

ConvertResult ConvertImage(const char* path, const platform::MappedInput& input, const PsdHeader& header) {
  // Everything that can refuse the document runs before any file is touched.
  ImageData image;
  if (const ConvertResult r = LocateImageData(input.Data(), input.Size(), header, image, &input); r != PELMOR_OK)
    return r;

  const TextureMemory memory = PlanTextureMemory(header.width, header.height);
  auto scratch = Allocate(DecodeScratchSize(image, header));
  auto stripBlock = Allocate(kPage + kRawHeaderSize + memory.StripBlockBytes());
  auto tailBlock = Allocate(kPage + kRawHeaderSize + memory.tailBytes);
  if (!scratch || !stripBlock || !tailBlock) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;

  // A texture that could not be replaced is reported before any decoding.
  const TexturePaths paths = MakeTexturePaths(path);
  bool decoded = false;
  const ConvertResult result = WriteTextureFile(
      paths,
      [&](platform::OutputFile& out) {
        TextureWrite w;
        w.decoded = DecodeImageData(image, header, scratch.get());
        if (w.decoded != PELMOR_OK) return w;
        ImageDataRows rows(image, header, scratch.get());
        w.written = WriteRawTexture(out, rows, InPage(stripBlock.get()), InPage(tailBlock.get()), header.width,
                                    header.height);
        // Rows read while the texture was written: a file shortened meanwhile is refused.
        w.decoded = static_cast<ConvertResult>(input.Shortfall());
        return w;
      },
      decoded);
  scratch.reset();
  stripBlock.reset();
  tailBlock.reset();

  // A document refused while decoding leaves nothing behind; a failed write still gets
  // its descriptor, as a complete one would.
  if (decoded) WriteTextureDescriptor(paths.base);
  return result;
}

namespace {

ConvertResult ConvertMapped(const char* path, const ConversionOptions& options) {
  // A document's bytes are read as the conversion reaches them: its rows on the threads
  // that decode them, while the rows before are being written.
  platform::MappedInput input;
  if (const platform::SystemError e = input.Open(path, true); e != platform::kOk) return static_cast<ConvertResult>(e);
  const uint8_t* file = input.Data();
  const size_t size = input.Size();
  input.Need(file, std::min(size, kPsdHeaderSize));
  if (const platform::SystemError e = input.Shortfall(); e != platform::kOk) return static_cast<ConvertResult>(e);
  const bool psd = size >= 4 && std::memcmp(file, "8BPS", 4) == 0;
  // The picture decoders read the file whole.
  const auto picture = [&] {
    input.NeedAll();
    if (const platform::SystemError e = input.Shortfall(); e != platform::kOk) return static_cast<ConvertResult>(e);
    return ConvertPicture(path, file, size, options);
  };
  if (!options.strict && !psd) return picture();
  if (size >= 4 && !psd) return PELMOR_NOT_PSD;
  if (size < kPsdHeaderSize) return PELMOR_ERROR_INVALID_DATA;
  const PsdHeader header = ReadPsdHeader(file);
  ConvertResult checked = CheckPsdHeader(header);
  // The document modes beyond the library's are read whole by the picture decoders.
  if (!options.strict && checked == PELMOR_UNSUPPORTED_FORMAT) return picture();
  if (checked == PELMOR_NOT_POWER_OF_TWO && options.resize != ResizeRule::None) checked = CheckResizableSides(header);
  if (checked != PELMOR_OK) return checked;
  if (!options.UsesStages()) return ConvertImage(path, input, header);
  return ConvertWholeImage(path, input, header, options);
}

}  // namespace

ConvertResult ConvertDocument(const char* path, const ConversionOptions& options) {
  try {
    return ConvertMapped(path, options);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace pelmor

extern "C" PELMOR_API ConvertResult PELMOR_CALL ConvertPelmor(const char* path, uint32_t /*reserved*/) {
  return pelmor::ConvertDocument(path, pelmor::ConversionOptions{});
}
