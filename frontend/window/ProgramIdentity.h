#pragma once
// The program's title, product name and version, as its windows and settings show them.

#include <string>

#include "pelmor_version.h"

namespace pelmorui {

inline constexpr wchar_t kAppTitle[] = L"PelmorUI";
inline constexpr wchar_t kProductName[] = L"PelmorUI";
inline constexpr int kVersionMajor = PELMOR_VERSION_MAJOR;
inline constexpr int kVersionMinor = PELMOR_VERSION_MINOR;
inline constexpr int kVersionRevision = PELMOR_VERSION_TWEAK;

// "1.00.0001": major in plain decimal, minor with two digits, revision with four.
std::wstring VersionText();

}  // namespace pelmorui
