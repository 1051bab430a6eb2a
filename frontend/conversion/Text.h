#pragma once
// Small text helpers of the front end.

#include <string>

namespace pelmorui {

// Position of needle in text from start, ASCII letters compared ignoring case; npos if none.
std::wstring::size_type FindIgnoreCase(const std::wstring& text, const std::wstring& needle,
                                       std::wstring::size_type start = 0);

inline bool ContainsIgnoreCase(const std::wstring& text, const std::wstring& needle) {
  return FindIgnoreCase(text, needle) != std::wstring::npos;
}

// Whether text ends with ending, ASCII letters compared ignoring case.
bool EndsWithIgnoreCase(const std::wstring& text, const std::wstring& ending);

// The text in the system's ANSI code page; characters it cannot hold become '?', never a
// look-alike, so a path never silently names another file.
std::string ToAnsi(const std::wstring& text);

}  // namespace pelmorui
