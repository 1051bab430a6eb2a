// Times the core library's conversion with a set of texture options, as the command
// runs it. options_call [--fresh] default|unmatte-bleed|quality IN [REPEAT]
// Prints "result=R ns=T1,T2,...": each call's time; the texture of the previous call is
// removed before each call (untimed), so every call does the same work. The calls keep
// their buffers between them, as pelmor convert does over a batch; --fresh gives each
// call new ones.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/BatchBuffers.h"
#include "ConversionOptions.h"

int main(int argc, char** argv) {
  const bool fresh = argc > 1 && std::strcmp(argv[1], "--fresh") == 0;
  if (fresh) --argc, ++argv;
  if (argc < 3) {
    std::fprintf(stderr, "usage: options_call [--fresh] default|unmatte-bleed|quality IN [REPEAT]\n");
    return 2;
  }
  pelmor::ConversionOptions options;
  const std::string mode = argv[1];
  if (mode == "unmatte-bleed" || mode == "quality") options.unmatte = options.bleed = true;
  if (mode == "quality") {
    options.mipFilter = pelmor::MipFilter::Kaiser;
    options.linear = true;
    options.alphaWeighted = true;  // as --quality gives them
  } else if (mode != "default" && mode != "unmatte-bleed") {
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
  }
  const int repeat = argc > 3 ? std::atoi(argv[3]) : 1;
  std::string raw = argv[2];
  const size_t dot = raw.find_last_of('.');
  if (dot != std::string::npos && raw.find('/', dot) == std::string::npos) raw.erase(dot);
  raw += ".raw";
  std::string times;
  int32_t result = 0;
  std::optional<pelmor::BatchBuffers> keepBuffers;
  if (!fresh) keepBuffers.emplace();
  for (int i = 0; i < repeat; ++i) {
    unlink(raw.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    result = pelmor::ConvertDocument(argv[2], options);
    const auto t1 = std::chrono::steady_clock::now();
    if (!times.empty()) times += ',';
    times += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    if (result != 0) break;
  }
  std::printf("result=%d ns=%s\n", result, times.c_str());
  return result == 0 ? 0 : 1;
}
