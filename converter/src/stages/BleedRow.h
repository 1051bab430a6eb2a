// The row half of the bleed: the lower envelope of the columns' parabolas along one row.
#pragma once

#include <cstdint>
#include <vector>

#include "Image.h"

namespace pelmor {

struct BleedRowScratch {
  explicit BleedRowScratch(uint32_t width);
  std::vector<uint32_t> site;  // columns of the envelope's parabolas, left to right
  std::vector<int32_t> lift;   // each one's g^2 + i^2
  std::vector<int32_t> num;    // where each begins: num / den, den > 0 (den 0: from the start)
  std::vector<int32_t> den;
};

// Bleeds row y, given its sites (see BleedColumns.h) and the columns with no visible
// texel at all.
void BleedRow(Image& image, uint32_t y, const uint16_t* sites, const uint8_t* columnEmpty,
              BleedRowScratch& s);

}  // namespace pelmor
