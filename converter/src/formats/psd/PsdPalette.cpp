/*
 * Copies the colour table out of its section, then scans the image resources for the transparent
 * index, returning that scan's result.
 */
#include "formats/psd/PsdPalette.h"

namespace pelmor {

ConvertResult ReadPalette(const PsdSections& s, Palette& palette) {
  if (s.colourData.size < 768) return PELMOR_ERROR_INVALID_DATA;
  palette.colours.assign(s.colourData.data, s.colourData.data + 768);
  return ForEachResource(s.resources, [&](uint16_t id, ByteSpan data) {
    if (id == 0x0417 && data.size >= 2) palette.transparent = data.data[0] << 8 | data.data[1];
  });
}

}  // namespace pelmor
