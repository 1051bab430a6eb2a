#pragma once
// The folder batch: the files of a folder that the texture options take (TakesFile), in name
// order under a header line, then (when it recurses) each sub-folder's the same way, one
// level deeper; then the summary.

#include <string>

#include "conversion/ConversionHost.h"
#include "conversion/TextureOptions.h"

namespace pelmorui {

// The batch's whole run for the folder named by text, as the folder box holds it.
void ConvertFolder(ConversionHost& host, const std::wstring& text, bool recurses,
                   const TextureOptions& options = TextureOptions{});

}  // namespace pelmorui
