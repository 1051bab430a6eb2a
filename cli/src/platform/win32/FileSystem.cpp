/*
 * Answers questions about files through the Win32 API: what a folder holds, what a path is,
 * whether two paths lead to one file, its size and time, and which names a wildcard matches. No
 * state is kept between calls, so an answer is only as fresh as its call. ListFolder explains a
 * failure in words; the other queries give only false or Missing.
 */
#include "platform/FileSystem.h"

#include <windows.h>

#include <algorithm>

#include "platform/SystemErrorText.h"

namespace pelmor::cli {

FolderListing ListFolder(const std::string& folder) {
  FolderListing listing;
  const bool endsWithSeparator = !folder.empty() && IsSeparator(folder.back());
  const std::string pattern = folder + (endsWithSeparator ? "*" : "\\*");
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    listing.error = SystemErrorText(GetLastError());
    return listing;
  }
  do {
    const std::string name = data.cFileName;
    // In a do loop, continue jumps to the condition, so the next entry is still fetched.
    if (name == "." || name == "..") continue;
    const DWORD a = data.dwFileAttributes;
    if (a & FILE_ATTRIBUTE_DIRECTORY) {
      // Junctions and folder links are not walked, so a loop cannot make the walk endless.
      if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) listing.folders.push_back(name);
    } else if (!(a & FILE_ATTRIBUTE_DEVICE)) {
      listing.files.push_back(name);
    }
  } while (FindNextFileA(find, &data));
  // Read before FindClose, which may overwrite it. The loop also ends when a listing breaks off
  // midway, and only this code tells that from a complete one.
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) {
    listing.error = SystemErrorText(error);
    return listing;
  }
  // Set only after the whole folder was read; when a listing breaks off, the names found so far
  // stay beside the error.
  listing.ok = true;
  return listing;
}

// Missing stands for every failed query, a refused one included. A folder link counts as Folder
// here, although ListFolder leaves it out.
PathKind KindOf(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  if (a & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
  return PathKind::File;
}

namespace {

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder, so folders can be compared
// too.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // No access asked: only the file's identity is read, whoever holds it open.
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return ok != FALSE;
}

}  // namespace

// Compares volume serial and file index instead of names, so hard links and different spellings of
// one path match. False can also mean that one of the two could not be opened.
bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return FileIdentity(a, ia) && FileIdentity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool FileSize(const std::string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  // Widened before the shift, which would otherwise push the high half out: high 1 and low 5 give
  // 4294967301.
  size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return true;
}

bool ModificationTime(const std::string& path, int64_t& time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  // Counts 100-nanosecond steps since 1601, so it orders files by time but is not a Unix time.
  time = static_cast<int64_t>((uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                              data.ftLastWriteTime.dwLowDateTime);
  return true;
}

namespace {

std::wstring Wide(const std::string& text) {
  // The first call only measures and the second fills. The length is passed explicitly, so no
  // terminator is counted, and empty text gives 0 and an empty string.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
  return narrow;
}

// Folds ASCII letters only and compares bytes as unsigned, so bytes above 127 sort last. When one
// name begins the other, the shorter goes first: skin before Skin2.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

}  // namespace

// Arguments keep their order, and matches are sorted within each one. An argument with no wildcard
// in its name, with one in its folder part, or with no match passes through unchanged, so nothing
// typed is dropped.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) {
  std::vector<std::string> expanded;
  for (const std::string& argument : arguments) {
    size_t nameStart = argument.size();
    while (nameStart > 0 && !IsSeparator(argument[nameStart - 1]) && argument[nameStart - 1] != ':') --nameStart;
    const std::string folder = argument.substr(0, nameStart);
    const std::string pattern = argument.substr(nameStart);
    if (pattern.find_first_of("*?") == std::string::npos || folder.find_first_of("*?") != std::string::npos) {
      expanded.push_back(argument);
      continue;
    }
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(Wide(argument).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = Narrow(data.cFileName);
        if (name == "." || name == "..") continue;
        // As in Unix shells, * does not match .cache; the pattern must begin with a dot itself.
        if (name[0] == '.' && pattern[0] != '.') continue;
        names.push_back(name);
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    if (names.empty()) {
      expanded.push_back(argument);
      continue;
    }
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    // The search returns bare names, so the folder is put back as it was typed.
    for (const std::string& name : names) expanded.push_back(folder + name);
  }
  return expanded;
}

char PathSeparator() { return '\\'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only ASCII case is folded; separators stay as they are, so a\b and a/b give different keys.
std::string NameKey(std::string path) {
  for (char& c : path)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return path;
}

}  // namespace pelmor::cli
