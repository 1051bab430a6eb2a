// Each input read as a Raw texture (RawCheck.h), in a folder in memory-backed storage
// (/dev/shm, or PELMOR_FUZZ_TMP). A broken check aborts with "pelmor_fuzz finding".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "FuzzFolder.h"
#include "RawCheck.h"

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = pelmor_fuzz::MakeFolder("pelmor-fuzz-raw");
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
