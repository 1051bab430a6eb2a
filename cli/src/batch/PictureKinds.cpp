/*
 * Sorts files by the extension in their name alone; no file is opened. NameKind reduces a name to
 * its lower-case extension, the two predicates compare that with the kinds wanted, and
 * ParseIncludeKinds builds those kinds from a comma list.
 */
#include "batch/PictureKinds.h"

#include "batch/Names.h"

namespace pelmor::cli {

bool IsDocumentName(const std::string& name) { return NameKind(name) == "psd"; }

bool ParseIncludeKinds(const std::string& list, IncludeKinds& kinds, std::string& bad) {
  // The struct's default has psd on, so it is cleared first: "png" alone gives png and nothing
  // else.
  IncludeKinds k{};
  k.psd = false;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string word = LowerAscii(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (word == "all") k.psd = k.psb = k.png = k.tga = k.bmp = k.jpg = true;
    else if (word == "psd") k.psd = true;
    else if (word == "psb") k.psb = true;
    else if (word == "png") k.png = true;
    else if (word == "tga") k.tga = true;
    else if (word == "bmp") k.bmp = true;
    else if (word == "jpg" || word == "jpeg") k.jpg = true;
    else {
      // An empty word is refused too, as after the comma in "psd,".
      bad = word;
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Set only once the whole list has passed, so a refused list leaves the caller's kinds alone.
  kinds = k;
  return true;
}

std::string NameKind(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return "";
  const std::string ext = LowerAscii(name.substr(dot + 1));
  return ext == "jpeg" ? "jpg" : ext;
}

bool IsIncludedName(const std::string& name, const IncludeKinds& kinds) {
  const std::string kind = NameKind(name);
  return (kind == "psd" && kinds.psd) || (kind == "psb" && kinds.psb) || (kind == "png" && kinds.png) ||
         (kind == "tga" && kinds.tga) || (kind == "bmp" && kinds.bmp) || (kind == "jpg" && kinds.jpg);
}

}  // namespace pelmor::cli
