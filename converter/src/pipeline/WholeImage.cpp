#include "pipeline/WholeImage.h"

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "formats/Picture.h"
#include "formats/psd/PsdImageData.h"
#include "formats/psd/PsdLayers.h"
#include "pipeline/TextureDescriptor.h"
#include "pipeline/TexturePaths.h"
#include "raw/ChainWrite.h"
#include "raw/RawFormat.h"
#include "stages/Bleed.h"
#include "stages/MipChain.h"
#include "stages/Resize.h"
#include "stages/Unmatte.h"

namespace pelmor {
namespace {

// Loads the picture: the document's merged image, the same rows as the library's
// own conversion makes, on every core. Un-matting, the first stage, is done on each row as
// it is made, not in a pass of its own.
ConvertResult LoadPicture(ImageData& data, const PsdHeader& header, uint8_t* scratch, bool unmatte, Image& image) {
  if (const ConvertResult r = DecodeImageData(data, header, scratch); r != PELMOR_OK) return r;
  const bool unmatteRows = unmatte && image.matted;
  DecodeLevelZero(data, header, image.texels.data(), unmatteRows ? UnmatteTexels : nullptr);
  if (unmatteRows) image.matted = false;
  return PELMOR_OK;
}

}  // namespace

ConvertResult ConvertWholeImage(const char* path, const platform::MappedInput& input, const PsdHeader& header,
                                const ConversionOptions& options) {
  // Everything that can refuse the document, and the memory of level 0, before any file
  // is touched.
  const uint8_t* file = input.Data();
  const size_t fileSize = input.Size();
  ImageData data;
  if (const ConvertResult r = LocateImageData(file, fileSize, header, data, &input); r != PELMOR_OK) return r;
  // Sizes are worked out in 64 bits: a 32-bit process cannot even count the bytes of the
  // largest images.
  const uint64_t scratchBytes = DecodeScratchSize(data, header);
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
  image.matted = ReadLayerFacts(file, fileSize, header).matted;

  const TexturePaths paths = MakeTexturePaths(path);
  bool decoded = false;
  const ConvertResult result = WriteTextureFile(
      paths,
      [&](platform::OutputFile& out) {
        TextureWrite loaded;
        loaded.decoded = LoadPicture(data, header, scratch.data(), options.unmatte, image);
        if (loaded.decoded == PELMOR_OK) loaded.decoded = static_cast<ConvertResult>(input.Shortfall());
        return loaded.decoded == PELMOR_OK ? RunWholeImageStages(image, options, out) : loaded;
      },
      decoded);
  scratch = {};
  image = {};
  if (decoded) WriteTextureDescriptor(paths.base);
  return result;
}

ConvertResult ConvertPicture(const char* path, const uint8_t* file, size_t size, const ConversionOptions& options) {
  Image image;
  if (const ConvertResult r = DecodePicture(file, size, image); r != PELMOR_OK) return r;
  if (options.resize == ResizeRule::None &&
      (!IsPowerOfTwo(static_cast<int32_t>(image.width)) || !IsPowerOfTwo(static_cast<int32_t>(image.height))))
    return PELMOR_NOT_POWER_OF_TWO;
  const PictureKind kind = DetectPictureKind(file, size);
  if (kind == PictureKind::Psd || kind == PictureKind::Psb)
    image.matted = ReadLayerFacts(file, size, ReadPsdHeader(file)).matted;

  const TexturePaths paths = MakeTexturePaths(path);
  bool decoded = false;
  const ConvertResult result = WriteTextureFile(
      paths, [&](platform::OutputFile& out) { return RunWholeImageStages(image, options, out); }, decoded);
  image = {};
  if (decoded) WriteTextureDescriptor(paths.base);
  return result;
}

TextureWrite RunWholeImageStages(Image& image, const ConversionOptions& options, platform::OutputFile& out) {
  TextureWrite w;
  if (options.unmatte) Unmatte(image);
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
  if (resized) image = ResizeImage(image, width, height, options.linear);
  // The game takes nothing else, whatever a stage made.
  if (!fits()) {
    w.decoded = PELMOR_NOT_POWER_OF_TWO;
    return w;
  }
  if (!chain) chain.emplace(out, image);
  const bool libraryChain = options.mipFilter == MipFilter::Box && !options.linear && options.alphaCoverage == 0.0;
  if (libraryChain) {
    w.written = chain->FinishWithBoxChain();
  } else {
    w.written = chain->FinishWith(
        [&] { return MakeLowerLevels(image, options.mipFilter, options.linear, options.alphaCoverage); });
  }
  return w;
}

}  // namespace pelmor
