/*
 * Answers the command's questions to the system with POSIX calls: folder contents, file kinds and
 * times, interruption and terminals. The signal handler only sets a flag, which Interrupted
 * reports when asked. Failures of ListFolder carry errno texts, while SystemErrorText looks up
 * Windows codes in a table of its own, so the two kinds of number must not be mixed.
 */
#include "Platform.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace pelmor::cli {
namespace {

// Atomic because a signal handler writes it; the handler does no more, since few library calls are
// allowed there.
std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // The reset holds for each signal by itself: a SIGTERM after a SIGINT is still caught once.
  action.sa_flags = SA_RESETHAND;  // the second one takes the default way out
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupted.load(); }

FolderListing ListFolder(const std::string& folder) {
  FolderListing listing;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    listing.error = std::strerror(errno);
    return listing;
  }
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  // readdir returns null both at the end and on an error, and only errno tells them apart. It must
  // therefore be 0 before each call, which is why every way round the loop clears it.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      errno = 0;
      continue;
    }
    // The listing usually tells the kind; only where it does not is the entry examined.
    struct stat st {};
    // Links and entries of unknown type go on to lstat, which describes the link itself and not
    // its target.
    if (entry->d_type == DT_DIR) {
      st.st_mode = S_IFDIR;
    } else if (entry->d_type == DT_REG) {
      st.st_mode = S_IFREG;
    } else if (lstat((prefix + name).c_str(), &st) != 0) {
      errno = 0;
      continue;  // vanished meanwhile
    }
    if (S_ISDIR(st.st_mode)) {
      listing.folders.push_back(name);
    } else if (S_ISREG(st.st_mode)) {
      listing.files.push_back(name);
    } else if (S_ISLNK(st.st_mode)) {
      // A link to a file is taken; a link to a folder is not walked, so a loop of
      // links cannot make the walk endless.
      if (stat((prefix + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) listing.files.push_back(name);
    }
    errno = 0;
  }
  // Saved first, because closedir may change errno.
  const int readError = errno;
  closedir(dir);
  if (readError != 0) {
    // The names read so far stay in the listing, but ok remains false.
    listing.error = std::strerror(readError);
    return listing;
  }
  listing.ok = true;
  return listing;
}

// Follows links, so a link whose target is gone is Missing, as is any path that stat fails on.
PathKind KindOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return PathKind::Missing;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  if (S_ISREG(st.st_mode)) return PathKind::File;
  return PathKind::Other;
}

bool ModificationTime(const std::string& path, int64_t& time) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // Nanoseconds, widened to 64 bits before the product: 2 s and 5 ns give 2000000005.
  time = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// The converter reports Windows system error codes on every platform; these are the
// ones its file layer can produce, with the texts Windows gives them.
std::string SystemErrorText(uint32_t code) {
  struct Entry {
    uint32_t code;
    const char* text;
  };
  static constexpr Entry kTexts[] = {
      {1, "Incorrect function."},
      {2, "The system cannot find the file specified."},
      {3, "The system cannot find the path specified."},
      {4, "The system cannot open the file."},
      {5, "Access is denied."},
      {8, "Not enough memory resources are available to process this command."},
      {13, "The data is invalid."},
      {17, "The system cannot move the file to a different disk drive."},
      {19, "The media is write protected."},
      {21, "The device is not ready."},
      {31, "A device attached to the system is not functioning."},
      {32, "The process cannot access the file because it is being used by another process."},
      {80, "The file exists."},
      {87, "The parameter is incorrect."},
      {112, "There is not enough space on the disk."},
      {183, "Cannot create a file when that file already exists."},
      {206, "The filename or extension is too long."},
      {223, "The file size exceeds the limit allowed and cannot be saved."},
      {1006, "The volume for a file has been externally altered so that the opened file is no longer valid."},
      {1117, "The request could not be performed because of an I/O device error."},
      {1921, "The name of the file cannot be resolved by the system."},
  };
  for (const Entry& e : kTexts)
    if (e.code == code) return e.text;
  // For a code not in the table ResultMessage prints the number alone.
  return {};
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

char PathSeparator() { return '/'; }
bool IsSeparator(char c) { return c == '/'; }

}  // namespace pelmor::cli
