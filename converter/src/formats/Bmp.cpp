#include "formats/Bmp.h"

#include <climits>
#include <utility>
#include <vector>

#include "formats/ByteReader.h"

namespace pelmor {
namespace {

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;
constexpr ConvertResult kRefused = PELMOR_UNSUPPORTED_FORMAT;

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

bool IsHeaderSize(uint32_t n) { return n == 12 || n == 40 || n == 52 || n == 56 || n == 64 || n == 108 || n == 124; }

// A bit-field mask: where its value lies and how wide it is.
struct Field {
  uint32_t mask = 0;
  unsigned shift = 0;
  unsigned bits = 0;

  explicit Field(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!(m & 1)) m >>= 1, ++shift;
    while (m) m >>= 1, ++bits;
  }
  uint8_t Get(uint32_t pixel, uint8_t none) const {
    if (!mask) return none;
    uint32_t v = (pixel & mask) >> shift;
    unsigned b = bits;
    if (b > 16) v >>= b - 16, b = 16;
    return Widen(v, b);
  }
};

struct Info {
  uint32_t headerSize = 0;
  int64_t width = 0, height = 0;
  uint16_t bits = 0;
  uint32_t compression = kRgb;
  uint32_t coloursUsed = 0;
  uint32_t imageSize = 0;  // the pixel data's bytes (0 allowed for uncompressed data)
  uint32_t masks[4] = {};  // red, green, blue, alpha
  bool hasMasks = false;
  bool topDown = false;

