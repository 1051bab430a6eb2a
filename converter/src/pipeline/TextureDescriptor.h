// The .gas texture descriptor placed beside each texture.
#pragma once

#include <string>

#include "platform/FileAccess.h"

namespace pelmor {

// The texture's name as a .gas holds it: its Windows-1252 bytes. A .gas reader ends the
// header at ']', a value at ';', and a line anywhere a control character breaks it, so
// those are refused like every character outside Windows-1252: refused is then the first
// of them (U+FFFD for bytes that spell no character) and bytes empty.
struct DescriptorName {
  std::string bytes;
  char32_t refused = 0;
};
DescriptorName EncodeDescriptorName(const std::string& name);

// Creates <base>.gas with the fixed seven lines unless a file of that name exists (0 then
// too); otherwise the system's code for a descriptor that could not be made or written
// whole (none is left), or 123 for a name it cannot hold.
platform::SystemError WriteTextureDescriptor(const std::string& basePath);

}  // namespace pelmor
