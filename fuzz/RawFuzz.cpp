// Each input read as a Raw texture (RawCheck.h), in a folder in memory-backed storage
// (/dev/shm, or PELMOR_FUZZ_TMP). A broken check aborts with "pelmor_fuzz finding".
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "RawCheck.h"

namespace {

std::string g_dir;

void RemoveFolder() {
  if (g_dir.empty()) return;
  if (DIR* d = opendir(g_dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlink((g_dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(g_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = std::getenv("PELMOR_FUZZ_TMP");
  std::string tmpl = std::string(base && *base ? base : "/dev/shm") + "/pelmor-fuzz-raw-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_dir = tmpl;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string wrong = pelmor_check::CheckRaw(g_dir, data, size);
  if (!wrong.empty()) {
    std::fprintf(stderr, "\n*** pelmor_fuzz finding: %s\n", wrong.c_str());
    std::abort();
  }
  for (const char* name : {"/in.raw", "/exported.psd", "/exported.raw", "/exported.gas"})
    unlink((g_dir + name).c_str());
  return 0;
}