  bool Rle() const { return compression == kRle8 || compression == kRle4; }
  bool Paletted() const { return bits == 1 || bits == 4 || bits == 8; }
};

// The info header after the file header, and the bit-field masks that follow a 40-byte
// one or lie in a longer one.
ConvertResult ReadInfo(ByteReader& in, Info& info) {
  uint16_t planes = 0;
  if (info.headerSize == 12) {
    uint16_t w = 0, h = 0;
    if (!in.U16Le(w) || !in.U16Le(h) || !in.U16Le(planes) || !in.U16Le(info.bits)) return kInvalid;
    info.width = w;
    info.height = h;
    return PELMOR_OK;
  }
  uint32_t w = 0, h = 0, ignored = 0;
  if (!in.U32Le(w) || !in.U32Le(h) || !in.U16Le(planes) || !in.U16Le(info.bits) || !in.U32Le(info.compression) ||
      !in.U32Le(info.imageSize) || !in.U32Le(ignored) || !in.U32Le(ignored) || !in.U32Le(info.coloursUsed) ||
      !in.U32Le(ignored))
    return kInvalid;
  info.width = static_cast<int32_t>(w);
  info.height = static_cast<int32_t>(h);
  const uint32_t headerSize = info.headerSize;
  if (headerSize == 64 && info.compression >= kBitFields) return kRefused;  // OS/2's Huffman and RLE24
  const unsigned maskCount = headerSize >= 56 ? 4 : headerSize == 52 ? 3
                             : headerSize == 40 && info.compression == kAlphaBitFields ? 4
                             : headerSize == 40 && info.compression == kBitFields      ? 3
                                                                                       : 0;
  if (headerSize != 64)
    for (unsigned i = 0; i < maskCount; ++i)
      if (!in.U32Le(info.masks[i])) return kInvalid;
  if (headerSize > 40 && !in.Skip(headerSize - 40 - (headerSize == 64 ? 0 : maskCount * 4))) return kInvalid;
  info.hasMasks = info.compression == kBitFields || info.compression == kAlphaBitFields;
  return PELMOR_OK;
}

// -2 for the kinds that are refused, 13 for sides out of range or a layout no writer
// makes; a negative height is a top-down bitmap.
ConvertResult CheckLayout(Info& info) {
  if (info.compression == kJpeg || info.compression == kPng || info.bits == 64 || info.bits == 2) return kRefused;
  if (info.width <= 0 || info.height == 0 || info.height == INT32_MIN) return kInvalid;
  info.topDown = info.height < 0;
  if (info.topDown) info.height = -info.height;
  if (info.width > kMaxSide || info.height > kMaxSide) return kInvalid;
  const uint16_t bits = info.bits;
  bool known = false;
  switch (info.compression) {
    case kRgb: known = info.Paletted() || bits == 16 || bits == 24 || bits == 32; break;
    case kRle8: known = bits == 8; break;
    case kRle4: known = bits == 4; break;
    case kBitFields:
    case kAlphaBitFields: known = bits == 16 || bits == 32; break;
    default: break;
  }
  return known ? PELMOR_OK : kInvalid;
}

// The palette as texels, B, G, R (stored with one unused byte but in the oldest header),
// alpha 255; missing entries are black.
ConvertResult ReadPalette(ByteReader& in, const Info& info, std::vector<uint8_t>& palette) {
  palette.assign(256 * 4, 0);
  if (info.Paletted()) {
    const unsigned entryBytes = info.headerSize == 12 ? 3 : 4;
    uint32_t entries = info.coloursUsed ? info.coloursUsed : 1u << info.bits;
    if (entries > (1u << info.bits)) entries = 1u << info.bits;
    const uint8_t* p = in.Take(uint64_t{entries} * entryBytes);
    if (!p) return kInvalid;
    for (uint32_t i = 0; i < entries; ++i) {
      palette[i * 4 + kBlue] = p[i * entryBytes];
      palette[i * 4 + kGreen] = p[i * entryBytes + 1];
      palette[i * 4 + kRed] = p[i * entryBytes + 2];
    }
  }
  for (uint32_t i = 0; i < 256; ++i) palette[i * 4 + kAlpha] = 255;
  return PELMOR_OK;
}

// Stored row y, counted from the first in the file, is texture row y of a bottom-up
// bitmap (the texture's own order).
uint8_t* RowOf(Image& out, const Info& info, uint32_t y) { return out.Row(info.topDown ? out.height - 1 - y : y); }

// RLE4 and RLE8: the indices first, 0 where the data skips; then the palette.
ConvertResult DecodeRle(ByteReader& data, const Info& info, const std::vector<uint8_t>& palette, Image& out) {
  const uint32_t width = out.width, height = out.height;
  std::vector<uint8_t> index;
  try {
    index.assign(size_t{width} * height, 0);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  const bool four = info.compression == kRle4;
  uint64_t x = 0, y = 0;
  auto put = [&](uint8_t v) {
    if (x < width && y < height) index[static_cast<size_t>(y * width + x)] = v;  // past the row's end: dropped
    ++x;
  };
  for (;;) {
    if (y >= height) break;
    uint8_t n = 0, v = 0;
    if (!data.U8(n) || !data.U8(v)) return kInvalid;  // cut before the end of the bitmap
    if (n > 0) {
      for (unsigned k = 0; k < n; ++k) put(four ? static_cast<uint8_t>(k % 2 ? v & 15 : v >> 4) : v);
    } else if (v == 0) {
      x = 0, ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      uint8_t dx = 0, dy = 0;
      if (!data.U8(dx) || !data.U8(dy)) return kInvalid;
      x += dx, y += dy;
    } else {
      const unsigned bytes = four ? (v + 1u) / 2u : v;
      const uint8_t* p = data.Take(bytes + (bytes & 1u));  // padded to an even size
      if (!p) return kInvalid;
      for (unsigned k = 0; k < v; ++k) put(four ? static_cast<uint8_t>(k % 2 ? p[k / 2] & 15 : p[k / 2] >> 4) : p[k]);
    }
  }
  for (uint32_t r = 0; r < height; ++r) {
    uint8_t* dst = RowOf(out, info, r);
    for (uint32_t c = 0; c < width; ++c, dst += 4)
      for (size_t b = 0; b < 4; ++b) dst[b] = palette[index[size_t{r} * width + c] * 4 + b];
  }
  return PELMOR_OK;
}

// Uncompressed rows of stride bytes: palette indices, 24-bit B, G, R, or 16 and 32-bit
// values cut by their masks.
void DecodeRows(ByteReader& data, const Info& info, uint64_t stride, const std::vector<uint8_t>& palette, Image& out) {
  const uint16_t bits = info.bits;
  // A BI_RGB image of 16 bits is 5-5-5; of 32 bits, its fourth byte is unused.
  Field red(0x7C00), green(0x03E0), blue(0x001F), alpha;
  if (info.hasMasks) red = Field(info.masks[0]), green = Field(info.masks[1]), blue = Field(info.masks[2]),
                     alpha = Field(info.masks[3]);
  else if (bits == 32) red = Field(0xFF0000), green = Field(0xFF00), blue = Field(0xFF);

  for (uint32_t r = 0; r < out.height; ++r) {
    const uint8_t* src = data.Take(stride);
    uint8_t* dst = RowOf(out, info, r);
    for (uint32_t c = 0; c < out.width; ++c, dst += 4) {
      if (info.Paletted()) {
        const unsigned byte = bits == 8 ? src[c] : bits == 4 ? src[c / 2] : src[c / 8];
        const unsigned i = bits == 8 ? byte : bits == 4 ? (byte >> (c % 2 ? 0u : 4u)) & 15u : (byte >> (7u - c % 8u)) & 1u;
        for (size_t b = 0; b < 4; ++b) dst[b] = palette[i * 4 + b];
      } else if (bits == 24) {
        dst[kBlue] = src[3 * c];
        dst[kGreen] = src[3 * c + 1];
        dst[kRed] = src[3 * c + 2];
        dst[kAlpha] = 255;
      } else {
        const uint32_t v = bits == 16 ? uint32_t(src[2 * c + 1] << 8 | src[2 * c])
                                      : uint32_t{src[4 * c + 3]} << 24 | uint32_t{src[4 * c + 2]} << 16 |
                                            uint32_t{src[4 * c + 1]} << 8 | src[4 * c];
        dst[kRed] = red.Get(v, 0);
        dst[kGreen] = green.Get(v, 0);
        dst[kBlue] = blue.Get(v, 0);
        dst[kAlpha] = alpha.Get(v, 255);
      }
    }
  }
}

// The file and info headers, checked; in is left after them.
ConvertResult ReadHeaders(ByteReader& in, Info& info, uint32_t& dataOffset) {
  if (!in.Skip(10) || !in.U32Le(dataOffset) || !in.U32Le(info.headerSize) || !IsHeaderSize(info.headerSize))
    return kInvalid;
  if (const ConvertResult r = ReadInfo(in, info); r != PELMOR_OK) return r;
  return CheckLayout(info);
}

ConvertResult DecodeBmpInto(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels) {
  if (!LooksLikeBmp(file, size)) return PELMOR_NOT_PSD;
  ByteReader in(file, size);
  Info info;
  uint32_t dataOffset = 0;
  if (const ConvertResult r = ReadHeaders(in, info, dataOffset); r != PELMOR_OK) return r;
  std::vector<uint8_t> palette;
  if (const ConvertResult r = ReadPalette(in, info, palette); r != PELMOR_OK) return r;

  if (dataOffset > size) return kInvalid;
  ByteReader data(file + dataOffset, size - dataOffset);
  const auto width = static_cast<uint32_t>(info.width);
  const auto height = static_cast<uint32_t>(info.height);
  const uint64_t stride = (uint64_t{width} * info.bits + 31) / 32 * 4;
  if (!info.Rle() && stride * height > data.Remaining()) return kInvalid;
  if (const ConvertResult r = NewImageWithin(width, height, maxTexels, out); r != PELMOR_OK) return r;
  if (info.Rle()) return DecodeRle(data, info, palette, out);
  DecodeRows(data, info, stride, palette, out);
  return PELMOR_OK;
}

}  // namespace

ConvertResult CheckBmpHeader(const uint8_t* file, size_t size) {
  if (!LooksLikeBmp(file, size)) return PELMOR_NOT_PSD;
  ByteReader in(file, size);
  Info info;
  uint32_t dataOffset = 0;
  return ReadHeaders(in, info, dataOffset);
}

bool BmpSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height) {
  if (n < 26) return false;
  ByteReader in(head, n);
  uint32_t headerSize = 0;
  in.Skip(14);
  in.U32Le(headerSize);
  if (headerSize == 12) {  // the old header has 16-bit sides
    uint16_t w = 0, h = 0;
    in.U16Le(w);
    in.U16Le(h);
    width = w;
    height = h;
    return true;
  }
  uint32_t h = 0;
  in.U32Le(width);
  in.U32Le(h);
  height = h < 0x80000000u ? h : 0u - h;  // negative: rows top-down
  return true;
}

DataEnd BmpDataEnd(const uint8_t* file, size_t size) {
  if (size < 18) return {"header", 18};
  const uint32_t headerSize = uint32_t{file[14]} | uint32_t{file[15]} << 8 | uint32_t{file[16]} << 16 |
                              uint32_t{file[17]} << 24;
  if (IsHeaderSize(headerSize) && 14 + headerSize > size) return {"header", 14 + uint64_t{headerSize}};
  ByteReader in(file, size);
  Info info;
  uint32_t dataOffset = 0;
  if (ReadHeaders(in, info, dataOffset) != PELMOR_OK) return {};
  const uint64_t stride = (static_cast<uint64_t>(info.width) * info.bits + 31) / 32 * 4;
  // RLE data is as long as the header says; where it does not say, only decoding can tell.
  const uint64_t bytes = info.Rle() ? info.imageSize : stride * static_cast<uint64_t>(info.height);
  const uint64_t end = uint64_t{dataOffset} + bytes;
  return bytes > 0 && end > size ? DataEnd{"image data", end} : DataEnd{};
}

ConvertResult DecodeBmp(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels) {
  return DecodeAside([&](Image& image) { return DecodeBmpInto(file, size, image, maxTexels); }, out);
}

}  // namespace pelmor
