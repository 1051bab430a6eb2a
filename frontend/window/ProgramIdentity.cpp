/*
 * Formats the three version numbers as text, so 2, 5 and 17 give 2.05.0017.
 */
#include "window/ProgramIdentity.h"

#include <cwchar>

namespace pelmorui {

std::wstring VersionText() {
  wchar_t text[40];
  std::swprintf(text, sizeof text / sizeof text[0], L"%d.%02d.%04d", kVersionMajor, kVersionMinor,
                kVersionRevision);
  return text;
}

}  // namespace pelmorui
