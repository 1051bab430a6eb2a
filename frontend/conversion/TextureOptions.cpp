/*
 * Fills the library's options struct and decides by name which files a batch takes.
 */
#include "conversion/TextureOptions.h"

#include "conversion/Text.h"

namespace pelmorui {

PelmorOptions TextureOptions::ForLibrary() const {
  PelmorOptions o{};
  o.size = sizeof o;
  o.flags = flags;
  o.mipFilter = mipFilter;
  o.resize = resize;
  o.alphaCoverage = alphaCoverage;
  return o;
}

bool TakesFile(const std::wstring& name, const TextureOptions& options) {
  // Matches anywhere in the name, so "a.psd.bak" is taken too.
  if (!options.AllKinds()) return ContainsIgnoreCase(name, L".psd");
  for (const wchar_t* extension : kPictureExtensions) {
    if (EndsWithIgnoreCase(name, extension)) return true;
  }
  return false;
}

}  // namespace pelmorui
