// Stands in for Pelmor.dll in the window's batch tests: each call runs the hook the test
// has set, with the call's number, and then goes on to the real library. So a test can
// change the folder tree, or count handles, at an exact point of a batch.
#include <windows.h>

#include <cstdint>

namespace {

using Convert = int32_t(__stdcall*)(const char*, uint32_t);
using Hook = void (*)(unsigned call, const char* path);

Hook g_hook = nullptr;
unsigned g_calls = 0;
Convert g_real = nullptr;

}  // namespace

extern "C" __declspec(dllexport) void ReliabilityHook_Set(Hook hook) {
  g_hook = hook;
  g_calls = 0;
}

extern "C" int32_t __stdcall ConvertPelmor(const char* path, uint32_t reserved) {
  if (g_hook) g_hook(++g_calls, path);
  if (!g_real) {
    if (HMODULE real = LoadLibraryA("Pelmor.dll"))
      g_real = reinterpret_cast<Convert>(reinterpret_cast<void*>(GetProcAddress(real, "_ConvertPelmor@8")));
  }
  return g_real ? g_real(path, reserved) : static_cast<int32_t>(ERROR_MOD_NOT_FOUND);
}
