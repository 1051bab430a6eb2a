// The picture kinds a folder walk takes (--include), and the kind a file's name gives it.
#pragma once

#include <string>

namespace pelmor::cli {

struct IncludeKinds {
  bool psd = true;
  bool psb = false;
  bool png = false;
  bool tga = false;
  bool bmp = false;
  bool jpg = false;  // ".jpg" and ".jpeg"
};

// A comma list of psd, psb, png, tga, bmp, jpg, or all (any case). false, with the word
// that is none of them in bad, when the list is wrong.
bool ParseIncludeKinds(const std::string& list, IncludeKinds& kinds, std::string& bad);

// Whether a name is taken from a folder by default: it ends in ".psd", ignoring case
// (wall.psd.bak and notes.psd.txt are not documents).
bool IsDocumentName(const std::string& name);

// The name's extension in lower case ("jpeg" is "jpg"), known or not; "" without one.
std::string NameKind(const std::string& name);

// Whether a folder walk takes the name.
bool IsIncludedName(const std::string& name, const IncludeKinds& kinds);

}  // namespace pelmor::cli
