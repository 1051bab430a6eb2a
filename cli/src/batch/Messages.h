// The words the command prints for a conversion result: the window's texts, and for a
// system error code the system's own description after the number.
#pragma once

#include <cstdint>
#include <string>

namespace pelmor::cli {

// "Done" for 0, otherwise the failure text (no line break).
std::string ResultMessage(int32_t result);

}  // namespace pelmor::cli
