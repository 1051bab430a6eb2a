// The whole-image stages of a conversion with options (un-matte, bleed, resize, the mip
// chain) and the writing of every level, for a picture already decoded.
#pragma once

#include "ConversionOptions.h"
#include "Image.h"
#include "TextureFile.h"
#include "platform/FileAccess.h"

namespace pelmor {

// Refuses (decoded = -3) a picture whose sides are not powers of two after the stages.
TextureWrite RunWholeImageStages(Image& image, const ConversionOptions& options, platform::OutputFile& out);

}  // namespace pelmor
