#include "formats/psd/PsdPicture.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "SrgbCurve.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdImageData.h"
#include "formats/psd/PsdLayerComposite.h"
#include "formats/psd/PsdLayers.h"
#include "formats/psd/PsdPalette.h"
#include "formats/psd/PsdRows.h"
#include "formats/psd/PsdSections.h"
#include "raw/RawFormat.h"

namespace pelmor {
namespace {

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;
constexpr ConvertResult kRefused = PELMOR_UNSUPPORTED_FORMAT;

enum Mode : uint16_t { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3 };

// A deflate stream holds at most about 1032 bytes per byte it takes; a stream that would
// have to hold more than that is refused before its room is had.
bool CanInflateTo(size_t streamSize, uint64_t bytes) { return bytes / 1032 <= streamSize + 64; }

bool IsZip(const ImageData& image) {
  return image.compression == Compression::Zip || image.compression == Compression::ZipPredicted;
}

ConvertResult Allocate(std::vector<uint8_t>& v, uint64_t count) {
  if (count > PTRDIFF_MAX) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  try {
    v.assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  return PELMOR_OK;
}

// 8-bit RGB: the library's own rows, which are the texture's.
ConvertResult DecodeRgb8(const PsdSections& sections, const PsdHeader& header, Image& out, uint64_t maxTexels) {
  ImageData image;
  if (const ConvertResult r = LocateImageData(sections, header, image); r != PELMOR_OK) return r;
  const uint64_t scratchBytes = DecodeScratchSize(image.compression, header);
  if (IsZip(image) && !CanInflateTo(image.dataSize, scratchBytes)) return kInvalid;
  if (const ConvertResult r = NewImageWithin(header.width, header.height, maxTexels, out); r != PELMOR_OK) return r;
  std::vector<uint8_t> scratch;
  if (const ConvertResult r = Allocate(scratch, scratchBytes); r != PELMOR_OK) return r;
  if (const ConvertResult r = DecodeImageData(image, scratch.data()); r != PELMOR_OK) return r;
  ImageDataRows rows(image, scratch.data());
  rows.Next(out.texels.data(), out.height);
  return PELMOR_OK;
}

uint8_t Round8(double v) { return static_cast<uint8_t>(std::lround(v * 255.0)); }

double Clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0) : 0.0; }  // NaN -> 0

float BigEndianFloat(const uint8_t* p) {
  const uint32_t bits = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// One 8-bit value from sample x of a row: colour samples of 32-bit documents are linear
// light and get the sRGB curve; alpha keeps its scale.
uint8_t Sample(const uint8_t* row, size_t x, unsigned depth, bool colour) {
  switch (depth) {
    case 8:
      return row[x];
    case 16:
      return static_cast<uint8_t>((uint32_t(row[2 * x] << 8 | row[2 * x + 1]) * 255u + 32767u) / 65535u);
    default: {
      const double v = Clamp01(BigEndianFloat(row + 4 * x));
      // The nearest code in encoded values, as rounding the encoded value would give.
      return colour ? LinearToSrgb(static_cast<float>(v)) : Round8(v);
    }
  }
}

// Sample x of a 32-bit RGBA row whose colours Photoshop blended with white in linear light
// (m = c a + 1 - a): the colour before the blend, encoded; where alpha is 0 the colour says
// nothing and stays as it is.
void UnmattedSamples(const uint8_t* const src[4], size_t x, uint8_t* dst) {
  const double alpha = Clamp01(BigEndianFloat(src[3] + 4 * x));
  for (size_t c = 0; c < 3; ++c) {
    const double matted = Clamp01(BigEndianFloat(src[c] + 4 * x));
    const double colour = alpha > 0.0 && alpha < 1.0 ? (matted - (1.0 - alpha)) / alpha : matted;
    dst[c == 0 ? kRed : c == 1 ? kGreen : kBlue] = LinearToSrgb(static_cast<float>(colour));
  }
  dst[kAlpha] = Round8(alpha);
}

struct Document {
  uint32_t width, height;
  uint16_t channels, depth, mode;
  unsigned used;  // the channels read: colour (or grey, or the index), then alpha
  bool unmatte = false;  // a 32-bit RGBA document's white matte taken off in linear light
};

// One image row (src: each used channel's row) into a texture row.
void ConvertRow(const Document& d, const uint8_t* const src[4], const Palette& palette, uint8_t* dst) {
  for (uint32_t x = 0; x < d.width; ++x, dst += 4) {
    switch (d.mode) {
      case kBitmap: {
        const uint8_t v = (src[0][x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        dst[kRed] = dst[kGreen] = dst[kBlue] = v;
        dst[kAlpha] = 255;
        break;
      }
      case kGrey:
        dst[kRed] = dst[kGreen] = dst[kBlue] = Sample(src[0], x, d.depth, true);
        dst[kAlpha] = d.used == 2 ? Sample(src[1], x, d.depth, false) : 255;
        break;
      case kIndexed: {
        const uint8_t i = src[0][x];
        dst[kRed] = palette.colours[i];
        dst[kGreen] = palette.colours[256 + i];
        dst[kBlue] = palette.colours[512 + i];
        dst[kAlpha] = i == palette.transparent ? 0 : 255;
        break;
      }
      default:
        if (d.unmatte && d.used == 4) {
          UnmattedSamples(src, x, dst);
          break;
        }
        dst[kRed] = Sample(src[0], x, d.depth, true);
        dst[kGreen] = Sample(src[1], x, d.depth, true);
        dst[kBlue] = Sample(src[2], x, d.depth, true);
        dst[kAlpha] = d.used == 4 ? Sample(src[3], x, d.depth, false) : 255;
        break;
    }
  }
}

// Every other mode and depth: the channels' rows through the one row decoder, each
// converted to 8 bits as it is decoded.
ConvertResult DecodeGeneral(const PsdSections& s, const PsdHeader& header, const Document& d, Image& out,
                            uint64_t maxTexels) {
  Palette palette;
  if (d.mode == kIndexed) {
    if (const ConvertResult r = ReadPalette(s, palette); r != PELMOR_OK) return r;
  }
  ImageData image;
  if (const ConvertResult r = LocateImageData(s, header, image); r != PELMOR_OK) return r;
  const uint64_t bytes = uint64_t{image.rowBytes} * image.Rows();
  if (IsZip(image) && !CanInflateTo(image.dataSize, bytes)) return kInvalid;
  if (const ConvertResult r = NewImageWithin(d.width, d.height, maxTexels, out); r != PELMOR_OK) return r;
  std::vector<uint8_t> inflated;
  if (IsZip(image)) {
    if (const ConvertResult r = Allocate(inflated, bytes); r != PELMOR_OK) return r;
    if (const ConvertResult r = DecodeImageData(image, inflated.data()); r != PELMOR_OK) return r;
  }
  const ChannelRows rows(image);
  std::vector<uint8_t> decoded;  // a row of each used channel, for PackBits
  if (const ConvertResult r = Allocate(decoded, uint64_t{image.rowBytes} * d.used); r != PELMOR_OK) return r;
  for (uint32_t y = 0; y < d.height; ++y) {
    const uint8_t* src[4] = {};
    for (unsigned c = 0; c < d.used; ++c) src[c] = rows.Row(c, y, decoded.data() + c * image.rowBytes);
    ConvertRow(d, src, palette, out.Row(d.height - 1 - y));
  }
  return PELMOR_OK;
}

// -2 for what is refused (CMYK, multichannel, duotone, Lab, unknown modes, and depths or
// channel counts a mode does not have).
ConvertResult CheckMode(const Document& d) {
  switch (d.mode) {
    case kBitmap:
      return d.depth == 1 && d.channels >= 1 ? PELMOR_OK : kRefused;
    case kGrey:
      return (d.depth == 8 || d.depth == 16 || d.depth == 32) && d.channels >= 1 ? PELMOR_OK : kRefused;
    case kIndexed:
      return d.depth == 8 && d.channels >= 1 ? PELMOR_OK : kRefused;
    case kRgb:
      return (d.depth == 8 || d.depth == 16 || d.depth == 32) && d.channels >= 3 ? PELMOR_OK : kRefused;
    default:
      return kRefused;
  }
}

ConvertResult DecodePsdInto(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels,
                            const PictureRequest& request) {
  if (size >= 4 && std::memcmp(file, "8BPS", 4) != 0) return PELMOR_NOT_PSD;
  if (size < kPsdHeaderSize) return kInvalid;
  const PsdHeader header = ReadPsdHeader(file);
  Document d{header.width, header.height, header.channels, header.Depth(), header.Mode(), 1};
  if (const ConvertResult r = CheckMode(d); r != PELMOR_OK) return r;
  if (d.width == 0 || d.height == 0 || d.width > kMaxSide || d.height > kMaxSide) return kInvalid;
  d.used = d.mode == kRgb ? (d.channels >= 4 ? 4 : 3) : (d.mode == kGrey && d.channels >= 2 ? 2 : 1);
  const PsdSections sections = FindSections(file, size, header);
  const bool unmatte = request.unmatteLinear && d.depth == 32;
  if (ComposesLayers(sections, header, request.layers)) {
    if (uint64_t{d.width} * d.height > maxTexels) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
    return ComposeLayers(sections, header, out, nullptr,
                         unmatte ? psd::CompositeColours::UnmattedAsSaved : psd::CompositeColours::MattedAsSaved);
  }
  if (!sections.Holds(PsdReach::ImageData)) return kInvalid;
  d.unmatte = unmatte && ReadLayerFacts(sections, header).matted;
  if (d.mode == kRgb && d.depth == 8) return DecodeRgb8(sections, header, out, maxTexels);
  return DecodeGeneral(sections, header, d, out, maxTexels);
}

}  // namespace

ConvertResult CheckPsdPictureMode(const PsdHeader& header) {
  return CheckMode(Document{header.width, header.height, header.channels, header.Depth(), header.Mode(), 1});
}

ConvertResult DecodePsd(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels,
                        const PictureRequest& request) {
  try {
    return DecodeAside([&](Image& image) { return DecodePsdInto(file, size, image, maxTexels, request); }, out);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;  // the row decoder's table
  }
}

}  // namespace pelmor
