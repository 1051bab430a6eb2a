// Photoshop documents (PSD and PSB) in every mode the command reads: bitmap, greyscale,
// indexed and RGB at 1, 8, 16 and 32 bits, raw, PackBits, ZIP and ZIP with prediction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "formats/Picture.h"
#include "formats/TexelBudget.h"
#include "formats/psd/PsdHeader.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// -2 for a mode, depth or channel count of the header that DecodePsd refuses; else 0.
ConvertResult CheckPsdPictureMode(const PsdHeader& header);

// DecodePicture's codes; maxTexels as NewImage's.
ConvertResult DecodePsd(const uint8_t* file, size_t size, Image& out, uint64_t maxTexels = kMaxTexels,
                        const PictureRequest& request = {});

}  // namespace pelmor
