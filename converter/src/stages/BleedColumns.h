// The column half of the bleed: for every texel, the nearest visible texel of its own
// column, found a band of rows at a time so that a band's sites are still in cache when
// its rows are bled.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Image.h"

namespace pelmor {

// A site: the row of the nearest visible texel of the column (the texel's own row when it
// is visible), with kSiteTie set when another lies as near on the other side (at 2y - row).
// Rows fit 15 bits, as no side exceeds 32768.
inline constexpr uint16_t kSiteTie = 0x8000;
inline constexpr uint16_t kSiteRow = 0x7FFF;

inline constexpr uint16_t kNoSite = 0xFFFF;

// What each band needs from the rest of the image, found in one read of the alpha: first
// FindBandEdges on every band, then CarryBandEdges on every column.
struct BleedBands {
  BleedBands(const Image& image, uint32_t rowsPerBand);
  uint32_t width, height;
  uint32_t rows;   // per band (the last may hold fewer)
  uint32_t count;
  std::unique_ptr<uint16_t[]> below;  // count x width: the nearest visible row under the band, kNoSite for none
  std::unique_ptr<uint16_t[]> above;  // likewise over the band
  std::unique_ptr<uint8_t[]> rowHasEmpty;
  std::unique_ptr<uint8_t[]> columnEmpty;  // the column holds no visible texel at all
  uint32_t FirstRow(uint32_t band) const { return band * rows; }
  uint32_t EndRow(uint32_t band) const { return band + 1 == count ? height : (band + 1) * rows; }
  bool HasEmpty(uint32_t band) const;
};

void FindBandEdges(const Image& image, BleedBands& bands, uint32_t band);
// Whether any of columns [x0, x1) holds a visible texel.
bool CarryBandEdges(BleedBands& bands, uint32_t x0, uint32_t x1);

// The sites of the band's rows into sites (its rows x width, bottom first). below and
// above are scratch of a width each.
void FindBandSites(const Image& image, const BleedBands& bands, uint32_t band, uint16_t* sites,
                   std::vector<uint16_t>& below, std::vector<int32_t>& above);

}  // namespace pelmor
