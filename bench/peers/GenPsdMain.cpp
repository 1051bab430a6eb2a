// peer_gen_psd OUT WIDTH HEIGHT CHANNELS raw|packbits [SEED] [cutout]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PsdGen.hpp"

// Wraps the shared document generator as a command, so that another program can have inputs
// written by a child process.
int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s OUT WIDTH HEIGHT CHANNELS raw|packbits [SEED] [cutout]\n", argv[0]);
    return 2;
  }
  pelmor_bench::PsdShape shape;
  shape.width = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  shape.height = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  shape.channels = static_cast<uint16_t>(std::strtoul(argv[4], nullptr, 10));
  // Any word other than packbits means raw; it is not reported as an error.
  shape.packbits = std::string(argv[5]) == "packbits";
  if (argc > 6) shape.seed = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10));
  // The arguments are positional, so cutout needs a SEED before it.
  shape.cutout = argc > 7 && std::string(argv[7]) == "cutout";
  if (!pelmor_bench::WritePsd(argv[1], shape)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
