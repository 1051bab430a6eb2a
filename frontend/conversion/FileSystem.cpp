/*
 * Lists folders for the batch walk. Folder::Get turns a path into a full one and checks that it
 * names an existing folder; Files and SubFolders then read the disk anew at each call through
 * List, each asking for one kind of entry. Windows error codes leave as RuntimeErrors made by
 * SystemError.
 */
#include "conversion/FileSystem.h"

#include <windows.h>

#include <algorithm>

#include "conversion/RuntimeError.h"

namespace pelmorui {

namespace {

// Ordinal order without case first, then with case: "A.psd" and "a.psd" can both exist in a
// case-sensitive folder, and the second comparison gives them a fixed order.
bool NameLess(const std::wstring& a, const std::wstring& b) {
  int order = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                   static_cast<int>(b.size()), TRUE);
  if (order != CSTR_EQUAL) return order == CSTR_LESS_THAN;
  return a < b;
}

// Every entry of a folder except "." and "..", split into files and folders, sorted.
void List(const std::wstring& folder, std::vector<std::wstring>* files, std::vector<std::wstring>* folders) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(JoinPath(folder, L"*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return;  // an empty drive root
    throw SystemError(code);
  }
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder && folders != nullptr) folders->push_back(std::move(name));
    if (!isFolder && files != nullptr) files->push_back(std::move(name));
  } while (FindNextFileW(find, &data));
  // The loop ends both at the last entry and on a failure, and only the error code tells them
  // apart. It is read before FindClose, which may change it.
  DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) throw SystemError(code);
  if (files != nullptr) std::sort(files->begin(), files->end(), NameLess);
  if (folders != nullptr) std::sort(folders->begin(), folders->end(), NameLess);
}

}  // namespace

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  // "C:\" and "a" give "C:\a", and "C:\dir" and "a" give "C:\dir\a".
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
  return folder + L"\\" + name;
}

// path_ is built from name_ after the move, which works because name_ is declared first in the
// class; swapping the two members would break it.
File::File(std::wstring folderPath, std::wstring name)
    : name_(std::move(name)), path_(JoinPath(folderPath, name_)) {}

Folder Folder::Get(const std::wstring& path) {
  if (path.empty()) throw SystemError(ERROR_PATH_NOT_FOUND);
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) throw SystemError(GetLastError());
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  // The first call returns the size with the closing null, the second the length without it: 7 and
  // then 6 for "C:\dir". A second value that is not smaller means the path no longer fits the
  // buffer.
  if (size == 0 || size >= full.size()) throw SystemError(size == 0 ? GetLastError() : ERROR_INVALID_NAME);
  full.resize(size);
  // "C:\dir\" names "C:\dir"; a drive root keeps its backslash.
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    // A missing last part of the path is reported as a missing path, since a folder was asked for.
    throw SystemError(code == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : code);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw SystemError(ERROR_DIRECTORY);
  return Folder(std::move(full));
}

std::vector<File> Folder::Files() const {
  std::vector<std::wstring> names;
  List(path_, &names, nullptr);
  std::vector<File> files;
  files.reserve(names.size());
  for (auto& name : names) files.emplace_back(path_, std::move(name));
  return files;
}

std::vector<Folder> Folder::SubFolders() const {
  std::vector<std::wstring> names;
  List(path_, nullptr, &names);
  std::vector<Folder> folders;
  folders.reserve(names.size());
  for (auto& name : names) folders.push_back(Folder(JoinPath(path_, name)));
  return folders;
}

}  // namespace pelmorui
