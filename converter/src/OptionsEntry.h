// The public options struct turned into the core's ConversionOptions: the one reading of
// it for the export and for the command, so the two never disagree.
#pragma once

#include "ConversionOptions.h"
#include "pelmor/pelmor.h"

namespace pelmor {

// 0 and out filled in; PELMOR_ERROR_INVALID_PARAMETER for a size this library does not
// know, an unknown flag or a value out of range. A null options is ConversionOptions{}.
ConvertResult ReadPublicOptions(const PelmorOptions* options, ConversionOptions& out);

// The public struct that ReadPublicOptions turns into options.
PelmorOptions PublicOptions(const ConversionOptions& options);

}  // namespace pelmor
