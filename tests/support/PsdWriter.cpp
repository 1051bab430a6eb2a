/*
 * Builds Photoshop documents in memory and works out the texture bytes a conversion of them should
 * give. Pixel planes come from a generator or the caller, go into a Psd, and are serialised in
 * file order: header, three length-prefixed sections, compression word, image data. The expected
 * texture is computed straight from the same planes and never from the encoded bytes, so the two
 * results can be compared independently. Nothing is kept between calls, and equal arguments give
 * equal bytes as long as the caller's byte function does too.
 */
#include "PsdWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace pelmor_test {
namespace {

// Big-endian, and bits above the low 16 are dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
void Section(Bytes& b, const Bytes& s, bool wide) {
  if (wide) Put32(b, 0);
  Put32(b, static_cast<uint32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

Bytes Deflate(const Bytes& in) {
  // size goes in as the worst-case capacity and comes back from compress2 as the real length,
  // hence the resize afterwards.
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6) != Z_OK)
    throw std::runtime_error("compress2");
  out.resize(size);
  return out;
}

}  // namespace

std::vector<Bytes> PatternPlanes(uint32_t width, uint32_t height, uint16_t channels, uint32_t seed) {
  std::vector<Bytes> planes(channels, Bytes(size_t{width} * height));
  uint32_t state = seed * 2654435761u + 1;
  for (uint16_t c = 0; c < channels; ++c)
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        // Steps for every pixel, even where the value goes unused, so noise depends only on seed
        // and position.
        state = state * 1664525u + 1013904223u;
        uint8_t v;
        // In row 0 of plane 0, x 0-7 is flat, 8-15 ramp, 16-23 noise, then it repeats; each row
        // and plane shifts the cycle by one.
        switch ((x / 8 + y + c) % 3) {
          case 0: v = static_cast<uint8_t>(40 * c + y); break;           // flat run
          case 1: v = static_cast<uint8_t>(x * 5 + y * 3 + c); break;   // ramp
          default: v = static_cast<uint8_t>(state >> 24); break;        // noise
        }
        planes[c][size_t{y} * width + x] = v;
      }
  return planes;
}

std::vector<Bytes> CountedPlanes(uint32_t width, uint32_t height, uint16_t channels,
                                 const std::function<uint8_t(size_t)>& byte) {
  const size_t size = size_t{width} * height;
  std::vector<Bytes> planes(channels, Bytes(size));
  for (size_t c = 0; c < channels; ++c)
    for (size_t i = 0; i < size; ++i) planes[c][i] = byte(c * size + i);
  return planes;
}

