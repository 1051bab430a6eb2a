// One layer channel's image data (its compression word, then raw, PackBits or ZIP rows)
// decoded through the one row decoder into the compositor's samples.
#pragma once

#include <cstdint>

#include "formats/psd/LayerTree.h"
#include "formats/psd/PsdSections.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// width x height samples of depth bits into out: 0; 13 when the data does not hold them
// (or could not, however well compressed: nothing is allocated for rows the data cannot
// make), or a side above 32768; 8 when memory cannot be had. large: a version 2 document,
// whose PackBits counts are four bytes.
ConvertResult ReadChannelSamples(ByteSpan data, uint32_t width, uint32_t height, unsigned depth, bool large,
                                 psd::Samples& out);

}  // namespace pelmor
