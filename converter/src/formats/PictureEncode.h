// A level as the game shows it, for the picture formats that store rows top down.
#pragma once

#include <cstdint>
#include <vector>

#include "Image.h"

namespace pelmor::encode {

// Top row first, R, G, B, A bytes.
std::vector<uint8_t> UprightRgba(const Image& image);

// Every texel's alpha is 255.
bool IsOpaque(const Image& image);

}  // namespace pelmor::encode
