/*
 * Tells a file's kind from its first bytes and hands the file to that format's own code. Sides,
 * header check, data end and decoding each start from the same detection, so they agree on the
 * kind when given the same bytes. Nothing is kept between calls, and each can be made without the
 * others.
 */
#include "formats/Picture.h"

#include <cstring>

#include "formats/Bmp.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tga.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdImageData.h"
#include "formats/psd/PsdPicture.h"

namespace pelmor {

PictureKind DetectPictureKind(const uint8_t* file, size_t size) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Bytes 4 and 5 hold a big-endian version: 00 02 makes a Psb. Any other value, or a file of only
  // 4 or 5 bytes, still counts as Psd, so a cut file is not passed on to the weaker tests below.
  if (size >= 4 && std::memcmp(file, "8BPS", 4) == 0)
    return size >= 6 && file[4] == 0 && file[5] == 2 ? PictureKind::Psb : PictureKind::Psd;
  if (size >= 8 && std::memcmp(file, kPng, 8) == 0) return PictureKind::Png;
  if (size >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF) return PictureKind::Jpeg;
  if (LooksLikeBmp(file, size)) return PictureKind::Bmp;
  // TGA has no signature: its header is checked last, when nothing else matched.
  if (LooksLikeTga(file, size)) return PictureKind::Tga;
  return PictureKind::Unknown;
}

bool PictureSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height) {
  switch (DetectPictureKind(head, n)) {
    case PictureKind::Psd:
    case PictureKind::Psb:
      return PsdSides(head, n, width, height);
    case PictureKind::Png:
      return PngSides(head, n, width, height);
    case PictureKind::Bmp:
      return BmpSides(head, n, width, height);
    case PictureKind::Tga:
      return TgaSides(head, n, width, height);
    case PictureKind::Jpeg:
      return JpegSides(head, n, width, height);
    case PictureKind::Unknown:
      break;
  }
  return false;
}

ConvertResult CheckPictureHeader(const uint8_t* file, size_t size) {
  switch (DetectPictureKind(file, size)) {
    case PictureKind::Psd:
    case PictureKind::Psb:
      // ReadPsdHeader is given no size, so the length has to be checked before the call.
      return size < kPsdHeaderSize ? PELMOR_ERROR_INVALID_DATA : CheckPsdPictureMode(ReadPsdHeader(file));
    case PictureKind::Jpeg:
      return CheckJpegHeader(file, size);
    case PictureKind::Bmp:
      return CheckBmpHeader(file, size);
    // Nothing past detection is checked for these two, so PELMOR_OK here does not promise that
    // DecodePicture will succeed.
    case PictureKind::Png:
    case PictureKind::Tga:
      return PELMOR_OK;
    case PictureKind::Unknown:
      break;
  }
  return PELMOR_NOT_PSD;
}

namespace {

DataEnd DataEndOfKind(const uint8_t* file, size_t size) {
  switch (DetectPictureKind(file, size)) {
    case PictureKind::Psd:
    case PictureKind::Psb:
      return PsdDataEnd(file, size);
    case PictureKind::Png:
      return PngDataEnd(file, size);
    case PictureKind::Jpeg:
      return JpegDataEnd(file, size);
    case PictureKind::Tga:
      return TgaDataEnd(file, size);
    case PictureKind::Bmp:
      return BmpDataEnd(file, size);
    case PictureKind::Unknown:
      break;
  }
  return {};
}

}  // namespace

DataEnd FindDataEnd(const uint8_t* file, size_t size) {
  DataEnd cut = DataEndOfKind(file, size);
  // Filled in whatever the kind, even when nothing is cut: CutShort looks at part alone.
  cut.fileSize = size;
  return cut;
}

ConvertResult DecodePicture(const uint8_t* file, size_t size, Image& out, const PictureRequest& request) {
  switch (DetectPictureKind(file, size)) {
    case PictureKind::Psd:
    case PictureKind::Psb:
      // Only the PSD decoder receives the request; for the other kinds it has no effect.
      return DecodePsd(file, size, out, kMaxTexels, request);
    case PictureKind::Png:
      return DecodePng(file, size, out);
    case PictureKind::Jpeg:
      return DecodeJpeg(file, size, out);
    case PictureKind::Tga:
      return DecodeTga(file, size, out);
    case PictureKind::Bmp:
      return DecodeBmp(file, size, out);
    case PictureKind::Unknown:
      break;
  }
  return PELMOR_NOT_PSD;
}

}  // namespace pelmor
