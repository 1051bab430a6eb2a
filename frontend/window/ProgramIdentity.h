#pragma once
// The program's title, product name and version, as its windows and settings show them.

#include <string>

namespace pelmorui {

inline constexpr wchar_t kAppTitle[] = L"PelmorUI";
inline constexpr wchar_t kProductName[] = L"PelmorUI";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionRevision = 1;

// "1.00.0001": major in plain decimal, minor with two digits, revision with four.
std::wstring VersionText();

}  // namespace pelmorui
