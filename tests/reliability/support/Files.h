// Small file helpers and a PSD writer for the reliability tests (POSIX side).
#ifndef PELMOR_TESTS_RELIABILITY_FILES_H
#define PELMOR_TESTS_RELIABILITY_FILES_H

#include "Psd.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace reliability {

inline void WriteFile(const std::string& path, const void* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  const char* p = static_cast<const char*>(data);
  // write may take fewer bytes than asked, so the loop moves p on until size is down to zero.
  // Empty input leaves an empty file.
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n <= 0) {
      close(fd);
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}
inline void WriteFile(const std::string& path, const Bytes& b) { WriteFile(path, b.data(), b.size()); }
inline void WriteFile(const std::string& path, const std::string& s) { WriteFile(path, s.data(), s.size()); }

inline std::string ReadFile(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY);
  // Any failure to open gives this text, so a comparison with the expected content fails instead
  // of throwing.
  if (fd < 0) return "<missing>";
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Follows links, unlike Exists; the -1 for a failed stat can never equal a real size.
inline off_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Names in a folder, without "." and "..".
inline std::set<std::string> List(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Every path below dir, relative to it, folders ending in '/'.
inline std::set<std::string> Tree(const std::string& dir, const std::string& prefix = "") {
  std::set<std::string> all;
  for (const std::string& n : List(dir)) {
    struct stat st;
    const std::string full = dir + "/" + n;
    // lstat keeps a link to a folder from being entered, so a link cycle cannot recurse without
    // end; the link is listed as a plain name. A folder a that holds b.psd gives a/ and a/b.psd.
    if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      all.insert(prefix + n + "/");
      for (const std::string& below : Tree(full, prefix + n + "/")) all.insert(below);
    } else {
      all.insert(prefix + n);
    }
  }
  return all;
}

// Removes a name and everything below it, each name relative to its folder, so that
// paths beyond PATH_MAX go too.
inline void RemoveTreeAt(int parent, const char* name) {
  struct stat st;
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlinkat(parent, name, 0);
    return;
  }
  fchmodat(parent, name, 0700, 0);
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    std::vector<std::string> names;
    if (DIR* d = fdopendir(dup(fd))) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(d);
    }
    for (const std::string& n : names) RemoveTreeAt(fd, n.c_str());
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}
inline void RemoveTree(const std::string& path) { RemoveTreeAt(AT_FDCWD, path.c_str()); }

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end of the
// test. The permission cases' test user must be able to reach it.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pelmor-rel-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp in " + tmpl + ": " + std::strerror(errno));
    path_ = tmpl;
  }
  ~TempDir() { RemoveTree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The unprivileged account the permission cases run as; root ignores file permissions.
inline const passwd& TestUser() {
  static const passwd* pw = getpwnam("pelmortest");
  if (!pw) throw std::runtime_error("user pelmortest is missing: run scripts/setup as root");
  return *pw;
}

// Runs fn in a child process and returns its result, or throws if the child died or took
// longer than timeout_seconds (a hang is a failure too). With as_test_user the child first
// drops to pelmortest.
inline int32_t InChild(const std::function<int32_t()>& fn, bool as_test_user, unsigned timeout_seconds = 30) {
  // The result comes back through a pipe because an exit status keeps only 8 bits: 300 would
  // arrive as 44.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Looked up before the fork, so a missing account throws in the parent.
  const passwd* pw = as_test_user ? &TestUser() : nullptr;
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    alarm(timeout_seconds);
    // The groups go first and the user id last: once root is given up, the process may no longer
    // change its groups.
    if (pw && (setgroups(0, nullptr) != 0 || setresgid(pw->pw_gid, pw->pw_gid, pw->pw_gid) != 0 ||
               setresuid(pw->pw_uid, pw->pw_uid, pw->pw_uid) != 0))
      _exit(120);
    int32_t r = fn();
    if (write(fds[1], &r, sizeof r) != sizeof r) _exit(121);
    // Leaves without running the exit handlers or flushing the stdio buffers inherited from the
    // parent.
    _exit(0);
  }
  // With the parent's write end closed, read returns 0 if the child dies before it writes;
  // otherwise it would wait forever.
  close(fds[1]);
  int32_t r = 0;
  const ssize_t got = read(fds[0], &r, sizeof r);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status))
    throw std::runtime_error(WTERMSIG(status) == SIGALRM ? "the conversion hung"
                                                         : "the conversion died of signal " +
                                                               std::to_string(WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != sizeof r)
    throw std::runtime_error("the child failed (exit " + std::to_string(WEXITSTATUS(status)) + ")");
  return r;
}

// Hands a folder tree to the test user.
inline void GiveToTestUser(const std::string& path) {
  const passwd& pw = TestUser();
  // lchown changes a link itself and not its target; the lstat below likewise keeps the walk
  // inside the tree.
  if (lchown(path.c_str(), pw.pw_uid, pw.pw_gid) != 0)
    throw std::runtime_error("chown " + path + ": " + std::strerror(errno));
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    for (const std::string& n : List(path)) GiveToTestUser(path + "/" + n);
}

}  // namespace reliability

#endif
