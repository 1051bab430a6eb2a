#include "pipeline/WholeImage.h"

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "formats/Picture.h"
#include "formats/psd/PsdLayers.h"
#include "formats/psd/PsdLayerComposite.h"
#include "formats/psd/PsdLevelZero.h"
#include "formats/psd/PsdSections.h"
#include "pipeline/Output.h"
#include "raw/ChainWrite.h"
#include "raw/RawFormat.h"
#include "stages/Bleed.h"
#include "stages/MipChain.h"
#include "stages/Opaque.h"
#include "stages/Resize.h"
#include "stages/Unmatte.h"
#include "threads/Parallel.h"

namespace pelmor {
namespace {

// Fills image (its sides set), running rowStage, when given, on each row as it is made.
using DecodeStep = std::function<TextureWrite(Image& image, RowStage rowStage)>;

// A row stage over a picture held whole, on every core.
void RunRowStage(Image& image, RowStage stage) {
  ParallelFor(image.height, size_t{image.width} * 4, [&](size_t first, size_t last) {
    stage(image.Row(static_cast<uint32_t>(first)), (last - first) * image.width);
  });
}

// The decoding, then the stages in their order and the chain. Refuses (decoded = -3) a
// picture whose sides are not powers of two after the stages.
TextureWrite RunWholeImage(Image& image, const DecodeStep& decode, const ConversionOptions& options,
                           platform::OutputFile& out, ConversionReport& report) {
  // The first stage (taking alpha as 255, or else un-matting) runs on each row as the
  // decoder makes it, not in a pass of its own.
  const RowStage first = options.opaque                     ? OpaqueTexels
                         : options.unmatte && image.matted ? UnmatteTexels
                                                           : nullptr;
  TextureWrite w = decode(image, first);
  if (w.decoded != PELMOR_OK || w.read != platform::kOk) return w;
  if (first) image.matted = false;
  if (!options.opaque && AlphaIsZeroEverywhere(image))
    report.warnings.emplace_back(kInvisibleWarning);
  const uint32_t width = PowerOfTwoSide(image.width, options.resize);
  const uint32_t height = PowerOfTwoSide(image.height, options.resize);
  const bool resized = width != image.width || height != image.height;
  const auto fits = [&] {
    return IsPowerOfTwo(static_cast<int32_t>(image.width)) && IsPowerOfTwo(static_cast<int32_t>(image.height));
  };
  // When nothing but the chain follows it, bleed's rows are written as it finishes them.
  std::optional<ChainWrite> chain;
  if (!resized && fits()) chain.emplace(out, image);
  if (options.bleed) {
    if (chain)
      Bleed(image, [&](uint32_t rows) { chain->HandRows(rows); });
    else
      Bleed(image);
  }
  if (resized) image = ResizeImage(image, width, height, options.linear, options.alphaWeighted);
  // The game takes nothing else, whatever a stage made.
  if (!fits()) {
    w.decoded = PELMOR_NOT_POWER_OF_TWO;
    return w;
  }
  if (!chain) chain.emplace(out, image);
  const bool libraryChain = options.mipFilter == MipFilter::Box && !options.linear && !options.alphaWeighted &&
                            options.alphaCoverage == 0.0;
  if (libraryChain) {
    w.written = chain->FinishWithBoxChain();
  } else {
    w.written = chain->FinishWith(
        [&] { return MakeLowerLevels(image, options.mipFilter, options.linear, options.alphaCoverage,
                                                   options.alphaWeighted); });
  }
  return w;
}

}  // namespace

ConvertResult ConvertWholeImage(const char* path, const platform::MappedInput& input, const PsdHeader& header,
                                const ConversionOptions& options, ConversionReport& report) {
  // Everything that can refuse the document, and the memory of level 0, before any file
  // is touched.
  const PsdSections sections = FindSections(input.Data(), input.Size(), header, &input);
  PsdLevelZero level0;
  if (const ConvertResult r = level0.Open(sections, header, options.layers); r != PELMOR_OK) return r;
  // Sizes are worked out in 64 bits: a 32-bit process cannot even count the bytes of the
  // largest images.
  const uint64_t scratchBytes = level0.ScratchBytes();
  const uint64_t texelBytes = uint64_t{header.width} * header.height * 4;
  if (scratchBytes > PTRDIFF_MAX || texelBytes > PTRDIFF_MAX) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  std::vector<uint8_t> scratch;
  Image image;
  try {
    scratch.resize(static_cast<size_t>(scratchBytes));
    image.width = header.width;
    image.height = header.height;
    image.texels.resize(static_cast<size_t>(texelBytes));  // filled once by the decoder
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::length_error&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  // A composite's matte is known once it is made; un-matting leaves its opaque texels alone.
  image.matted = level0.Composited() || ReadLayerFacts(sections, header).matted;

  // The document's merged image: the same rows as the library's own conversion makes, on
  // every core.
  const DecodeStep decode = [&](Image& level, RowStage rowStage) {
    TextureWrite w;
    w.decoded = level0.Prepare(scratch.data());
    if (w.decoded != PELMOR_OK) return w;
    level0.DecodeWhole(level.texels.data(), rowStage);
    w.read = input.Shortfall();
    report.compositeMatted = level0.CompositeMatted() && !options.opaque && !options.unmatte;
    return w;
  };
  return WriteTexture(path, report,
                      [&](platform::OutputFile& out) { return RunWholeImage(image, decode, options, out, report); });
}

ConvertResult ConvertPicture(const char* path, const uint8_t* file, size_t size, const ConversionOptions& options,
                             ConversionReport& report) {
  Image image;
  PictureRequest request;
  request.layers = options.layers;
  request.unmatteLinear = options.unmatte && !options.opaque;
  if (const ConvertResult r = DecodePicture(file, size, image, request); r != PELMOR_OK) return r;
  if (options.resize == ResizeRule::None &&
      (!IsPowerOfTwo(static_cast<int32_t>(image.width)) || !IsPowerOfTwo(static_cast<int32_t>(image.height))))
    return PELMOR_NOT_POWER_OF_TWO;
  report.warnings = image.warnings;
  const PictureKind kind = DetectPictureKind(file, size);
  if (kind == PictureKind::Psd || kind == PictureKind::Psb) {
    const PsdHeader header = ReadPsdHeader(file);
    // A 32-bit document's matte, asked off, is off already: the decoder took it in linear light.
    const bool unmatted = request.unmatteLinear && header.Depth() == 32;
    // A composite has said already; a flattened image carries the file's own word.
    if (!ComposesLayers(FindSections(file, size, header), header, options.layers))
      image.matted = !unmatted && ReadLayerFacts(file, size, header).matted;
    else
      report.compositeMatted = image.matted && !options.opaque && !options.unmatte;
  }

  // Decoded already: a row stage is a pass over the held picture.
  const DecodeStep decoded = [](Image& held, RowStage rowStage) {
    if (rowStage) RunRowStage(held, rowStage);
    return TextureWrite{};
  };
  return WriteTexture(path, report,
                      [&](platform::OutputFile& out) { return RunWholeImage(image, decoded, options, out, report); });
}

}  // namespace pelmor
