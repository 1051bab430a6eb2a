#include "TextureDescriptor.h"

#include <cstdio>
#include <new>

#include "platform/FileAccess.h"

namespace pelmor {

std::string TextureName(const std::string& basePath) {
  const size_t separator = basePath.find_last_of("\\/");
  if (separator == std::string::npos || separator + 1 == basePath.size()) return basePath;
  return basePath.substr(separator + 1);
}

void WriteTextureDescriptor(const std::string& basePath) try {
  // Created exclusively: a descriptor that exists, or appears meanwhile, stays untouched.
  const std::string name = TextureName(basePath);
  std::FILE* out = platform::CreateNewStream(basePath + ".gas");
  if (!out) return;
  // The game reads CR LF on every platform.
  std::fprintf(out, "[t:tsd,n:%s]\r\n", name.c_str());
  std::fputs("{\r\n", out);
  std::fputs("  b dither = true;\r\n", out);
  std::fputs("  b hasalpha = true;\r\n", out);
  std::fprintf(out, "    layer1texture1 = %s;\r\n", name.c_str());
  std::fputs("  i texturedetail = 0;\r\n", out);
  std::fputs("}\r\n", out);
  std::fclose(out);
} catch (const std::bad_alloc&) {
  // The descriptor is a courtesy; it never changes the conversion's result.
}

}  // namespace pelmor
