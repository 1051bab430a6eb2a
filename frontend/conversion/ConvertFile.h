#pragma once
// The messages for the converter's result codes.

#include <cstdint>
#include <string>

namespace pelmorui {

// The log's text for a result other than 0.
std::wstring ResultMessage(int32_t result);

}  // namespace pelmorui
