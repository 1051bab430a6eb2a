/*
 * Gives the converter tests their scratch folders, plain file access and two guarded ways to run
 * code. The folder helpers exist once for Windows and once for POSIX, while reading, writing and
 * the TempDir destructor are shared. A test fills a TempDir, converts through ConvertAndRelease,
 * which proves the input was let go and deletes it, and then looks at what is left. RemoveTree
 * clears the folder at the end, walking it with ListDir.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace pelmor_test {

#if defined(_WIN32)
TempDir::TempDir() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // The process id keeps test programs running side by side apart; the counter moves on past names
  // that are already taken.
  for (unsigned n = 0;; ++n) {
    path_ = std::string(base) + "pelmor-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n);
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
  }
}
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
void MakeDir(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string n = fd.cFileName;
    if (n != "." && n != "..") names.push_back(n);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}
void RemoveTree(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // DeleteFileA refuses a read-only file, so the attribute goes first.
  SetFileAttributesA(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    for (const std::string& n : ListDir(path)) RemoveTree(path + "\\" + n);
    RemoveDirectoryA(path.c_str());
  } else {
    DeleteFileA(path.c_str());
  }
}
ConvertResult ConvertAndRelease(const std::string& path, uint32_t reserved) {
  const ConvertResult r = ConvertPelmor(path.c_str(), reserved);
  // The input may be missing on purpose, as in the tests of system errors.
  if (Exists(path)) {
    EXPECT_TRUE(DeleteFileA(path.c_str())) << path << " still open, error " << GetLastError();
  }
  return r;
}
#else
TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelmor-test-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so path_ is taken from pattern only
  // afterwards.
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp";
  path_ = pattern;
}
bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}
void MakeDir(const std::string& path) { mkdir(path.c_str(), 0777); }
std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}
void RemoveTree(const std::string& path) {
  struct stat st {};
  // As lstat reports a link itself, a link to a folder is unlinked below and its target stays
  // whole.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A folder without read or write permission could not be listed or emptied.
    chmod(path.c_str(), 0700);
    for (const std::string& n : ListDir(path)) RemoveTree(path + "/" + n);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}
namespace {
// Whether any open file or mapping of this process is the file at path.
bool HeldByProcess(const std::string& path) {
  char real[PATH_MAX];
  // The entries under /proc/self hold resolved paths, so the given one is resolved before
  // comparing.
  if (!realpath(path.c_str(), real)) return false;
  const std::string target = real;
  for (const std::string& fd : ListDir("/proc/self/fd")) {
    char link[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + fd).c_str(), link, sizeof link - 1);
    // ListDir's own descriptor may be among the names but is closed by now; readlink then fails
    // and the entry is skipped. The length is passed on because readlink adds no terminating zero.
    if (n > 0 && std::string(link, static_cast<size_t>(n)) == target) return true;
  }
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.size() >= target.size() && line.compare(line.size() - target.size(), target.size(), target) == 0)
      return true;
  return false;
}
}  // namespace
ConvertResult ConvertAndRelease(const std::string& path, uint32_t reserved) {
  const ConvertResult r = ConvertPelmor(path.c_str(), reserved);
  if (Exists(path)) {
    // This has to come before unlink: afterwards realpath would fail and the search would find
    // nothing.
    EXPECT_FALSE(HeldByProcess(path)) << path << " is still open or mapped";
    EXPECT_EQ(unlink(path.c_str()), 0);
  }
  return r;
}
int32_t RunInChild(const std::function<int32_t()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return INT32_MIN;
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int32_t r = fn();
    _exit(write(fds[1], &r, sizeof r) == sizeof r ? 0 : 1);
  }
  // With the parent's write end closed, a child that dies without writing gives end of file here
  // instead of a read that waits for ever.
  close(fds[1]);
  int32_t r = INT32_MIN;
  if (read(fds[0], &r, sizeof r) != sizeof r) r = INT32_MIN;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}
#endif

TempDir::~TempDir() { RemoveTree(path_); }

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// A missing file gives nullopt and an empty one an empty vector, which tests rely on to tell the
// two apart.
std::optional<Bytes> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace pelmor_test
