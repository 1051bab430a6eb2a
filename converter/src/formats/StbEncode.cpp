/*
 * Encodes pictures as PNG or TGA in memory: the image is turned upright, then stb_image_write
 * hands its bytes to Append, which gathers them in the caller's vector. EncodePng goes through
 * EncodePngRgba, while EncodeTga calls the library itself. Each checks the size first, so a
 * refusal there leaves out as it was; after that out is cleared.
 */
#include "formats/StbEncode.h"

#include <climits>

#include "formats/PictureEncode.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace pelmor::encode {
namespace {

// Adds to the end instead of replacing, so the output may arrive in several pieces; that is why
// callers clear out before encoding.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size > 0) out->insert(out->end(), bytes, bytes + size);
}

// stb_image_write counts the bytes of a picture in int.
bool FitsEncoder(uint32_t width, uint32_t height, std::string& error) {
  // Counts four channels and one extra byte per row: 16384 x 16384 gives 65537 * 16384 =
  // 1073758208, just over INT_MAX / 2, and is refused.
  if ((uint64_t{width} * 4 + 1) * height < INT_MAX / 2) return true;
  error = "too large to encode (" + std::to_string(width) + " x " + std::to_string(height) + ")";
  return false;
}

}  // namespace

bool EncodePngRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, int channels,
                   std::vector<uint8_t>& out, std::string& error) {
  if (!FitsEncoder(width, height, error)) return false;
  std::vector<uint8_t> rgb;
  const uint8_t* pixels = rgba.data();
  // Three channels drop each fourth byte, so the rows are packed anew and the stride passed below
  // is w * 3.
  if (channels == 3) {
    rgb.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + static_cast<ptrdiff_t>(i),
                                                          rgba.begin() + static_cast<ptrdiff_t>(i + 3));
    pixels = rgb.data();
  }
  out.clear();
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (!stbi_write_png_to_func(Append, &out, w, h, channels, pixels, w * channels)) {
    error = "the PNG encoder failed";
    return false;
  }
  return true;
}

bool EncodePng(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  // Checked here as well, before UprightRgba allocates a copy of the whole picture.
  if (!FitsEncoder(image.width, image.height, error)) return false;
  return EncodePngRgba(UprightRgba(image), image.width, image.height, IsOpaque(image) ? 3 : 4, out, error);
}

bool EncodeTga(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  if (!FitsEncoder(image.width, image.height, error)) return false;
  const std::vector<uint8_t> rgba = UprightRgba(image);
  out.clear();
  stbi_write_tga_with_rle = 1;
  if (!stbi_write_tga_to_func(Append, &out, static_cast<int>(image.width), static_cast<int>(image.height), 4,
                              rgba.data())) {
    error = "the TGA encoder failed";
    return false;
  }
  return true;
}

}  // namespace pelmor::encode
