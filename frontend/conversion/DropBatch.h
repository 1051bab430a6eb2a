#pragma once
// The conversions of a drop: each dropped path in the order given, a .psd converted and
// anything else counted as an error; then the summary.

#include <string>
#include <vector>

#include "conversion/ConversionHost.h"

namespace pelmorui {

void ConvertDroppedFiles(ConversionHost& host, const std::vector<std::wstring>& paths);

}  // namespace pelmorui
