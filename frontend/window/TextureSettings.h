#pragma once
// The texture options as saved per user, one value per option beside the window's other
// settings (see TextureOptionRows for the values). A value that is absent, not a string or
// not one the program writes leaves its option at the default.

#include "conversion/TextureOptions.h"

namespace pelmorui {

TextureOptions LoadTextureOptions();

// Writes every option's value. Returns false when the store cannot be written.
bool SaveTextureOptions(const TextureOptions& options);

}  // namespace pelmorui
