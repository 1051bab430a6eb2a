#include "pipeline/Streamed.h"

#include "formats/psd/PsdLevelZero.h"
#include "formats/psd/PsdSections.h"
#include "pipeline/Output.h"
#include "platform/BatchBuffers.h"
#include "raw/RawFormat.h"
#include "raw/StreamedWrite.h"

namespace pelmor {
namespace {

platform::Buffer<uint8_t> Allocate(uint64_t bytes) {
  if (bytes > PTRDIFF_MAX) return nullptr;
  return platform::Buffer<uint8_t>(platform::AllocateBuffer(static_cast<size_t>(bytes)));
}

// The working buffers start raw::kHeaderSize bytes into a page, where their bytes lie in
// the file's pages.
constexpr size_t kPage = 4096;
uint8_t* InPage(uint8_t* block) {
  const size_t misalignment = reinterpret_cast<uintptr_t>(block) % kPage;
  return block + (misalignment ? kPage - misalignment : 0) + raw::kHeaderSize;
}

}  // namespace

ConvertResult ConvertImage(const char* path, const platform::MappedInput& input, const PsdHeader& header,
                           bool layers, ConversionReport& report) {
  // Everything that can refuse the document runs before any file is touched.
  PsdLevelZero level0;
  if (const ConvertResult r = level0.Open(FindSections(input.Data(), input.Size(), header, &input), header, layers);
      r != PELMOR_OK)
    return r;

  const TextureMemory memory = PlanTextureMemory(header.width, header.height);
  auto scratch = Allocate(level0.ScratchBytes());
  auto stripBlock = Allocate(kPage + raw::kHeaderSize + memory.StripBlockBytes());
  auto tailBlock = Allocate(kPage + raw::kHeaderSize + memory.tailBytes);
  if (!scratch || !stripBlock || !tailBlock) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;

  // A texture that could not be replaced is reported before any decoding.
  return WriteTexture(path, report, [&](platform::OutputFile& out) {
    TextureWrite w;
    w.decoded = level0.Prepare(scratch.get());
    if (w.decoded != PELMOR_OK) return w;
    bool anyAlpha = true;
    w.written = WriteRawTexture(out, level0.Rows(), InPage(stripBlock.get()), InPage(tailBlock.get()), header.width,
                                header.height, anyAlpha);
    w.decoded = level0.Made();
    report.compositeMatted = level0.CompositeMatted();
    // Rows read while the texture was written: a file shortened meanwhile is refused.
    w.read = input.Shortfall();
    if (w.decoded == PELMOR_OK && w.written == platform::kOk && w.read == platform::kOk && !anyAlpha)
      report.warnings.emplace_back(kInvisibleWarning);
    return w;
  });
}

}  // namespace pelmor
