/*
 * Reads TGA files held in memory. ReadHeader and IsKnown decide whether a header is taken, and
 * DecodeTgaInto then passes over the ID, loads any colour map and writes the pixels, raw or RLE,
 * as B, G, R, A. TgaDataEnd walks the same layout without decoding, to tell where the data should
 * end.
 */
#include "formats/Tga.h"

#include <utility>
#include <vector>

#include "formats/ByteReader.h"

namespace pelmor {
namespace {

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;

struct Header {
  uint8_t idLength, mapType, type;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t width, height;
  uint8_t pixelBits, descriptor;
};

bool ReadHeader(ByteReader& in, Header& h) {
  // The two origin fields are read into one local only to step over them; the fields add up to 18
  // bytes.
  uint16_t origin = 0;
  return in.U8(h.idLength) && in.U8(h.mapType) && in.U8(h.type) && in.U16Le(h.mapFirst) && in.U16Le(h.mapLength) &&
         in.U8(h.mapEntryBits) && in.U16Le(origin) && in.U16Le(origin) && in.U16Le(h.width) &&
         in.U16Le(h.height) && in.U8(h.pixelBits) && in.U8(h.descriptor);
}

bool IsColourBits(uint8_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

bool IsKnown(const Header& h) {
  if (h.mapType > 1 || (h.descriptor & 0xC0) != 0) return false;  // no interleaved rows
  if (h.mapType == 1 && !IsColourBits(h.mapEntryBits)) return false;
  // Bit 3 marks RLE, so clearing it folds types 9, 10 and 11 onto 1, 2 and 3.
  switch (h.type & ~8u) {
    case 1: return h.mapType == 1 && (h.pixelBits == 8 || h.pixelBits == 16);
    case 2: return IsColourBits(h.pixelBits);
    case 3: return h.pixelBits == 8 || h.pixelBits == 16;
    default: return false;
  }
}

// One stored colour (15, 16, 24 or 32 bits, little-endian) as B, G, R, A.
void ColourTexel(const uint8_t* p, unsigned bits, bool alpha, uint8_t* dst) {
  // Five bits each for blue, green and red from the low end; a value of 16 widens to 132 and 31 to
  // 255. The top bit is alpha only at 16 bits and only when the descriptor declares alpha;
  // otherwise the texel is opaque.
  if (bits <= 16) {
    const uint32_t v = uint32_t(p[1] << 8 | p[0]);
    dst[kBlue] = Widen(v & 31, 5);
    dst[kGreen] = Widen(v >> 5 & 31, 5);
    dst[kRed] = Widen(v >> 10 & 31, 5);
    dst[kAlpha] = alpha && bits == 16 && !(v & 0x8000) ? 0 : 255;
  } else {
    dst[kBlue] = p[0];
    dst[kGreen] = p[1];
    dst[kRed] = p[2];
    dst[kAlpha] = alpha && bits == 32 ? p[3] : 255;
  }
}

}  // namespace

// Sides are not looked at, so a header with a side of 0 passes here and is refused in
// DecodeTgaInto.
bool LooksLikeTga(const uint8_t* file, size_t size) {
  ByteReader in(file, size);
  Header h{};
  return ReadHeader(in, h) && IsKnown(h);
}

bool TgaSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height) {
  ByteReader in(head, n);
  uint16_t w = 0, h = 0;
  if (n < 18 || !in.Skip(12) || !in.U16Le(w) || !in.U16Le(h)) return false;
  width = w;
  height = h;
  return true;
}

static ConvertResult DecodeTgaInto(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels) {
  ByteReader in(file, size);
  Header h{};
  // A header cut short is damage, while a complete one that IsKnown rejects is reported as another
  // kind of file.
  if (!ReadHeader(in, h)) return kInvalid;
  if (!IsKnown(h)) return PELMOR_NOT_PSD;
  // The descriptor's alpha bits say whether the stored alpha means anything.
  const bool alpha = (h.descriptor & 0x0F) != 0;
  const bool topDown = (h.descriptor & 0x20) != 0;
  const bool rightToLeft = (h.descriptor & 0x10) != 0;
  const unsigned pixelBytes = (h.pixelBits + 7u) / 8u;
  const unsigned kind = h.type & ~8u;
  const bool rle = (h.type & 8) != 0;

  if (!in.Skip(h.idLength)) return kInvalid;
  std::vector<uint8_t> map;  // B, G, R, A per entry
  if (h.mapType == 1) {
    const unsigned entryBytes = (h.mapEntryBits + 7u) / 8u;
    // Taken even when the pixels hold colours themselves, since the map lies before them and must
    // be passed.
    const uint8_t* stored = in.Take(uint64_t{h.mapLength} * entryBytes);
    if (!stored) return kInvalid;
    if (kind == 1) {
      map.resize(size_t{h.mapLength} * 4);
      for (size_t i = 0; i < h.mapLength; ++i) ColourTexel(stored + i * entryBytes, h.mapEntryBits, alpha, &map[i * 4]);
    }
  }

  if (h.width == 0 || h.height == 0) return kInvalid;
  const uint64_t count = uint64_t{h.width} * h.height;
  // RLE packs at most 128 pixels into a header byte and one pixel.
  const uint64_t least = rle ? (count + 127) / 128 * (1 + pixelBytes) : count * pixelBytes;
  // Tested before the image is allocated: 256 x 256 at 24 bits needs 196608 bytes raw, but as RLE
  // at least 512 packets of 4 bytes, 2048.
  if (least > in.Remaining()) return kInvalid;
  if (const ConvertResult r = NewImageWithin(h.width, h.height, maxTexels, out); r != PELMOR_OK) return r;

  auto texel = [&](const uint8_t* p, uint8_t* dst) {
    if (kind == 2) {
      ColourTexel(p, h.pixelBits, alpha, dst);
    } else if (kind == 3) {
      dst[kBlue] = dst[kGreen] = dst[kRed] = p[0];
      dst[kAlpha] = alpha && h.pixelBits == 16 ? p[1] : 255;
    } else {
      const uint32_t index = h.pixelBits == 16 ? uint32_t(p[1] << 8 | p[0]) : p[0];
      // Indices count from mapFirst: with mapFirst 16 and mapLength 4 only 16 to 19 are valid. The
      // first test keeps the unsigned subtraction from wrapping.
      if (index < h.mapFirst || index - h.mapFirst >= h.mapLength) return false;
      for (size_t b = 0; b < 4; ++b) dst[b] = map[(index - h.mapFirst) * 4 + b];
    }
    return true;
  };
  // Pixels come in file order: rows from the bottom (or the top) and left to right (or not).
  auto destination = [&](uint64_t i) {
    // Position follows from the pixel's number alone, so an RLE packet may run on from one row
    // into the next.
    const auto row = static_cast<uint32_t>(i / h.width);
    auto column = static_cast<uint32_t>(i % h.width);
    if (rightToLeft) column = h.width - 1u - column;
    return out.Row(topDown ? h.height - 1u - row : row) + size_t{column} * 4;
  };

  // A raw file is handled as one literal run of all its pixels; an RLE file takes one packet per
  // pass.
  for (uint64_t i = 0; i < count;) {
    uint64_t run = count - i;
    bool repeat = false;
    if (rle) {
      uint8_t packet = 0;
      if (!in.U8(packet)) return kInvalid;
      repeat = (packet & 0x80) != 0;
      if (run > (packet & 0x7Fu) + 1u) run = (packet & 0x7Fu) + 1u;  // a run past the end is cut there
    }
    // A repeat packet stores one pixel, a literal one stores each. The run is already cut to the
    // pixels left, so no bytes are asked for beyond the last one.
    const uint8_t* p = in.Take(uint64_t{repeat ? 1u : run} * pixelBytes);
    if (!p) return kInvalid;
    for (uint64_t k = 0; k < run; ++k, ++i)
      if (!texel(repeat ? p : p + k * pixelBytes, destination(i))) return kInvalid;
  }
  // Bytes after the last pixel are not looked at.
  return PELMOR_OK;
}

DataEnd TgaDataEnd(const uint8_t* file, size_t size) {
  ByteReader in(file, size);
  Header h{};
  if (!ReadHeader(in, h)) return {"header", 18};
  // Map bytes count only when mapType is 1, whatever the other map fields hold.
  const uint64_t mapBytes = uint64_t{h.mapType == 1 ? h.mapLength : 0u} * ((h.mapEntryBits + 7u) / 8u);
  const uint64_t pixels = 18 + uint64_t{h.idLength} + mapBytes;
  if (pixels > size) return {"header", pixels};
  const unsigned pixelBytes = (h.pixelBits + 7u) / 8u;
  const uint64_t count = uint64_t{h.width} * h.height;
  if (!(h.type & 8)) {
    const uint64_t end = pixels + count * pixelBytes;
    return end > size ? DataEnd{"image data", end} : DataEnd{};
  }
  // RLE: each packet's header byte, then one pixel or as many as it counts.
  uint64_t at = pixels;
  for (uint64_t i = 0; i < count;) {
    // The file ended where a packet's header byte was due; how long the missing packets are cannot
    // be known, so the end is given as 0.
    if (at >= size) return {"image data", 0};
    const uint8_t packet = file[at];
    const uint64_t run = (packet & 0x7Fu) + 1u;
    // At 24 bits, packet 0x83 takes 1 + 3 bytes and 0x03 takes 1 + 12, both for 4 pixels.
    at += 1 + ((packet & 0x80) ? 1 : run) * pixelBytes;
    i += run;
  }
  return at > size ? DataEnd{"image data", at} : DataEnd{};  // the last packet is cut
}

ConvertResult DecodeTga(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels) {
  // Decoding can fail with the image partly written, so it fills the image DecodeAside passes in
  // and not out directly.
  return DecodeAside([&](Image& image) { return DecodeTgaInto(file, size, image, maxTexels); }, out);
}

}  // namespace pelmor
