/*
 * Answers questions about files and folders through stat and readdir. Nothing is cached, so each
 * answer holds only for the moment of the call. Apart from ListFolder's lstat, the calls follow
 * links and so describe what a link points to.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pelmor::cli {

FolderListing ListFolder(const std::string& folder) {
  FolderListing listing;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    listing.error = std::strerror(errno);
    return listing;
  }
  // Joins names without doubling the slash: "art" becomes "art/", while "/" stays.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // therefore cleared before every call, also on the paths that continue.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      errno = 0;
      continue;
    }
    // The listing usually tells the kind; only where it does not is the entry examined.
    struct stat st {};
    // Fills in just the kind, which is all the tests below read, and saves a system call per
    // entry. Links and entries of unknown kind go to lstat.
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
  // Saved before closedir, which may change errno.
  const int readError = errno;
  closedir(dir);
  // Names read before the error stay in the listing, so callers must look at ok first.
  if (readError != 0) {
    listing.error = std::strerror(readError);
    return listing;
  }
  listing.ok = true;
  return listing;
}

PathKind KindOf(const std::string& path) {
  struct stat st {};
  // Any failure counts as Missing, also a link to nothing or a folder that may not be searched.
  if (stat(path.c_str(), &st) != 0) return PathKind::Missing;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  if (S_ISREG(st.st_mode)) return PathKind::File;
  return PathKind::Other;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // Device and inode together identify a file; an inode number alone can recur on another file
  // system.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FileSize(const std::string& path, uint64_t& size) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool ModificationTime(const std::string& path, int64_t& time) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // Nanoseconds since the epoch: 5 s and 20 ns give 5000000020.
  time = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) { return arguments; }

char PathSeparator() { return '/'; }
bool IsSeparator(char c) { return c == '/'; }

std::string NameKey(std::string path) { return path; }

}  // namespace pelmor::cli
