#include "formats/psd/PsdPicture.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/ByteReader.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdImageData.h"

namespace pelmor {
namespace {

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;
constexpr ConvertResult kRefused = PELMOR_UNSUPPORTED_FORMAT;

enum Mode : uint16_t { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3 };

// A deflate stream holds at most about 1032 bytes per byte it takes; a stream that would
// have to hold more than that is refused before its room is had.
bool CanInflateTo(size_t streamSize, uint64_t bytes) { return bytes / 1032 <= streamSize + 64; }

template <typename T>
ConvertResult Allocate(std::vector<T>& v, uint64_t count) {
  if (count > PTRDIFF_MAX / sizeof(T)) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  try {
    v.assign(static_cast<size_t>(count), T{});
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  return PELMOR_OK;
}

// 8-bit RGB: the library's own decoder, which writes the texture's rows directly.
ConvertResult DecodeRgb8(const uint8_t* file, size_t size, const PsdHeader& header, Image& out, uint64_t maxTexels) {
  ImageData image;
  if (const ConvertResult r = LocateImageData(file, size, header, image); r != PELMOR_OK) return r;
  const uint64_t scratchBytes = DecodeScratchSize(image, header);
  if (image.compression != Compression::PackBits && image.compression != Compression::Raw &&
      !CanInflateTo(image.dataSize, scratchBytes))
    return kInvalid;
  if (const ConvertResult r = NewImageWithin(header.width, header.height, maxTexels, out); r != PELMOR_OK) return r;
  std::vector<uint8_t> scratch;
  if (const ConvertResult r = Allocate(scratch, scratchBytes); r != PELMOR_OK) return r;
  if (const ConvertResult r = DecodeImageData(image, header, scratch.data()); r != PELMOR_OK) return r;
  // Channels past the fourth (spot colours, more alpha) come after it and are not read.
  PsdHeader used = header;
  if (used.channels > 4) used.channels = 4;
  ImageDataRows rows(image, used, scratch.data());
  rows.Next(out.texels.data(), out.height);
  return PELMOR_OK;
}

// Where the sections lie, for the modes the general decoder reads.
struct Sections {
  const uint8_t* colourData = nullptr;
  size_t colourSize = 0;
  const uint8_t* resources = nullptr;
  size_t resourcesSize = 0;
  uint16_t compression = 0;
  const uint8_t* data = nullptr;  // the image data after its compression word
  size_t dataSize = 0;
};

ConvertResult ReadSections(const uint8_t* file, size_t size, bool large, Sections& s) {
  ByteReader in(file, size);
  uint32_t length = 0;
  if (!in.Skip(kPsdHeaderSize) || !in.U32(length)) return kInvalid;
  s.colourSize = length;
  if (!(s.colourData = in.Take(length)) && length) return kInvalid;
  if (!in.U32(length)) return kInvalid;
  s.resourcesSize = length;
  if (!(s.resources = in.Take(length)) && length) return kInvalid;
  if (large) {
    uint64_t layers = 0;
    if (!in.U64(layers) || !in.Skip(layers)) return kInvalid;
  } else if (!in.U32(length) || !in.Skip(length)) {
    return kInvalid;
  }
  if (!in.U16(s.compression)) return kInvalid;
  s.dataSize = in.Remaining();
  s.data = in.Take(s.dataSize);
  return PELMOR_OK;
}

// The transparent colour of an indexed document (image resource 0x0417), or -1.
ConvertResult TransparentIndex(const Sections& s, int& index) {
  index = -1;
  ByteReader in(s.resources, s.resourcesSize);
  while (in.Remaining() > 0) {
    uint16_t id = 0, value = 0;
    uint8_t nameLength = 0;
    uint32_t length = 0;
    if (!in.Skip(4) || !in.U16(id) || !in.U8(nameLength) || !in.Skip(nameLength)) return kInvalid;
    if (nameLength % 2 == 0 && !in.Skip(1)) return kInvalid;  // the name is padded to an even size
    if (!in.U32(length)) return kInvalid;
    const uint8_t* data = in.Take(length);
    if (!data) return kInvalid;
    if (length % 2) in.Skip(1);  // the last block's padding may be missing
    if (id == 0x0417 && length >= 2) {
      ByteReader v(data, length);
      v.U16(value);
      index = value;
    }
  }
  return PELMOR_OK;
}

// Undoes ZIP prediction in place, row by row: 8 bits per byte, 16 bits per big-endian
// value, 32 bits per byte over each row's four planes of bytes, which are then put back
// into big-endian values.
ConvertResult Unpredict(uint8_t* planes, size_t rows, uint32_t width, unsigned depth) {
  if (depth == 8) {
    for (size_t r = 0; r < rows; ++r) {
      uint8_t* row = planes + r * width;
      for (size_t x = 1; x < width; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
    }
  } else if (depth == 16) {
    for (size_t r = 0; r < rows; ++r) {
      uint8_t* row = planes + r * width * 2;
      uint16_t last = static_cast<uint16_t>(row[0] << 8 | row[1]);
      for (size_t x = 1; x < width; ++x) {
        last = static_cast<uint16_t>(last + (row[2 * x] << 8 | row[2 * x + 1]));
        row[2 * x] = static_cast<uint8_t>(last >> 8);
        row[2 * x + 1] = static_cast<uint8_t>(last);
      }
    }
  } else if (depth == 32) {
    const size_t rowBytes = size_t{width} * 4;
    std::vector<uint8_t> shuffled;
    if (const ConvertResult r = Allocate(shuffled, rowBytes); r != PELMOR_OK) return r;
    for (size_t r = 0; r < rows; ++r) {
      uint8_t* row = planes + r * rowBytes;
      for (size_t x = 1; x < rowBytes; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
      std::memcpy(shuffled.data(), row, rowBytes);
      for (size_t x = 0; x < width; ++x)
        for (size_t b = 0; b < 4; ++b) row[4 * x + b] = shuffled[b * width + x];
    }
  } else {
    return kInvalid;  // no writer predicts bitmaps
  }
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
      if (!colour) return Round8(v);
      return Round8(v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
    }
  }
}

struct Document {
  uint32_t width, height;
  uint16_t channels, depth, mode;
  bool large;
};

ConvertResult DecodeGeneral(const uint8_t* file, size_t size, const Document& d, Image& out, uint64_t maxTexels) {
  Sections s;
  if (const ConvertResult r = ReadSections(file, size, d.large, s); r != PELMOR_OK) return r;

  std::vector<uint8_t> palette;  // 256 x R, G, B
  int transparent = -1;
  if (d.mode == kIndexed) {
    if (s.colourSize < 768) return kInvalid;
    palette.assign(s.colourData, s.colourData + 768);
    if (const ConvertResult r = TransparentIndex(s, transparent); r != PELMOR_OK) return r;
  }

  const unsigned used = d.mode == kRgb ? (d.channels >= 4 ? 4 : 3) : (d.mode == kGrey && d.channels >= 2 ? 2 : 1);
  const size_t rowBytes = d.depth == 1 ? (size_t{d.width} + 7) / 8 : size_t{d.width} * d.depth / 8;
  const uint64_t planeBytes = uint64_t{rowBytes} * d.height;
  const uint64_t rows = uint64_t{d.channels} * d.height;

  // Find each channel's data in the file; compressed channels are decoded into planes.
  const uint8_t* plane[4] = {};
  std::vector<uint8_t> planes;
  switch (s.compression & 0xFF) {  // only the low byte has ever been looked at
    case 0: {
      if (planeBytes * d.channels > s.dataSize) return kInvalid;
      if (const ConvertResult r = NewImageWithin(d.width, d.height, maxTexels, out); r != PELMOR_OK) return r;
      for (unsigned c = 0; c < used; ++c) plane[c] = s.data + c * planeBytes;
      break;
    }
    case 1: {
      const unsigned countBytes = d.large ? 4 : 2;
      ByteReader in(s.data, s.dataSize);
      const uint8_t* counts = in.Take(rows * countBytes);
      if (!counts) return kInvalid;
      ByteReader table(counts, static_cast<size_t>(rows * countBytes));
      std::vector<uint32_t> count(static_cast<size_t>(rows));
      uint64_t total = 0;
      for (auto& n : count) {
        uint16_t n16 = 0;
        if (countBytes == 2 ? !table.U16(n16) : !table.U32(n)) return kInvalid;
        if (countBytes == 2) n = n16;
        total += n;
      }
      const uint8_t* packed = in.Take(total);
      if (!packed) return kInvalid;
      if (const ConvertResult r = NewImageWithin(d.width, d.height, maxTexels, out); r != PELMOR_OK) return r;
      if (const ConvertResult r = Allocate(planes, planeBytes * used); r != PELMOR_OK) return r;
      size_t row = 0;
      for (unsigned c = 0; c < used; ++c) {
        uint8_t* dst = planes.data() + c * planeBytes;
        plane[c] = dst;
        for (uint32_t y = 0; y < d.height; ++y, ++row) {
          DecodePackBitsRow(dst + y * rowBytes, packed, count[row], rowBytes);
          packed += count[row];
        }
      }
      break;
    }
    case 2:
    case 3: {
      const uint64_t total = planeBytes * d.channels;
      if (!CanInflateTo(s.dataSize, total)) return kInvalid;
      if (const ConvertResult r = NewImageWithin(d.width, d.height, maxTexels, out); r != PELMOR_OK) return r;
      if (const ConvertResult r = Allocate(planes, total); r != PELMOR_OK) return r;
      if (const ConvertResult r = InflateExactly(s.data, s.dataSize, planes.data(), planes.size()); r != PELMOR_OK)
        return r;
      if ((s.compression & 0xFF) == 3) {
        if (const ConvertResult r = Unpredict(planes.data(), static_cast<size_t>(rows), d.width, d.depth);
            r != PELMOR_OK)
          return r;
      }
      for (unsigned c = 0; c < used; ++c) plane[c] = planes.data() + c * planeBytes;
      break;
    }
    default:
      return kInvalid;
  }

  for (uint32_t y = 0; y < d.height; ++y) {
    const uint8_t* src[4] = {};
    for (unsigned c = 0; c < used; ++c) src[c] = plane[c] + y * rowBytes;
    uint8_t* dst = out.Row(d.height - 1 - y);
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
          dst[kAlpha] = used == 2 ? Sample(src[1], x, d.depth, false) : 255;
          break;
        case kIndexed: {
          const uint8_t i = src[0][x];
          dst[kRed] = palette[i];
          dst[kGreen] = palette[256 + i];
          dst[kBlue] = palette[512 + i];
          dst[kAlpha] = i == transparent ? 0 : 255;
          break;
        }
        default:
          dst[kRed] = Sample(src[0], x, d.depth, true);
          dst[kGreen] = Sample(src[1], x, d.depth, true);
          dst[kBlue] = Sample(src[2], x, d.depth, true);
          dst[kAlpha] = used == 4 ? Sample(src[3], x, d.depth, false) : 255;
          break;
      }
    }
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

}  // namespace

static ConvertResult DecodePsdInto(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels) {
  if (size >= 4 && std::memcmp(file, "8BPS", 4) != 0) return PELMOR_NOT_PSD;
  if (size < kPsdHeaderSize) return kInvalid;
  const PsdHeader header = ReadPsdHeader(file);
  const Document d{header.width,
                   header.height,
                   header.channels,
                   static_cast<uint16_t>(header.depth[0] << 8 | header.depth[1]),
                   static_cast<uint16_t>(header.mode[0] << 8 | header.mode[1]),
                   header.version == 2};
  if (const ConvertResult r = CheckMode(d); r != PELMOR_OK) return r;
  if (d.width == 0 || d.height == 0 || d.width > kMaxSide || d.height > kMaxSide) return kInvalid;
  if (d.mode == kRgb && d.depth == 8) return DecodeRgb8(file, size, header, out, maxTexels);
  return DecodeGeneral(file, size, d, out, maxTexels);
}

ConvertResult DecodePsd(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels) {
  return DecodeAside([&](Image& image) { return DecodePsdInto(file, size, image, maxTexels); }, out);
}

}  // namespace pelmor
