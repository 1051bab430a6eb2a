/*
 * Carries out file access with the Win32 calls for narrow paths, so failures are mostly
 * GetLastError's own numbers passed on. An input is opened, mapped whole and left to the system to
 * page in, which is why Need and Shortfall have nothing to do here. Open stores each handle as
 * soon as it has it, and the destructor releases whatever was reached. Output goes through a
 * handle shared with nobody, from CreateNew through Write to Close.
 */
#include "platform/FileAccess.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

namespace pelmor::platform {

SystemError CheckRegularFile(const std::string& path) {
  // No access asked, and a folder opened as one: nothing is read and nobody is kept out.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  const DWORD type = GetFileType(file);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool folder = GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  CloseHandle(file);
  // Tested before the type, because a folder on a disk also reports FILE_TYPE_DISK.
  if (folder) return kAccessDenied;
  return type == FILE_TYPE_DISK ? kOk : kNotRegularFile;
}

// Undoes Open in reverse order. Open can return after any of its steps, so each member is tested
// by itself.
MappedInput::~MappedInput() {
  if (data_) UnmapViewOfFile(data_);
  if (mapping_) CloseHandle(mapping_);
  if (file_) CloseHandle(file_);
}

SystemError MappedInput::Open(const char* path, bool /*deferred*/) {
  // Sharing for reading only: while this handle is open, nobody else can open the file to write or
  // delete it, so the mapped bytes stay as they are.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  // Stored only after the test above, as a failed open gives INVALID_HANDLE_VALUE, not null, and
  // the destructor tests for null.
  file_ = file;
  if (GetFileType(file) != FILE_TYPE_DISK) return kNotRegularFile;  // a device: NUL, CON, COM1
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return GetLastError();
  // Zero for both size halves means the file's whole length. An empty file fails here with 1006,
  // the code the POSIX side returns for it.
  mapping_ = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping_) return GetLastError();
  // Matters in a 32-bit process, where a file can be longer than size_t can count.
  if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) return kNotEnoughMemory;
  const void* view = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
  if (!view) return GetLastError();
  data_ = static_cast<const uint8_t*>(view);
  size_ = static_cast<size_t>(size.QuadPart);
  return kOk;
}

// Mapped, every byte is there when first touched.
void MappedInput::Need(const uint8_t* /*at*/, size_t /*size*/) const {}
SystemError MappedInput::Shortfall() const { return kOk; }

OutputFile::~OutputFile() {
  if (file_) CloseHandle(file_);
}

SystemError OutputFile::CreateNew(const std::string& path) {
  // No sharing, and CREATE_NEW fails with 80 when the name is taken, so an existing file is never
  // opened or cut short.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  file_ = file;
  return kOk;
}

SystemError OutputFile::Write(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // WriteFile counts in 32 bits, so large data goes in pieces of at most 1 GiB: 2.5 GiB takes
    // pieces of 1, 1 and 0.5.
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file_, p, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return kDiskFull;
    p += written;
    size -= written;
  }
  return kOk;
}

SystemError OutputFile::Close() {
  if (!file_) return kOk;
  const BOOL ok = CloseHandle(file_);
  // A second Close then returns kOk, and the destructor does not close the handle again.
  file_ = nullptr;
  return ok ? kOk : GetLastError();
}

SystemError CheckReplaceable(const std::string& path) {
  // Asking for no sharing makes the open fail with 32 while another program holds the file.
  // OPEN_EXISTING neither creates nor empties anything, so the check leaves the content alone.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Only a missing file is fine, since it can be created; a missing folder is code 3 and is
    // returned.
    return code == ERROR_FILE_NOT_FOUND ? kOk : code;
  }
  CloseHandle(file);
  return kOk;
}

namespace {

// The volume and file index of the file at path; false when it cannot be opened at all.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // No access asked: any sharing the file is opened with elsewhere lets this through.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  return ok != 0;
}

}  // namespace

std::u32string NameCharacters(const std::string& name) {
  std::u32string out;
  if (name.empty()) return out;
  // The first call only measures, and the second fills a string of that length. When the measuring
  // gives 0, the result is empty.
  const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
  for (size_t i = 0; i < wide.size(); ++i) {
    const char32_t c = static_cast<char16_t>(wide[i]);
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
    if (pair) {
      // Two UTF-16 halves make one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The ++i consumes the second half so that the loop does not add it again.
      out += 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00u);
    } else {
      out += c;
    }
  }
  return out;
}

// The attributes are those of a link itself, so one that leads nowhere still exists here.
bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  return FileIdentity(a, ia) && FileIdentity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

SystemError ReplaceWith(const std::string& from, const std::string& to) {
  // Copying is not allowed by the flags, so a move to another volume fails instead of turning into
  // a slower copy that could stop halfway.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? kOk : GetLastError();
}

SystemError MoveToNew(const std::string& from, const std::string& to) {
  // Without the replace flag an existing target makes the move fail and from stays. Write-through
  // holds the return back until the move has reached the disk.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? kOk : GetLastError();
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

// long has 32 bits on Windows, so plain fseek and ftell could not go past 2 GiB.
bool SeekStream(std::FILE* stream, int64_t offset, int origin) { return _fseeki64(stream, offset, origin) == 0; }

int64_t TellStream(std::FILE* stream) { return _ftelli64(stream); }

uint32_t ProcessId() { return GetCurrentProcessId(); }

uint32_t ThreadId() { return GetCurrentThreadId(); }

}  // namespace pelmor::platform
