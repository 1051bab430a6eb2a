// File and folder helpers for the Windows reliability cases, through the W functions with
// the \\?\ form so that paths beyond MAX_PATH work too.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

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

inline void Write(const std::wstring& path, const void* data, size_t size) {
  HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  const bool ok = WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
  CloseHandle(h);
  ASSERT_TRUE(ok);
}
inline void Write(const std::wstring& path, const std::string& s) { Write(path, s.data(), s.size()); }
inline void Write(const std::wstring& path, const std::vector<uint8_t>& b) { Write(path, b.data(), b.size()); }

inline int64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExW(Long(path).c_str(), GetFileExInfoStandard, &a)) return -1;
  return (int64_t{a.nFileSizeHigh} << 32) | a.nFileSizeLow;
}

// The ANSI form the front end hands to the library; empty when the name has characters
// the code page lacks.
inline std::string Ansi(const std::wstring& w) {
  BOOL lossy = FALSE;
  const UINT cp = GetACP();
  BOOL* lossyArg = cp == CP_UTF8 ? nullptr : &lossy;
  const int n = WideCharToMultiByte(cp, 0, w.c_str(), -1, nullptr, 0, nullptr, lossyArg);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, w.c_str(), -1, s.data(), n, nullptr, lossyArg);
  s.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return lossy ? std::string() : s;
}

}  // namespace reliability
