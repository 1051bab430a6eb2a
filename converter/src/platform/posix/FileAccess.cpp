/*
 * Carries out file access with POSIX calls and turns errno into the Win32 numbers that callers
 * expect. An input is checked by name, opened, checked again through its descriptor, then read
 * into a buffer from AllocateBuffer, either at once or span by span through Need. The open
 * descriptor is what marks an input as deferred: Need does nothing without one. Errors met by Need
 * cannot be returned there, so they wait in an atomic that Shortfall reads once the spans have
 * been asked for.
 */
#include "platform/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/BatchBuffers.h"

namespace pelmor::platform {
namespace {

bool ParentFolderExists(const char* path) {
  std::string p(path);
  const size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current folder
  // For "/a.dds" the slash itself stays, giving the root folder "/"; for "out/a.dds" the cut
  // leaves "out".
  p.erase(slash == 0 ? 1 : slash);
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The Win32 code for an errno value; path tells ENOENT's two Win32 meanings apart.
SystemError SystemErrorFromErrno(int error, const char* path) {
  struct Entry {
    int error;
    SystemError code;
  };
  // Several errno values may share one code. ENOENT is absent because it needs the path to choose
  // between 2 and 3, and a value not listed ends as 31.
  static constexpr Entry kTable[] = {
      {EACCES, kAccessDenied},
      {EPERM, kAccessDenied},
      {EISDIR, kAccessDenied},
      {ENOTDIR, kPathNotFound},
      {EBUSY, kSharingViolation},
      {ETXTBSY, kSharingViolation},
      {EEXIST, kFileExists},
      {ENOSPC, kDiskFull},
      {EDQUOT, kDiskFull},
      {ENOMEM, kNotEnoughMemory},
      {EROFS, 19},          // ERROR_WRITE_PROTECT
      {ENAMETOOLONG, 206},  // ERROR_FILENAME_EXCED_RANGE
      {EMFILE, 4},          // ERROR_TOO_MANY_OPEN_FILES
      {ENFILE, 4},
      {EFBIG, 223},         // ERROR_FILE_TOO_LARGE
      {EIO, 1117},          // ERROR_IO_DEVICE
      {ELOOP, 1921},        // ERROR_CANT_RESOLVE_FILENAME
      {EXDEV, 17},          // ERROR_NOT_SAME_DEVICE
      {EINVAL, 87},         // ERROR_INVALID_PARAMETER
      {ENXIO, 21},          // ERROR_NOT_READY
      {ENODEV, 1},          // ERROR_INVALID_FUNCTION
  };
  // Without a path, as in reads and writes on an open descriptor, the folder cannot be checked and
  // the answer is 2.
  if (error == ENOENT) return path && !ParentFolderExists(path) ? kPathNotFound : kFileNotFound;
  for (const Entry& e : kTable)
    if (e.error == error) return e.code;
  return 31;  // ERROR_GEN_FAILURE
}

// 5 for a folder, 222 for anything else that is not a regular file, 0 for one.
SystemError RegularOrNot(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return kOk;
  return S_ISDIR(st.st_mode) ? kAccessDenied : kNotRegularFile;
}

}  // namespace

SystemError CheckRegularFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return SystemErrorFromErrno(errno, path.c_str());
  return RegularOrNot(st);
}

MappedInput::~MappedInput() {
  // The buffer came from AllocateBuffer, so it has to return through FreeBuffer, which may keep it
  // for the next conversion of a batch.
  FreeBuffer(const_cast<uint8_t*>(data_));
  if (fd_ >= 0) close(fd_);
}

SystemError MappedInput::Open(const char* path, bool deferred) {
  // A device is never opened, and a FIFO that takes the file's place meanwhile cannot
  // stall the call: the opening does not wait.
  if (const SystemError e = CheckRegularFile(path); e != kOk) return e;
  fd_ = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return SystemErrorFromErrno(errno, path);
  struct stat st {};
  // The name may have come to mean another file since the first check; this one looks at what was
  // really opened. On an early return the destructor closes the descriptor.
  if (fstat(fd_, &st) != 0) return SystemErrorFromErrno(errno, path);
  if (const SystemError e = RegularOrNot(st); e != kOk) return e;
  if (st.st_size == 0) return kFileInvalid;        // an empty file cannot be mapped
  if (static_cast<uint64_t>(st.st_size) > SIZE_MAX) return kNotEnoughMemory;
  // Read, not mapped: here nothing keeps another program from shortening the file, and a
  // mapping would then fault in the middle of decoding. A file that shrinks meanwhile is
  // simply shorter (and then refused as such).
  const size_t size = static_cast<size_t>(st.st_size);
  uint8_t* buffer = AllocateBuffer(size);
  if (!buffer) return kNotEnoughMemory;
  data_ = buffer;
  size_ = size;
  // The descriptor stays open for Need, and the buffer is uninitialised until then: a byte read
  // before Need has covered it is meaningless.
  if (deferred) return kOk;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd_, buffer + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemErrorFromErrno(errno, path);
    // The file ended before the size fstat gave; size_ becomes the count really read.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd_);
  // With no descriptor, later calls of Need return at once, as every byte is already in memory.
  fd_ = -1;
  size_ = done;
  return kOk;
}

// The span must lie within Data(), since its distance from data_ is also its position in the file.
// pread takes that position as an argument and leaves the descriptor's own alone, so threads
// reading different spans do not disturb each other.
void MappedInput::Need(const uint8_t* at, size_t size) const {
  if (fd_ < 0 || size == 0) return;
  auto* dst = const_cast<uint8_t*>(at);
  const size_t offset = static_cast<size_t>(at - data_);
  size_t done = 0;
  SystemError error = kOk;
  while (done < size) {
    const ssize_t n = pread(fd_, dst + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // No bytes and no error means the file now ends before the span does.
      error = n < 0 ? SystemErrorFromErrno(errno, nullptr) : kInvalidData;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == kOk) return;
  // Never stale memory in place of the file's bytes.
  std::memset(dst + done, 0, size - done);
  // Only the first failure is kept: the exchange succeeds only while the stored value is still 0,
  // so a later error on another thread does not replace it.
  SystemError none = kOk;
  shortfall_.compare_exchange_strong(none, error);
}

SystemError MappedInput::Shortfall() const { return shortfall_.load(); }

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
}

SystemError OutputFile::CreateNew(const std::string& path) {
  // O_EXCL makes the check for an existing name and the creation one step; a name already taken,
  // even by a dangling link, fails with EEXIST, which becomes 80.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  return fd_ < 0 ? SystemErrorFromErrno(errno, path.c_str()) : kOk;
}

SystemError OutputFile::Write(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    const ssize_t n = write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemErrorFromErrno(errno, nullptr);
    }
    if (n == 0) return kDiskFull;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return kOk;
}

