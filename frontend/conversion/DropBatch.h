#pragma once
// The conversions of a drop: each dropped path in the order given, one the texture options
// take (TakesFile) converted and anything else counted as an error; then the summary.

#include <string>
#include <vector>

#include "conversion/ConversionHost.h"
#include "conversion/TextureOptions.h"

namespace pelmorui {

void ConvertDroppedFiles(ConversionHost& host, const std::vector<std::wstring>& paths,
                         const TextureOptions& options = TextureOptions{});

}  // namespace pelmorui
