#include "pipeline/TextureDescriptor.h"

#include <cstdint>

#include "pipeline/TexturePaths.h"

namespace pelmor {
namespace {

// Windows-1252's bytes 0x80 to 0x9F; 0 where it has no character.
constexpr char16_t kHighBytes[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte of c; 0 for none (NUL is refused anyway).
uint8_t Windows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  for (uint8_t i = 0; i < 32; ++i)
    if (kHighBytes[i] != 0 && kHighBytes[i] == c) return static_cast<uint8_t>(0x80 + i);
  return 0;
}

}  // namespace

DescriptorName EncodeDescriptorName(const std::string& name) {
  DescriptorName out;
  for (const char32_t c : platform::NameCharacters(name)) {
    const uint8_t byte = Windows1252(c);
    if (byte < 0x20 || byte == 0x7F || c == U'[' || c == U']' || c == U';') {
      out.refused = c;
      out.bytes.clear();
      return out;
    }
    out.bytes += static_cast<char>(byte);
  }
  return out;
}

platform::SystemError WriteTextureDescriptor(const std::string& basePath) {
  const std::string path = basePath + ".gas";
  if (platform::PathExists(path)) return platform::kOk;
  const DescriptorName encoded = EncodeDescriptorName(TextureName(basePath));
  if (encoded.refused != 0) return platform::kInvalidName;
  const std::string& name = encoded.bytes;
  // The game reads CR LF on every platform.
  const std::string text = "[t:tsd,n:" + name +
                           "]\r\n{\r\n  b dither = true;\r\n  b hasalpha = true;\r\n    layer1texture1 = " + name +
                           ";\r\n  i texturedetail = 0;\r\n}\r\n";
  // Created exclusively: a descriptor that exists, or appears meanwhile, stays untouched.
  platform::OutputFile out;
  const platform::SystemError created = out.CreateNew(path);
  // Whatever holds the name (a file, even a folder) is left as it is.
  if (created != platform::kOk) return platform::PathExists(path) ? platform::kOk : created;
  // An existing descriptor is never rewritten, so one cut short (a full disk) would stay
  // broken for good: it is removed, and the next conversion writes it whole.
  platform::SystemError written = out.Write(text.data(), text.size());
  const platform::SystemError closed = out.Close();
  if (written == platform::kOk) written = closed;
  if (written != platform::kOk) platform::RemoveFile(path);
  return written;
}

}  // namespace pelmor
