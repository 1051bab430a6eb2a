/*
 * Turns a mapped picture file into a texture and its descriptor. The image is decoded and checked
 * first, then WriteTextureFile is given a callback that runs the whole-image stages on it. The
 * decoded flag, not the result, decides whether the descriptor follows.
 */
#include "ConvertPicture.h"

#include "Image.h"
#include "RawTexture.h"
#include "TextureDescriptor.h"
#include "TextureFile.h"
#include "WholeImageStages.h"
#include "formats/Picture.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayers.h"

namespace pelmor {

ConvertResult ConvertPicture(const char* path, const uint8_t* file, size_t size, const ConversionOptions& options) {
  Image image;
  if (const ConvertResult r = DecodePicture(file, size, image); r != PELMOR_OK) return r;
  if (options.resize == ResizeRule::None &&
      (!IsPowerOfTwo(static_cast<int32_t>(image.width)) || !IsPowerOfTwo(static_cast<int32_t>(image.height))))
    return PELMOR_NOT_POWER_OF_TWO;
  const PictureKind kind = DetectPictureKind(file, size);
  // Must precede the stages, which read matted from the image.
  if (kind == PictureKind::Psd || kind == PictureKind::Psb)
    image.matted = ReadLayerFacts(file, size, ReadPsdHeader(file)).matted;

  const TexturePaths paths = MakeTexturePaths(path);
  bool decoded = false;
  const ConvertResult result = WriteTextureFile(
      paths, [&](platform::OutputFile& out) { return RunWholeImageStages(image, options, out); }, decoded);
  // Releases the texels before the descriptor is written.
  image = {};
  if (decoded) WriteTextureDescriptor(paths.base);
  return result;
}

}  // namespace pelmor
