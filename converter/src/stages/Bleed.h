// Gives the empty space of a cut-out texture the colour of its nearest visible texels, so
// that neither the game's bilinear filtering nor the mip chain pulls in the colour that
// happens to lie under alpha 0.
#pragma once

#include <cstdint>
#include <functional>

#include "Image.h"

namespace pelmor {

// Every texel with alpha 0 takes the colour of the visible texels (alpha > 0) nearest to
// it in Euclidean distance, their average (rounded) where several are equally near.
// Alpha and visible texels never change; an image with no visible texel is left as it
// is. An exact distance transform, linear in the texel count: a column pass, then the
// lower envelope of parabolas along each row.
// rowsFinal, when given, is told in order how many rows from the bottom no stage of the
// bleed will change any more (one call at a time, from any of its threads), so that they
// can be written while it works on the rest.
using RowsFinal = std::function<void(uint32_t rows)>;
void Bleed(Image& image, const RowsFinal& rowsFinal = {});

}  // namespace pelmor
