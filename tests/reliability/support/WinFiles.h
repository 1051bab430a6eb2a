// Folder helpers for the Windows reliability cases, through the W functions with the
// \\?\ form so that paths beyond MAX_PATH work too.
#pragma once

#include <windows.h>

#include <cwchar>
#include <set>
#include <string>

namespace reliability {

inline std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

inline std::set<std::wstring> List(const std::wstring& dir) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW(Long(dir + L"\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (wcscmp(f.cFileName, L".") && wcscmp(f.cFileName, L"..")) names.insert(f.cFileName);
  } while (FindNextFileW(h, &f));
  FindClose(h);
  return names;
}

// Read-only files are made writable first, so a case that left one behind is still cleared.
inline void RemoveTree(const std::wstring& path) {
  const DWORD attr = GetFileAttributesW(Long(path).c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return;
  if (attr & FILE_ATTRIBUTE_DIRECTORY) {
    for (const std::wstring& n : List(path)) RemoveTree(path + L"\\" + n);
    RemoveDirectoryW(Long(path).c_str());
  } else {
    SetFileAttributesW(Long(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Long(path).c_str());
  }
}

}  // namespace reliability
