// A level as PNG (RGBA, or RGB when every texel is opaque) and as TGA (32-bit, RLE,
// type 10), through stb_image_write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Image.h"

namespace pelmor::encode {

// False with a reason when the picture cannot be encoded (too large for the encoder).
bool EncodePng(const Image& image, std::vector<uint8_t>& out, std::string& error);
bool EncodeTga(const Image& image, std::vector<uint8_t>& out, std::string& error);

// The PNG of rgba (top row first, R, G, B, A) at width x height, with 4 or 3 channels.
bool EncodePngRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, int channels,
                   std::vector<uint8_t>& out, std::string& error);

}  // namespace pelmor::encode
