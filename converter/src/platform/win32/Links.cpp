// Where a texture's symbolic links lead, so that the file at their end is replaced and the
// links stay. Paths cross in the ANSI code page, as everywhere in the library; the links
// themselves are read in UTF-16.
#include "platform/FileAccess.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

namespace pelmor::platform {
namespace {

constexpr SystemError kNoTranslation = 1113;  // ERROR_NO_UNICODE_TRANSLATION

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// False when the code page has no character for one of the path's.
bool Narrow(const std::wstring& wide, std::string& out) {
  const UINT cp = GetACP();
  // UTF-8 spells every character, and refuses the flag and the question.
  const DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* lossyArg = cp == CP_UTF8 ? nullptr : &lossy;
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(cp, flags, wide.data(), size, nullptr, 0, nullptr, lossyArg);
  if (n <= 0 || lossy) return false;
  out.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, flags, wide.data(), size, out.data(), n, nullptr, lossyArg);
  return !lossy;
}

// The plain form of a path the system gives with its "\\?\" (or NT "\??\") prefix, where
// that form is short enough for the ANSI functions.
std::wstring WithoutPrefix(const std::wstring& path) {
  if (path.size() < 4 || (path.compare(0, 4, L"\\\\?\\") != 0 && path.compare(0, 4, L"\\??\\") != 0)) return path;
  std::wstring plain = path.compare(4, 4, L"UNC\\") == 0 ? L"\\\\" + path.substr(8) : path.substr(4);
  return plain.size() < MAX_PATH ? plain : path;
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return path;
  full.resize(written);
  return full;
}

// The path of the file at the end of path's links; empty when path leads to no file.
std::wstring FinalPath(const std::wstring& path) {
  // No access asked, and nobody kept out: the handle only names the file.
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  if (n >= final.size()) {
    final.assign(n, L'\0');
    n = GetFinalPathNameByHandleW(file, final.data(), n, FILE_NAME_NORMALIZED);
  }
  CloseHandle(file);
  if (n == 0 || n >= final.size()) return {};
  final.resize(n);
  return WithoutPrefix(final);
}

// Where the symbolic link at path points, its own text made a full path; empty when path
// is no symbolic link (or cannot be read as one).
std::wstring ReadLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
  HANDLE link = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (link == INVALID_HANDLE_VALUE) return {};
  std::vector<uint8_t> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const BOOL read = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                    static_cast<DWORD>(data.size()), &got, nullptr);
  CloseHandle(link);
  // The symbolic link's reparse data: tag, sizes, then the substitute and print names'
  // offsets and lengths in bytes (after the flags), the flags, the names.
  constexpr size_t kNames = 20;
  if (!read || got < kNames) return {};
  uint32_t tag = 0, flags = 0;
  uint16_t field[4] = {};  // substitute offset, length, print offset, length
  std::memcpy(&tag, data.data(), 4);
  std::memcpy(field, data.data() + 8, 8);
  std::memcpy(&flags, data.data() + 16, 4);
  if (tag != IO_REPARSE_TAG_SYMLINK) return {};
  // The print name is the link's text as made; the substitute name its NT form.
  const bool print = field[3] != 0;
  const size_t offset = print ? field[2] : field[0], length = print ? field[3] : field[1];
  if (kNames + offset + length > got) return {};
  std::wstring target(length / 2, L'\0');
  std::memcpy(target.data(), data.data() + kNames + offset, length / 2 * 2);
  if (!(flags & SYMLINK_FLAG_RELATIVE)) return WithoutPrefix(target);
  const size_t slash = path.find_last_of(L"\\/");
  return FullPath(slash == std::wstring::npos ? target : path.substr(0, slash + 1) + target);
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

SystemError LinkTarget(const std::string& path, std::string& target) {
  target = path;
  const std::wstring named = Wide(path);
  std::wstring at = FinalPath(named);
  if (at.empty()) {
    // Links that lead to no file yet: the system follows none of them, their text does.
    // (Wine shows such a link made on its Unix side as nothing at all.)
    at = named;
    for (int hop = 0; hop < 63; ++hop) {  // as many as the system follows
      std::wstring next = ReadLink(at);
      if (next.empty()) break;
      at = std::move(next);
    }
  }
  // A file that is no link keeps its name as given.
  if (SamePath(at, named) || SamePath(at, FullPath(named))) return kOk;
  return Narrow(at, target) ? kOk : kNoTranslation;
}

}  // namespace pelmor::platform
