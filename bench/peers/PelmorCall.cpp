// Loads the library by path, as a host program does, and times its one export.
// peer_pelmor_call LIBRARY IN [REPEAT]
// Prints "result=R base_kib=K ns=T1,T2,..." : the result of the last call, the peak
// resident size before the first call, and each call's time. The texture of the
// previous call is removed before each call (untimed), so every call does the same work.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using ConvertFn = int32_t (*)(const char*, uint32_t);

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LIBRARY IN [REPEAT]\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto convert = reinterpret_cast<ConvertFn>(dlsym(lib, "ConvertPelmor"));
  if (!convert) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const int repeat = argc > 3 ? std::atoi(argv[3]) : 1;
  std::string raw = argv[2];
  const size_t dot = raw.find_last_of('.');
  if (dot != std::string::npos && raw.find('/', dot) == std::string::npos) raw.erase(dot);
  raw += ".raw";

  rusage before {};
  getrusage(RUSAGE_SELF, &before);
  std::string times;
  int32_t result = 0;
  for (int i = 0; i < repeat; ++i) {
    unlink(raw.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    result = convert(argv[2], 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (!times.empty()) times += ',';
    times += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    if (result != 0) break;
  }
  std::printf("result=%d base_kib=%ld ns=%s\n", result, before.ru_maxrss, times.c_str());
  return result == 0 ? 0 : 1;
}
