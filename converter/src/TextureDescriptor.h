// The .gas texture descriptor placed beside each texture.
#pragma once

#include <string>

namespace pelmor {

// The part of the base path after its last '\' or '/'; the whole base path when there is
// no separator or nothing follows the last one.
std::string TextureName(const std::string& basePath);

// Creates <base>.gas with the fixed seven lines unless a file of that name exists;
// never fails the conversion.
void WriteTextureDescriptor(const std::string& basePath);

}  // namespace pelmor
