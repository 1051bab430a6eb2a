// An indexed document's colour table, which both its flattened image and its layers'
// index channels point into.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/psd/PsdSections.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// 256 x R, G, B from the colour mode data, and the transparent index (image resource
// 0x0417) or -1.
struct Palette {
  std::vector<uint8_t> colours;
  int transparent = -1;
};

// 0, or 13 when the colour mode data holds fewer than 768 bytes.
ConvertResult ReadPalette(const PsdSections& s, Palette& palette);

}  // namespace pelmor
