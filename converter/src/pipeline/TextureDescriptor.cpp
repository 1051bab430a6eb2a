#include "pipeline/TextureDescriptor.h"

#include <cstdio>
#include <new>

#include "pipeline/TexturePaths.h"
#include "platform/FileAccess.h"

namespace pelmor {

void WriteTextureDescriptor(const std::string& basePath) try {
  // Created exclusively: a descriptor that exists, or appears meanwhile, stays untouched.
  const std::string name = TextureName(basePath);
  const std::string path = basePath + ".gas";
  std::FILE* out = platform::CreateNewStream(path);
  if (!out) return;
  // The game reads CR LF on every platform.
  std::fprintf(out, "[t:tsd,n:%s]\r\n", name.c_str());
  std::fputs("{\r\n", out);
  std::fputs("  b dither = true;\r\n", out);
  std::fputs("  b hasalpha = true;\r\n", out);
  std::fprintf(out, "    layer1texture1 = %s;\r\n", name.c_str());
  std::fputs("  i texturedetail = 0;\r\n", out);
  std::fputs("}\r\n", out);
  // An existing descriptor is never rewritten, so one cut short (a full disk) would stay
  // broken for good: it is removed, and the next conversion writes it whole.
  const bool written = !std::ferror(out);
  if (std::fclose(out) != 0 || !written) platform::RemoveFile(path);
} catch (const std::bad_alloc&) {
  // The descriptor is a courtesy; it never changes the conversion's result.
}

}  // namespace pelmor
