// The words for the Windows system error codes the converter reports on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace pelmor::cli {

// The system's own description of a Windows system error code ("" when it has none).
std::string SystemErrorText(uint32_t code);

}  // namespace pelmor::cli