SystemError OutputFile::Close() {
  if (fd_ < 0) return kOk;
  const int r = close(fd_);
  // Cleared whatever close said, so the destructor cannot close a number that may since belong to
  // another file. An interrupted close counts as done and is not tried again.
  fd_ = -1;
  return r != 0 && errno != EINTR ? SystemErrorFromErrno(errno, nullptr) : kOk;
}

SystemError CheckReplaceable(const std::string& path) {
  struct stat named {};
  // Asked before opening, because opening a FIFO or a device can itself have effects. Folders go
  // on to the open, which refuses them with EISDIR, that is 5.
  if (stat(path.c_str(), &named) == 0 && !S_ISDIR(named.st_mode) && !S_ISREG(named.st_mode)) return kNotRegularFile;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const SystemError code = SystemErrorFromErrno(errno, path.c_str());
    // A missing file in an existing folder is no obstacle; a missing folder gave 3 and stays an
    // error.
    return code == kFileNotFound ? kOk : code;
  }
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular ? kOk : kAccessDenied;
}

std::u32string NameCharacters(const std::string& name) {
  std::u32string out;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<uint8_t>(name[i]);
    // The lead byte's high bits give the length, 0 for a byte that cannot start a character. For
    // C3 A9 the length is 2, the lead leaves 3, and the next byte makes (3 << 6) | 0x29 = 0xE9.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    bool valid = length != 0 && i + length <= name.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(name[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no characters either.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by length. C0 80 decodes to 0, below the 0x80 that two bytes must reach,
    // so it is refused.
    valid = valid && c >= kLeast[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    out += valid ? c : U'\uFFFD';
    // After a bad byte only that one is skipped, so a valid character right behind it is still
    // found. C0 80 therefore gives U+FFFD twice.
    i += valid ? length : 1;
  }
  return out;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so a link that leads nowhere still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

std::string FollowLinks(const std::string& path) {
  std::string at = path;
  // As many links as the system itself follows; a longer chain is the system's to refuse.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // One byte more than the link's stated length: a result that fills the whole buffer may have
    // been cut off, and is then not followed. Some file systems state 0, hence the 4096.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return at;
    target.resize(static_cast<size_t>(n));
    const size_t slash = at.find_last_of('/');
    // A relative target counts from the folder of its link: "/a/b" leading to "c/d" gives
    // "/a/c/d". An absolute one stands alone.
    at = target[0] == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  return at;
}

}  // namespace

SystemError LinkTarget(const std::string& path, std::string& target) {
  target = FollowLinks(path);
  return kOk;
}

SystemError ReplaceWith(const std::string& from, const std::string& to) {
  struct stat st {};
  // The permissions are set before the move, so the new file never appears under its final name
  // with other bits. If this fails, the existing file is still untouched.
  if (stat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) && chmod(from.c_str(), st.st_mode & 07777) != 0)
    return SystemErrorFromErrno(errno, from.c_str());
  return rename(from.c_str(), to.c_str()) == 0 ? kOk : SystemErrorFromErrno(errno, to.c_str());
}

SystemError MoveToNew(const std::string& from, const std::string& to) {
  // link refuses an existing name by itself, so nothing can be overwritten between a check and the
  // move. For a moment both names lead to the same file.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return kOk;
  }
  if (errno == EEXIST) return kAlreadyExists;
  // File systems without hard links: a check, then a plain move.
  struct stat st {};
  if (stat(to.c_str(), &st) == 0) return kAlreadyExists;
  if (rename(from.c_str(), to.c_str()) == 0) return kOk;
  return SystemErrorFromErrno(errno, to.c_str());
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }


uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

uint32_t ThreadId() {
  return static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

bool SeekStream(std::FILE* stream, int64_t offset, int origin) {
  return fseeko(stream, static_cast<off_t>(offset), origin) == 0;
}

int64_t TellStream(std::FILE* stream) { return ftello(stream); }

}  // namespace pelmor::platform
