// The folder in memory-backed storage (/dev/shm, or PELMOR_FUZZ_TMP) where a fuzz target
// writes its files, made once per process and removed with everything in it at exit.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pelmor_fuzz {

inline std::string& FolderPath() {
  static std::string dir;
  return dir;
}

inline void RemoveFolder() {
  const std::string& dir = FolderPath();
  if (dir.empty()) return;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(dir.c_str());
}

// Makes the folder, named after prefix; aborts when it cannot be made.
inline const std::string& MakeFolder(const char* prefix) {
  const char* base = std::getenv("PELMOR_FUZZ_TMP");
  std::string tmpl = std::string(base && *base ? base : "/dev/shm") + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  FolderPath() = tmpl;
  std::atexit(RemoveFolder);
  return FolderPath();
}

}  // namespace pelmor_fuzz
