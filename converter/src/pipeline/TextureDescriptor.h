// The .gas texture descriptor placed beside each texture.
#pragma once

#include <string>

#include "platform/FileAccess.h"

namespace pelmor {

// Creates <base>.gas with the fixed seven lines unless a file of that name exists (0 then
// too); otherwise the system's code for a descriptor that could not be made or written
// whole, and none is left.
platform::SystemError WriteTextureDescriptor(const std::string& basePath);

}  // namespace pelmor
