// One whole conversion per input: the bytes become in.psd in a folder in memory-backed
// storage (/dev/shm, or PELMOR_FUZZ_TMP), ConvertPelmor runs on it, and what it leaves
// behind is checked (ConversionCheck.h) before the folder is emptied for the next input.
// Besides the sanitizers' reports, a broken check aborts with "pelmor_fuzz finding".
#include "ConversionCheck.h"
#include "FuzzFolder.h"

#include <pelmor/pelmor.h>

#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayers.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string g_dir;

void RemoveOutputs() {
  for (const char* name : {"/in.psd", "/in.raw", "/in.gas"}) unlink((g_dir + name).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = pelmor_fuzz::MakeFolder("pelmor-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 2^18 pixels keeps a run at thousands of conversions a second.
  if (pelmor_check::ClaimsLargeImage(data, size, uint64_t{1} << 18)) return -1;
  const bool old = pelmor_check::WantsOldOutputs(data, size);
  if (!pelmor_check::Prepare(g_dir, data, size, old)) {
    std::perror(g_dir.c_str());
    std::abort();
  }
  // The layer section's reader (what inspect and --unmatte rely on) on the same bytes.
  if (size >= pelmor::kPsdHeaderSize) (void)pelmor::ReadLayerFacts(data, size, pelmor::ReadPsdHeader(data));
  const ConvertResult result = ConvertPelmor((g_dir + "/in.psd").c_str(), 0);
  const std::string wrong = pelmor_check::Check(g_dir, data, size, old, result);
  if (!wrong.empty()) {
    std::fprintf(stderr, "\n*** pelmor_fuzz finding: %s (result %d)\n", wrong.c_str(),
                 static_cast<int>(result));
    std::abort();
  }
  RemoveOutputs();
  return 0;
}
