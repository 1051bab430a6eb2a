#include "stages/BleedColumns.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace pelmor {

// A texel is read as one word, its alpha the top byte.
static_assert(std::endian::native == std::endian::little);

// Left uninitialised: every cell is written before it is read.
BleedBands::BleedBands(const Image& image, uint32_t rowsPerBand)
    : width(image.width),
      height(image.height),
      rows(rowsPerBand),
      count((image.height + rowsPerBand - 1) / rowsPerBand),
      below(new uint16_t[size_t{count} * width]),
      above(new uint16_t[size_t{count} * width]),
      rowHasEmpty(new uint8_t[height]),
      columnEmpty(new uint8_t[width]) {}

bool BleedBands::HasEmpty(uint32_t band) const {
  const uint8_t* first = rowHasEmpty.get() + FirstRow(band);
  const uint8_t* last = rowHasEmpty.get() + EndRow(band);
  return std::find(first, last, 1) != last;
}

// The band's own last and first visible row per column, kept in below and above until
// CarryBandEdges turns them into the rows beyond the band.
void FindBandEdges(const Image& image, BleedBands& bands, uint32_t band) {
  const uint32_t w = bands.width;
  uint16_t* __restrict last = bands.below.get() + size_t{band} * w;
  uint16_t* __restrict first = bands.above.get() + size_t{band} * w;
  std::fill(last, last + w, kNoSite);
  std::fill(first, first + w, kNoSite);
  for (uint32_t y = bands.FirstRow(band); y < bands.EndRow(band); ++y) {
    const uint8_t* __restrict texels = image.Row(y);
    const uint16_t row = static_cast<uint16_t>(y);
    uint32_t empty = 0;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t texel;
      std::memcpy(&texel, texels + 4 * size_t{x}, 4);
      // Masks rather than conditions, so that the compiler takes many columns at once.
      const uint16_t visible = static_cast<uint16_t>(0 - static_cast<uint16_t>(texel >> (8 * kAlpha) != 0));
      const uint16_t firstSeen = static_cast<uint16_t>(visible & (0 - static_cast<uint16_t>(first[x] == kNoSite)));
      last[x] = static_cast<uint16_t>((row & visible) | (last[x] & ~visible));
      first[x] = static_cast<uint16_t>((row & firstSeen) | (first[x] & ~firstSeen));
      empty |= texel >> (8 * kAlpha) == 0;
    }
    bands.rowHasEmpty[y] = static_cast<uint8_t>(empty);
  }
}

// Then what lies under and over each band: a walk up and one down each column.
bool CarryBandEdges(BleedBands& bands, uint32_t x0, uint32_t x1) {
  const uint32_t w = bands.width;
  std::vector<uint16_t> carry(x1 - x0, kNoSite);
  uint16_t* __restrict c = carry.data();
  for (uint32_t b = 0; b < bands.count; ++b) {
    uint16_t* __restrict cell = bands.below.get() + size_t{b} * w + x0;
    for (uint32_t i = 0; i < x1 - x0; ++i) {
      const uint16_t own = cell[i];
      cell[i] = c[i];
      c[i] = own != kNoSite ? own : c[i];
    }
  }
  bool anyVisible = false;
  for (uint32_t i = 0; i < x1 - x0; ++i) {
    bands.columnEmpty[x0 + i] = c[i] == kNoSite;
    anyVisible = anyVisible || c[i] != kNoSite;
  }
  std::fill(carry.begin(), carry.end(), kNoSite);
  for (uint32_t b = bands.count; b-- > 0;) {
    uint16_t* __restrict cell = bands.above.get() + size_t{b} * w + x0;
    for (uint32_t i = 0; i < x1 - x0; ++i) {
      const uint16_t own = cell[i];
      cell[i] = c[i];
      c[i] = own != kNoSite ? own : c[i];
    }
  }
  return anyVisible;
}

void FindBandSites(const Image& image, const BleedBands& bands, uint32_t band, uint16_t* sites,
                   std::vector<uint16_t>& below, std::vector<int32_t>& above) {
  const uint32_t w = image.width;
  const uint32_t y0 = bands.FirstRow(band);
  const uint32_t y1 = bands.EndRow(band);
  // Pass down: the nearest visible row at or below y, or kSiteTie for none. Written as
  // selects, so that the compiler takes many columns at once.
  const uint16_t* __restrict under = bands.below.get() + size_t{band} * w;
  uint16_t* __restrict l = below.data();
  for (uint32_t i = 0; i < w; ++i) l[i] = under[i] == kNoSite ? kSiteTie : under[i];
  for (uint32_t y = y0; y < y1; ++y) {
    const uint16_t row = static_cast<uint16_t>(y);
    if (!bands.rowHasEmpty[y]) {  // its sites are never read
      std::fill(l, l + w, row);
      continue;
    }
    const uint8_t* __restrict texels = image.Row(y);
    uint16_t* __restrict out = sites + size_t{y - y0} * w;
    for (uint32_t i = 0; i < w; ++i) {
      uint32_t texel;
      std::memcpy(&texel, texels + 4 * size_t{i}, 4);
      l[i] = texel >> (8 * kAlpha) != 0 ? row : l[i];
      out[i] = l[i];
    }
  }
  // Pass up: the nearest visible row at or above y (kNoRow for none), against the one found
  // below. A texel is visible exactly where the pass down found its own row.
  constexpr int32_t kNoRow = 0x10000;
  const uint16_t* __restrict over = bands.above.get() + size_t{band} * w;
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
      const bool tie = (upDistance == downDistance) & (upDistance != 0);
      int32_t site = upDistance < downDistance ? u : down;
      site = tie ? (down | kSiteTie) : site;
      out[i] = static_cast<uint16_t>(u == kNoRow ? down : site);
    }
  }
}

}  // namespace pelmor
