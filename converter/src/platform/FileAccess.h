// File access of the converter: a mapped read-only input, a created output file, the
// moves and removals around them, and 64-bit positions in C streams. Every failure is a
// Windows system error code (the Win32 number on every platform), 0 meaning success, so
// callers and messages work alike everywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pelmor::platform {

using SystemError = uint32_t;

inline constexpr SystemError kOk = 0;
inline constexpr SystemError kFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
inline constexpr SystemError kPathNotFound = 3;       // ERROR_PATH_NOT_FOUND
inline constexpr SystemError kAccessDenied = 5;       // ERROR_ACCESS_DENIED
inline constexpr SystemError kNotEnoughMemory = 8;    // ERROR_NOT_ENOUGH_MEMORY
inline constexpr SystemError kSharingViolation = 32;  // ERROR_SHARING_VIOLATION
inline constexpr SystemError kFileExists = 80;        // ERROR_FILE_EXISTS
inline constexpr SystemError kAlreadyExists = 183;    // ERROR_ALREADY_EXISTS
inline constexpr SystemError kInvalidData = 13;       // ERROR_INVALID_DATA
inline constexpr SystemError kDiskFull = 112;         // ERROR_DISK_FULL
inline constexpr SystemError kInvalidName = 123;      // ERROR_INVALID_NAME
inline constexpr SystemError kNotRegularFile = 222;   // ERROR_BAD_FILE_TYPE: a FIFO, a device
inline constexpr SystemError kFileInvalid = 1006;     // ERROR_FILE_INVALID (empty file mapping)

// The whole input file, opened for reading (others may read too): mapped read-only on
// Windows, where no one can shorten it meanwhile; read into memory on POSIX.
class MappedInput {
 public:
  MappedInput() = default;
  ~MappedInput();
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;

  // deferred: on POSIX, no byte is read until Need asks for it, so that a conversion can
  // read its rows on the threads that decode them while earlier rows are being written.
  SystemError Open(const char* path, bool deferred = false);
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  // Makes bytes [at, at + size) of Data() hold the file's, reading them now if the input
  // is deferred; several threads may ask at once for spans that do not overlap.
  void Need(const uint8_t* at, size_t size) const;
  void NeedAll() const { Need(data_, size_); }
  // 0 while every byte asked for was read; else the reading's error, or kInvalidData for
  // a file that was shortened meanwhile. The bytes missing are 0.
  SystemError Shortfall() const;

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
#if defined(_WIN32)
  void* file_ = nullptr;
  void* mapping_ = nullptr;
#else
  int fd_ = -1;
  mutable std::atomic<SystemError> shortfall_{0};
#endif
};

// Whether path (through its links) is a file that can be read whole without waiting on
// another program: 0 for a regular file; 5 for a folder, as opening one says; 222 for
// anything else (a FIFO, a device, a socket); else why it cannot be reached (2, 3, ...).
// Every reader of a named file asks this before opening it.
SystemError CheckRegularFile(const std::string& path);

// A file created new (it must not exist yet), written only by us and shared with nobody.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  SystemError CreateNew(const std::string& path);
  // Writes all bytes; a short write that makes no progress counts as a full disk.
  SystemError Write(const void* data, size_t size);
  SystemError Close();

 private:
#if defined(_WIN32)
  void* file_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Whether the file at path could be replaced by us: 0 when it does not exist (its folder
// does) or when it can be opened for writing exclusively; 222 when it is no regular file
// nor folder; otherwise the code that opening it for writing gives (3 missing folder, 5
// read-only or a folder, 32 held by another program).
SystemError CheckReplaceable(const std::string& path);

// The characters of a name as the system spells paths (UTF-8 on POSIX, the ANSI code page
// on Windows); a byte that is no character of that encoding gives U+FFFD.
std::u32string NameCharacters(const std::string& name);

// Whether something (a file, a folder, anything) exists at path.
bool PathExists(const std::string& path);

// Whether the two paths name one existing file, through links and other spellings alike
// (the same device and file number).
bool SameFile(const std::string& a, const std::string& b);

// target: the file that replacing path replaces: where its symbolic links lead (the last
// of them, also when that does not exist yet), path itself when it is no link. 0, or 1113
// (ERROR_NO_UNICODE_TRANSLATION) for a Windows link that leads where the code page cannot
// spell.
SystemError LinkTarget(const std::string& path, std::string& target);

// Moves from over to, replacing an existing to in one step; from takes the permission bits
// of the to it replaces.
SystemError ReplaceWith(const std::string& from, const std::string& to);

// Moves from to to, which must not exist: 183 or 80 when it does, and from stays.
SystemError MoveToNew(const std::string& from, const std::string& to);

void RemoveFile(const std::string& path);

// Positions of any size in a stream opened with fopen: fseek and ftell with 64 bits.
bool SeekStream(std::FILE* stream, int64_t offset, int origin);
int64_t TellStream(std::FILE* stream);

uint32_t ProcessId();
// Calls on several threads of one process must not reach for the same temporary name.
uint32_t ThreadId();

}  // namespace pelmor::platform
