// The conversions with options: the picture decoded whole into an Image, the whole-image
// stages in their order (un-matte, bleed, resize), the mip chain, and every level written
// through the one writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ConversionOptions.h"
#include "formats/psd/PsdHeader.h"
#include "pelmor/pelmor.h"
#include "platform/FileAccess.h"

namespace pelmor {

// A document the library reads (8-bit RGB or RGBA), its rows made on every core. Reads
// only what it needs of input, as it needs it, and refuses a texture whose bytes could
// not all be read.
ConvertResult ConvertWholeImage(const char* path, const platform::MappedInput& input, const PsdHeader& header,
                                const ConversionOptions& options, ConversionReport& report);

// Every picture kind the command reads (options.strict false), decoded by DecodePicture;
// file is the whole input. Everything that can refuse the picture (its kind, mode, data,
// memory, and sides that are not powers of two without resizing) is found before any file
// is touched.
ConvertResult ConvertPicture(const char* path, const uint8_t* file, size_t size, const ConversionOptions& options,
                             ConversionReport& report);

}  // namespace pelmor
