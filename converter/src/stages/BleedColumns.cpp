#include "stages/BleedColumns.h"

#include <algorithm>
#include <cstddef>

#include "stages/Parallel.h"

namespace pelmor {

bool BleedBands::HasEmpty(uint32_t band) const {
  const auto first = rowHasEmpty.begin() + ptrdiff_t{band} * rows;
  const auto last = band + 1 == count ? rowHasEmpty.end() : first + rows;
  return std::find(first, last, 1) != last;
}

BleedBands FindBleedBands(const Image& image, uint32_t rowsPerBand) {
  const uint32_t w = image.width;
  const uint32_t h = image.height;
  BleedBands bands;
  bands.rows = rowsPerBand;
  bands.count = (h + rowsPerBand - 1) / rowsPerBand;
  const size_t cells = size_t{bands.count} * w;
  bands.below.resize(cells);
  bands.above.resize(cells);
  bands.rowHasEmpty.resize(h);
  bands.columnEmpty.resize(w);

  // Each band's own last and first visible row per column, for now in below and above.
  ParallelFor(bands.count, size_t{rowsPerBand} * w, [&](size_t begin, size_t end) {
    for (size_t b = begin; b < end; ++b) {
      uint16_t* __restrict last = bands.below.data() + b * w;
      uint16_t* __restrict first = bands.above.data() + b * w;
      std::fill(last, last + w, kNoSite);
      std::fill(first, first + w, kNoSite);
      const uint32_t y0 = static_cast<uint32_t>(b) * rowsPerBand;
      const uint32_t y1 = std::min(h, y0 + rowsPerBand);
      for (uint32_t y = y0; y < y1; ++y) {
        const uint8_t* __restrict alpha = image.Row(y) + kAlpha;
        const uint16_t row = static_cast<uint16_t>(y);
        uint8_t empty = 0;
        for (uint32_t x = 0; x < w; ++x) {
          const bool visible = alpha[4 * size_t{x}] != 0;
          last[x] = visible ? row : last[x];
          empty |= static_cast<uint8_t>(!visible);
        }
        bands.rowHasEmpty[y] = empty;
      }
      for (uint32_t y = y1; y-- > y0;) {
        const uint8_t* __restrict alpha = image.Row(y) + kAlpha;
        const uint16_t row = static_cast<uint16_t>(y);
        for (uint32_t x = 0; x < w; ++x) first[x] = alpha[4 * size_t{x}] != 0 ? row : first[x];
      }
    }
  });

  // Then what lies under and over each band: a walk up and one down every column.
  constexpr uint32_t kColumns = 256;
  ParallelFor((w + kColumns - 1) / kColumns, size_t{bands.count} * kColumns * 2, [&](size_t begin, size_t end) {
    const uint32_t x0 = static_cast<uint32_t>(begin) * kColumns;
    const uint32_t x1 = std::min(w, static_cast<uint32_t>(end) * kColumns);
    std::vector<uint16_t> carry(x1 - x0, kNoSite);
    uint16_t* __restrict c = carry.data();
    for (uint32_t b = 0; b < bands.count; ++b) {
      uint16_t* __restrict cell = bands.below.data() + size_t{b} * w + x0;
      for (uint32_t i = 0; i < x1 - x0; ++i) {
        const uint16_t own = cell[i];
        cell[i] = c[i];
        c[i] = own != kNoSite ? own : c[i];
      }
    }
    for (uint32_t i = 0; i < x1 - x0; ++i) bands.columnEmpty[x0 + i] = c[i] == kNoSite;
    std::fill(carry.begin(), carry.end(), kNoSite);
    for (uint32_t b = bands.count; b-- > 0;) {
      uint16_t* __restrict cell = bands.above.data() + size_t{b} * w + x0;
      for (uint32_t i = 0; i < x1 - x0; ++i) {
        const uint16_t own = cell[i];
        cell[i] = c[i];
        c[i] = own != kNoSite ? own : c[i];
      }
    }
  });
  bands.anyVisible = std::find(bands.columnEmpty.begin(), bands.columnEmpty.end(), 0) != bands.columnEmpty.end();
  return bands;
}

void FindBandSites(const Image& image, const BleedBands& bands, uint32_t band, uint16_t* sites,
                   std::vector<uint16_t>& below, std::vector<int32_t>& above) {
  const uint32_t w = image.width;
  const uint32_t y0 = band * bands.rows;
  const uint32_t y1 = std::min(image.height, y0 + bands.rows);
  // Pass down: the nearest visible row at or below y, or kSiteTie for none. Written as
  // selects, so that the compiler takes many columns at once.
  const uint16_t* __restrict under = bands.below.data() + size_t{band} * w;
  uint16_t* __restrict l = below.data();
  for (uint32_t i = 0; i < w; ++i) l[i] = under[i] == kNoSite ? kSiteTie : under[i];
  for (uint32_t y = y0; y < y1; ++y) {
    const uint16_t row = static_cast<uint16_t>(y);
    if (!bands.rowHasEmpty[y]) {  // its sites are never read
      std::fill(l, l + w, row);
      continue;
    }
    const uint8_t* __restrict alpha = image.Row(y) + kAlpha;
    uint16_t* __restrict out = sites + size_t{y - y0} * w;
    for (uint32_t i = 0; i < w; ++i) {
      l[i] = alpha[4 * size_t{i}] != 0 ? row : l[i];
      out[i] = l[i];
    }
  }
  // Pass up: the nearest visible row at or above y (kNoRow for none), against the one found
  // below. A texel is visible exactly where the pass down found its own row.
  constexpr int32_t kNoRow = 0x10000;
  const uint16_t* __restrict over = bands.above.data() + size_t{band} * w;
  int32_t* __restrict a = above.data();
  for (uint32_t i = 0; i < w; ++i) a[i] = over[i] == kNoSite ? kNoRow : over[i];
  for (uint32_t y = y1; y-- > y0;) {
    const int32_t row = static_cast<int32_t>(y);
    if (!bands.rowHasEmpty[y]) {
      std::fill(a, a + w, row);
      continue;
    }
    uint16_t* __restrict out = sites + size_t{y - y0} * w;
    for (uint32_t i = 0; i < w; ++i) {
      int32_t& u = a[i];
      const int32_t down = out[i];
      u = down == row ? row : u;
      const int32_t upDistance = u - row;                                    // huge when there is none
      const int32_t downDistance = down == kSiteTie ? kNoRow : row - down;  // likewise
      const int32_t site = upDistance < downDistance                 ? u
                           : upDistance == downDistance && upDistance != 0 ? (down | kSiteTie)
                                                                           : down;
      out[i] = u == kNoRow ? static_cast<uint16_t>(down) : static_cast<uint16_t>(site);
    }
  }
}

}  // namespace pelmor
