// The .gas texture descriptor placed beside each texture.
#pragma once

#include <string>

namespace pelmor {

// Creates <base>.gas with the fixed seven lines unless a file of that name exists;
// never fails the conversion.
void WriteTextureDescriptor(const std::string& basePath);

}  // namespace pelmor
