/*
 * Searches text without regard to ASCII case and converts it to the ANSI code page. Only A to Z
 * are folded, so a search does not depend on the locale, and an accented letter matches only its
 * own case.
 */
#include "conversion/Text.h"

#include <windows.h>

namespace pelmorui {

namespace {
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
}  // namespace

std::wstring::size_type FindIgnoreCase(const std::wstring& text, const std::wstring& needle,
                                       std::wstring::size_type start) {
  if (needle.empty()) return start <= text.size() ? start : std::wstring::npos;
  if (text.size() < needle.size()) return std::wstring::npos;
  // Compared as a sum, so nothing underflows when start lies past the last fitting position.
  for (std::wstring::size_type i = start; i + needle.size() <= text.size(); ++i) {
    std::wstring::size_type k = 0;
    while (k < needle.size() && FoldAscii(text[i + k]) == FoldAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::wstring::npos;
}

bool EndsWithIgnoreCase(const std::wstring& text, const std::wstring& ending) {
  if (ending.size() > text.size()) return false;
  // The search starts at the only place the ending still fits: "a.PSD" and ".psd" give 5 - 4 = 1.
  return FindIgnoreCase(text, ending, text.size() - ending.size()) != std::wstring::npos;
}

std::string ToAnsi(const std::wstring& text) {
  if (text.empty()) return {};
  // UTF-8 as the ANSI code page holds every character and takes no flags.
  DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  int wide = static_cast<int>(text.size());
  int size = WideCharToMultiByte(CP_ACP, flags, text.data(), wide, nullptr, 0, nullptr, nullptr);
  // A failed conversion still yields one '?' per character instead of an empty path.
  if (size <= 0) return std::string(text.size(), '?');
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, flags, text.data(), wide, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace pelmorui
