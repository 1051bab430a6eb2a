#include "PsdGen.hpp"

#include <cstdio>
#include <vector>

namespace pelmor_bench {
namespace {

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// One channel row. The image is a patchwork of 64-pixel-high bands cut into tiles of
// varied width; each tile is flat, a gradient, a noisy gradient or noise, so a row
// mixes long runs, short runs and literals the way painted textures do.
void FillRow(uint8_t* row, uint32_t width, uint32_t y, uint32_t channel, uint32_t seed) {
  const uint32_t band = y / 64;
  uint32_t x = 0;
  uint32_t tile = 0;
  while (x < width) {
    const uint32_t h = Hash(seed * 0x9e3779b9U + band * 7919U + tile * 104729U);
    const uint32_t tileWidth = 32u + (h % 224u);
    const uint32_t end = x + tileWidth < width ? x + tileWidth : width;
    const uint32_t kind = (h >> 8) % 8u;
    const uint32_t base = (h >> 12) + channel * 77u;
    if (channel == 3 && kind < 5) {
      // Alpha is mostly opaque, with soft and hard edges elsewhere.
      for (; x < end; ++x) row[x] = 255;
    } else if (kind < 3) {
      for (; x < end; ++x) row[x] = static_cast<uint8_t>(base);
    } else if (kind < 5) {
      const uint32_t step = 1u + ((h >> 20) % 6u);
      for (; x < end; ++x) row[x] = static_cast<uint8_t>(base + (x / step) + y / 3u);
    } else if (kind < 7) {
      for (; x < end; ++x) {
        const uint32_t n = Hash(x * 31u + y * 131071u + channel * 17u + seed) % 9u;
        row[x] = static_cast<uint8_t>(base + x / 2u + n);
      }
    } else {
      for (; x < end; ++x) row[x] = static_cast<uint8_t>(Hash(x + y * 65537u + channel * 0x1000193u + seed));
    }
    ++tile;
  }
}

// The cut-out's alpha: discs of radius 100 with an 8-texel soft edge, one per 256 x 256 cell.
void FillCutoutAlpha(uint8_t* row, uint32_t width, uint32_t y) {
  const int dy = static_cast<int>(y % 256) - 128;
  for (uint32_t x = 0; x < width; ++x) {
    const int dx = static_cast<int>(x % 256) - 128;
    const int d2 = dx * dx + dy * dy;
    int a = 0;
    if (d2 <= 92 * 92) a = 255;
    else if (d2 < 100 * 100) a = (100 * 100 - d2) * 255 / (100 * 100 - 92 * 92);
    row[x] = static_cast<uint8_t>(a);
  }
}

void FillDocumentRow(uint8_t* row, uint8_t* alpha, uint32_t width, uint32_t y, uint32_t channel, const PsdShape& s) {
  if (!s.cutout) return FillRow(row, width, y, channel, s.seed);
  FillCutoutAlpha(alpha, width, y);
  if (channel == 3) {
    for (uint32_t x = 0; x < width; ++x) row[x] = alpha[x];
    return;
  }
  FillRow(row, width, y, channel, s.seed);
  for (uint32_t x = 0; x < width; ++x)
    row[x] = static_cast<uint8_t>((row[x] * alpha[x] + 255u * (255u - alpha[x]) + 127u) / 255u);
}

// Standard PackBits: repeats of 3 or more become a run, everything else literals.
void PackBits(const uint8_t* src, uint32_t n, std::vector<uint8_t>& out) {
  uint32_t i = 0;
  while (i < n) {
    uint32_t run = 1;
    while (i + run < n && run < 128 && src[i + run] == src[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(257u - run));
      out.push_back(src[i]);
      i += run;
      continue;
    }
    uint32_t start = i;
    uint32_t len = 0;
    while (i < n && len < 128) {
      if (i + 2 < n && src[i] == src[i + 1] && src[i] == src[i + 2]) break;
      ++i;
      ++len;
    }
    out.push_back(static_cast<uint8_t>(len - 1u));
    out.insert(out.end(), src + start, src + start + len);
  }
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xffffu);
}

}  // namespace

bool WritePsd(const std::string& path, const PsdShape& shape) {
  std::vector<uint8_t> head;
  head.insert(head.end(), {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0});
  Put16(head, shape.channels);
  Put32(head, shape.height);
  Put32(head, shape.width);
  Put16(head, 8);
  Put16(head, 3);
  Put32(head, 0);  // colour mode data
  Put32(head, 0);  // image resources
  if (shape.cutout) {
    Put32(head, 10);      // layer and mask information:
    Put32(head, 2);       //   layer info: only the count,
    Put16(head, 0xFFFF);  //   -1, the merged transparency in the fourth channel
    Put32(head, 0);       //   no global layer mask
  } else {
    Put32(head, 0);  // layer and mask information
  }
  Put16(head, shape.packbits ? 1 : 0);

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  std::vector<uint8_t> row(shape.width);
  std::vector<uint8_t> alpha(shape.width);
  if (!shape.packbits) {
    for (uint32_t c = 0; ok && c < shape.channels; ++c)
      for (uint32_t y = 0; ok && y < shape.height; ++y) {
        FillDocumentRow(row.data(), alpha.data(), shape.width, y, c, shape);
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
      }
  } else {
    std::vector<uint8_t> counts;
    std::vector<uint8_t> data;
    std::vector<uint8_t> packed;
    for (uint32_t c = 0; c < shape.channels; ++c)
      for (uint32_t y = 0; y < shape.height; ++y) {
        FillDocumentRow(row.data(), alpha.data(), shape.width, y, c, shape);
        packed.clear();
        PackBits(row.data(), shape.width, packed);
        Put16(counts, static_cast<uint32_t>(packed.size()));
        data.insert(data.end(), packed.begin(), packed.end());
      }
    ok = ok && std::fwrite(counts.data(), 1, counts.size(), f) == counts.size();
    ok = ok && std::fwrite(data.data(), 1, data.size(), f) == data.size();
  }
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

uint32_t MipLevelCount(uint32_t width, uint32_t height) {
  uint32_t n = 0;
  while (width >= 1 && height >= 1) {
    ++n;
    width >>= 1;
    height >>= 1;
  }
  return n;
}

uint64_t RawTextureSize(uint32_t width, uint32_t height) {
  uint64_t size = 16;
  while (width >= 1 && height >= 1) {
    size += uint64_t{width} * height * 4u;
    width >>= 1;
    height >>= 1;
  }
  return size;
}

}  // namespace pelmor_bench
