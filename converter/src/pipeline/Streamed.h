// The library's own conversion: level 0 streamed from the document's image data in
// strips, the chain reduced from each strip as it is written.
#pragma once

#include "ConversionOptions.h"
#include "formats/psd/PsdHeader.h"
#include "pelmor/pelmor.h"
#include "platform/FileAccess.h"

namespace pelmor {

// Reads only what it needs of input, as it needs it, and refuses a texture whose bytes
// could not all be read.
ConvertResult ConvertImage(const char* path, const platform::MappedInput& input, const PsdHeader& header,
                           bool layers, ConversionReport& report);

}  // namespace pelmor
