#include "TextureDescriptor.h"

#include <cstdio>

#include "platform/FileAccess.h"

namespace pelmor {

std::string TextureName(const std::string& basePath) {
  const size_t separator = basePath.find_last_of("\\/");
  if (separator == std::string::npos || separator + 1 == basePath.size()) return basePath;
  return basePath.substr(separator + 1);
}

void WriteTextureDescriptor(const std::string& basePath) {
  // Created exclusively: a descriptor that exists, or appears meanwhile, stays untouched.
  std::FILE* out = platform::CreateNewStream(basePath + ".gas");
  if (!out) return;
  const std::string name = TextureName(basePath);
  // The game reads CR LF on every platform.
  std::fprintf(out, "[t:tsd,n:%s]\r\n", name.c_str());
  std::fputs("{\r\n", out);
  std::fputs("  b dither = true;\r\n", out);
  std::fputs("  b hasalpha = true;\r\n", out);
  std::fprintf(out, "    layer1texture1 = %s;\r\n", name.c_str());
  std::fputs("  i texturedetail = 0;\r\n", out);
  std::fputs("}\r\n", out);
  std::fclose(out);
}

}  // namespace pelmor
