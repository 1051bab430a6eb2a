#include "pipeline/Streamed.h"

#include <memory>

#include "formats/psd/PsdImageData.h"
#include "pipeline/Output.h"
#include "pipeline/TextureDescriptor.h"
#include "pipeline/TexturePaths.h"
#include "platform/BatchBuffers.h"
#include "raw/RawFormat.h"
#include "raw/StreamedWrite.h"

namespace pelmor {
namespace {

struct BufferDeleter {
  void operator()(uint8_t* p) const { platform::FreeBuffer(p); }
};
using Buffer = std::unique_ptr<uint8_t[], BufferDeleter>;

Buffer Allocate(uint64_t bytes) {
  if (bytes > PTRDIFF_MAX) return nullptr;
  return Buffer(platform::AllocateBuffer(static_cast<size_t>(bytes)));
}

// The working buffers start raw::kHeaderSize bytes into a page, where their bytes lie in
// the file's pages.
constexpr size_t kPage = 4096;
uint8_t* InPage(uint8_t* block) {
  const size_t misalignment = reinterpret_cast<uintptr_t>(block) % kPage;
  return block + (misalignment ? kPage - misalignment : 0) + raw::kHeaderSize;
}

}  // namespace

ConvertResult ConvertImage(const char* path, const platform::MappedInput& input, const PsdHeader& header) {
  // Everything that can refuse the document runs before any file is touched.
  ImageData image;
  if (const ConvertResult r = LocateImageData(input.Data(), input.Size(), header, image, &input); r != PELMOR_OK)
    return r;

  const TextureMemory memory = PlanTextureMemory(header.width, header.height);
  auto scratch = Allocate(DecodeScratchSize(image, header));
  auto stripBlock = Allocate(kPage + raw::kHeaderSize + memory.StripBlockBytes());
  auto tailBlock = Allocate(kPage + raw::kHeaderSize + memory.tailBytes);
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

}  // namespace pelmor
