#pragma once
// One file through the converter, with the texture options given: its outcome counted, and
// said in the log or, in hidden mode, in a box; the messages for the converter's result codes.

#include <cstdint>
#include <string>

#include "conversion/ConversionHost.h"
#include "conversion/TextureOptions.h"

namespace pelmorui {

// The log's text for a result other than 0.
std::wstring ResultMessage(int32_t result);

// Converts one file and reports its outcome: in the log, or in hidden mode in a message box.
void ConvertFile(ConversionHost& host, const std::wstring& path, bool hidden,
                 const TextureOptions& options = TextureOptions{});

}  // namespace pelmorui
