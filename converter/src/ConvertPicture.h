// The conversion of every picture kind the command reads (options.strict false): the
// file decoded whole by DecodePicture, then the whole-image stages and the one writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ConversionOptions.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// file is the mapped input. Everything that can refuse the picture (its kind, mode, data,
// memory, and sides that are not powers of two without resizing) is found before any file
// is touched.
ConvertResult ConvertPicture(const char* path, const uint8_t* file, size_t size, const ConversionOptions& options);

}  // namespace pelmor