Bytes PackBitsRow(const uint8_t* row, size_t width) {
  Bytes out;
  size_t i = 0;
  while (i < width) {
    size_t run = 1;
    while (i + run < width && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      // A run of 2 is stored as 255 and one of 128 as 129.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // Here row[i] differs from its successor or is the last byte, so the literal takes at least
    // one byte and the count below cannot wrap. It stops before the next equal pair: 1 2 2 gives 0
    // 1, then 255 2.
    const size_t start = i;
    while (i < width && i - start < 128 && !(i + 1 < width && row[i] == row[i + 1])) ++i;
    out.push_back(static_cast<uint8_t>(i - start - 1));
    out.insert(out.end(), row + start, row + i);
  }
  return out;
}

size_t ImageDataOffset(const Psd& psd) {
  // Must mirror the layout EncodePsd writes: a 26-byte header, then each section with its length
  // field. Version 1 with empty sections gives 38.
  return 26 + 4 + psd.colourMode.size() + 4 + psd.resources.size() + (psd.version == 2 ? 8 : 4) +
         psd.layers.size();
}

Bytes EncodePsd(const Psd& psd) {
  Bytes b = {'8', 'B', 'P', 'S'};
  Put16(b, psd.version);
  b.insert(b.end(), 6, 0);
  Put16(b, psd.channels);
  Put32(b, psd.height);
  Put32(b, psd.width);
  Put16(b, psd.depth);
  Put16(b, psd.mode);
  const bool wide = psd.version == 2;
  Section(b, psd.colourMode, false);
  Section(b, psd.resources, false);
  Section(b, psd.layers, wide);
  Put16(b, psd.compression);
  const size_t width = psd.width;
  // The whole word is already written; only its low byte selects the encoding, and values other
  // than 1 to 3 store the planes raw.
  switch (psd.compression & 0xFF) {
    case 1: {
      // The counts of all rows precede the first row's data, so the two are gathered apart.
      Bytes counts, rows;
      auto add = [&](const Bytes& row) {
        if (wide) Put32(counts, static_cast<uint32_t>(row.size()));
        else Put16(counts, static_cast<uint32_t>(row.size()));
        rows.insert(rows.end(), row.begin(), row.end());
      };
      if (!psd.rows.empty())
        for (const Bytes& row : psd.rows) add(row);
      else
        for (const Bytes& plane : psd.planes)
          for (uint32_t y = 0; y < psd.height; ++y) add(PackBitsRow(plane.data() + y * width, width));
      b.insert(b.end(), counts.begin(), counts.end());
      b.insert(b.end(), rows.begin(), rows.end());
      break;
    }
    case 2:
    case 3: {
      Bytes all;
      for (const Bytes& plane : psd.planes) all.insert(all.end(), plane.begin(), plane.end());
      // Each byte becomes its difference from the left neighbour, modulo 256. Going right to left
      // keeps that neighbour unmodified: 10 13 15 becomes 10 3 2. The first byte of a row stays as
      // is.
      if ((psd.compression & 0xFF) == 3)
        for (size_t r = 0; r * width < all.size(); ++r)
          for (size_t x = width - 1; x >= 1; --x)
            all[r * width + x] = static_cast<uint8_t>(all[r * width + x] - all[r * width + x - 1]);
      const Bytes z = Deflate(all);
      b.insert(b.end(), z.begin(), z.end());
      break;
    }
    default:
      for (const Bytes& plane : psd.planes) b.insert(b.end(), plane.begin(), plane.end());
  }
  return b;
}

Bytes ExpectedRaw(uint32_t width, uint32_t height, uint16_t channels, const std::vector<Bytes>& planes) {
  // Levels held top-down as R, G, B, A per pixel; flipped and reordered on output.
  std::vector<uint8_t> level(size_t{width} * height * 4);
  // Missing channels read as 255, so three planes give opaque alpha; planes past the fourth are
  // ignored.
  for (size_t i = 0; i < size_t{width} * height; ++i)
    for (int c = 0; c < 4; ++c) level[i * 4 + c] = c < channels ? planes[c][i] : 255;
  Bytes out = {'i', 'p', 'a', 'R', '8', '8', '8', '8', 0, 0};
  uint16_t levels = 0;
  // Has to agree with the loop that writes the levels: 8 x 2 gives 8 x 2 and 4 x 1, so 2.
  for (uint32_t w = width, h = height; w && h; w /= 2, h /= 2) ++levels;
  for (uint32_t v : {uint32_t{levels}, width, height}) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  uint32_t w = width, h = height;
  for (;;) {
    for (uint32_t y = h; y-- > 0;)
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = &level[(size_t{y} * w + x) * 4];
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
      }
    if (w < 2 || h < 2) break;
    // Halving rounds down, so an odd last row or column is left out: width 5 becomes 2 and reads
    // columns 0 to 3.
    std::vector<uint8_t> next(size_t{w / 2} * (h / 2) * 4);
    for (uint32_t y = 0; y < h / 2; ++y)
      for (uint32_t x = 0; x < w / 2; ++x)
        for (int c = 0; c < 4; ++c) {
          auto at = [&](uint32_t yy, uint32_t xx) { return unsigned{level[(size_t{yy} * w + xx) * 4 + c]}; };
          next[(size_t{y} * (w / 2) + x) * 4 + c] =
              static_cast<uint8_t>((at(2 * y, 2 * x) + at(2 * y, 2 * x + 1) + at(2 * y + 1, 2 * x) + at(2 * y + 1, 2 * x + 1)) / 4);
        }
    // w and h still describe the old level while it is being sampled, so they are halved only
    // after the swap.
    level.swap(next);
    w /= 2;
    h /= 2;
  }
  return out;
}

}  // namespace pelmor_test
