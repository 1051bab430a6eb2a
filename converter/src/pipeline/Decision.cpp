#include "pipeline/Decision.h"

#include "formats/psd/PsdHeader.h"
#include "raw/RawFormat.h"
#include "stages/Resize.h"

namespace pelmor {
namespace {

bool IsPsd(const uint8_t* file, size_t size) {
  const PictureKind kind = DetectPictureKind(file, size);
  return kind == PictureKind::Psd || kind == PictureKind::Psb;
}

// The sides a decision is made from, and level 0's after the resize rule.
ConvertResult DecideSides(Decision& d, const ConversionOptions& options) {
  d.textureWidth = PowerOfTwoSide(d.width, options.resize);
  d.textureHeight = PowerOfTwoSide(d.height, options.resize);
  if (d.width == 0 || d.height == 0 || d.width > kMaxSide || d.height > kMaxSide) return PELMOR_ERROR_INVALID_DATA;
  if (!IsPowerOfTwo(static_cast<int32_t>(d.textureWidth)) || !IsPowerOfTwo(static_cast<int32_t>(d.textureHeight)))
    return PELMOR_NOT_POWER_OF_TWO;
  return PELMOR_OK;
}

// Every kind the picture decoders read, PSD modes beyond the library's among them.
void DecidePicture(const uint8_t* file, size_t size, const ConversionOptions& options, Decision& d) {
  d.pipeline = Pipeline::Picture;
  d.result = CheckPictureHeader(file, size);
  if (d.result != PELMOR_OK) return;
  d.sidesKnown = PictureSides(file, size, d.width, d.height);
  // A header whose sides cannot be found is its decoder's to refuse.
  if (d.sidesKnown) d.result = DecideSides(d, options);
}

}  // namespace

bool DecisionNeedsWholeFile(const uint8_t* head, size_t size, const ConversionOptions& options) {
  if (options.strict) return false;
  if (!IsPsd(head, size)) return true;
  return size >= kPsdHeaderSize && CheckPsdHeader(ReadPsdHeader(head)) == PELMOR_UNSUPPORTED_FORMAT;
}

Decision DecideFromHeader(const uint8_t* file, size_t size, const ConversionOptions& options) {
  Decision d;
  d.kind = DetectPictureKind(file, size);
  const bool psd = IsPsd(file, size);
  if (psd && size >= kPsdHeaderSize) {
    const PsdHeader header = ReadPsdHeader(file);
    d.psdHeader = true;
    d.psdMode = header.Mode();
    d.psdDepth = header.Depth();
    d.psdChannels = header.channels;
  }
  if (!options.strict && !psd) {
    DecidePicture(file, size, options, d);
    return d;
  }
  if (!psd || size < kPsdHeaderSize) {
    d.result = size >= 4 && !psd ? PELMOR_NOT_PSD : PELMOR_ERROR_INVALID_DATA;
    return d;
  }
  const PsdHeader header = ReadPsdHeader(file);
  ConvertResult checked = CheckPsdHeader(header);
  // The document modes beyond the library's are read whole by the picture decoders.
  if (!options.strict && checked == PELMOR_UNSUPPORTED_FORMAT) {
    DecidePicture(file, size, options, d);
    return d;
  }
  d.sidesKnown = true;
  d.width = header.width;
  d.height = header.height;
  d.textureWidth = PowerOfTwoSide(d.width, options.resize);
  d.textureHeight = PowerOfTwoSide(d.height, options.resize);
  if (checked == PELMOR_NOT_POWER_OF_TWO && options.resize != ResizeRule::None) checked = CheckResizableSides(header);
  d.result = checked;
  if (checked == PELMOR_OK) d.pipeline = options.UsesStages() ? Pipeline::WholeImage : Pipeline::Streamed;
  return d;
}

}  // namespace pelmor
