#include "formats/psd/PsdEncode.h"

#include "formats/PictureEncode.h"

#include <initializer_list>

namespace pelmor::encode {
namespace {

constexpr uint32_t kVersion1MaxSide = 30000;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v >> 16));
  Put16(out, static_cast<uint16_t>(v));
}

// An image resource block: signature, id, an empty name, the data padded to even.
void AddResource(std::vector<uint8_t>& out, uint16_t id, std::initializer_list<uint8_t> data) {
  for (const char c : {'8', 'B', 'I', 'M'}) out.push_back(static_cast<uint8_t>(c));
  Put16(out, id);
  Put16(out, 0);
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data);
  if (data.size() % 2) out.push_back(0);
}

}  // namespace

std::vector<uint8_t> EncodePsd(const Image& image) {
  const bool large = image.width > kVersion1MaxSide || image.height > kVersion1MaxSide;
  const uint16_t channels = IsOpaque(image) ? 3 : 4;
  const size_t pixels = size_t{image.width} * image.height;

  std::vector<uint8_t> out;
  out.reserve(64 + pixels * channels);
  for (const char c : {'8', 'B', 'P', 'S'}) out.push_back(static_cast<uint8_t>(c));
  Put16(out, large ? 2 : 1);
  out.insert(out.end(), 6, 0);
  Put16(out, channels);
  Put32(out, image.height);
  Put32(out, image.width);
  Put16(out, 8);  // bits per channel
  Put16(out, 3);  // RGB
  Put32(out, 0);  // colour mode data
  // The fourth channel is named as an alpha channel of its own (a non-zero identifier),
  // so that no reader takes it for merged transparency and un-mattes the colours.
  std::vector<uint8_t> resources;
  if (channels == 4) {
    AddResource(resources, 1006, {7, 'A', 'l', 'p', 'h', 'a', ' ', '1'});  // its name
    AddResource(resources, 1053, {0, 0, 0, 1});                            // its identifier
  }
  Put32(out, static_cast<uint32_t>(resources.size()));
  out.insert(out.end(), resources.begin(), resources.end());
  if (large) Put32(out, 0);  // the layer section's length has 64 bits in version 2
  Put32(out, 0);
  Put16(out, 0);  // uncompressed

  // Planes in document order (red, green, blue, alpha), each top row first.
  static constexpr size_t kTexelByte[4] = {kRed, kGreen, kBlue, kAlpha};
  const size_t rowBytes = size_t{image.width} * 4;
  for (uint16_t c = 0; c < channels; ++c)
    for (uint32_t y = image.height; y-- > 0;) {
      const uint8_t* row = image.texels.data() + y * rowBytes;
      for (size_t x = 0; x < rowBytes; x += 4) out.push_back(row[x + kTexelByte[c]]);
    }
  return out;
}

}  // namespace pelmor::encode
