// Runs one texture stage on a picture file, for the numpy reference (stages_reference.py).
// A picture file: width and height (two little-endian uint32), then B, G, R, A texels,
// bottom row first.
//   converter_stage_tool mips box|triangle|kaiser LINEAR IN OUT [WEIGHTED [COVERAGE]]
//       levels 1... one after another
//   converter_stage_tool resize WIDTH HEIGHT LINEAR IN OUT [WEIGHTED]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stages/MipChain.h"
#include "stages/Resize.h"

namespace {

// Returns false unless the file is exactly one picture: a 2 x 1 picture must be 8 + 2 * 1 * 4 = 16
// bytes. After a size mismatch the image already holds the header's width and height but no new
// texels, so callers must drop it.
bool Read(const char* path, pelmor::Image& image) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 8) return false;
  std::memcpy(&image.width, bytes.data(), 4);
  std::memcpy(&image.height, bytes.data() + 4, 4);
  if (bytes.size() != 8 + size_t{image.width} * image.height * 4) return false;
  image.texels.assign(bytes.begin() + 8, bytes.end());
  return true;
}

// Each picture carries its own size header, so pictures written back to back can be split again
// without an index.
void Append(std::ofstream& out, const pelmor::Image& image) {
  out.write(reinterpret_cast<const char*>(&image.width), 4);
  out.write(reinterpret_cast<const char*>(&image.height), 4);
  out.write(reinterpret_cast<const char*>(image.texels.data()), static_cast<std::streamsize>(image.texels.size()));
}

// Exit code 2 marks a bad command line, apart from 1 for a file that could not be read or written.
int Usage() {
  std::fputs("usage: converter_stage_tool mips box|triangle|kaiser 0|1 IN OUT [0|1 [REF]]\n"
             "       converter_stage_tool resize WIDTH HEIGHT 0|1 IN OUT [0|1]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  pelmor::Image image;
  if (command == "mips" && argc >= 6 && argc <= 8) {
    // Any name other than kaiser or triangle selects the box filter.
    const std::string name = argv[2];
    const pelmor::MipFilter filter = name == "kaiser"     ? pelmor::MipFilter::Kaiser
                                     : name == "triangle" ? pelmor::MipFilter::Triangle
                                                          : pelmor::MipFilter::Box;
    // The input is read before the output is opened, so a rejected input leaves an existing output
    // file untouched.
    if (!Read(argv[4], image)) return 1;
    std::ofstream out(argv[5], std::ios::binary);
    const bool weighted = argc >= 7 && std::strcmp(argv[6], "1") == 0;
    // COVERAGE is positional and needs WEIGHTED before it: "mips box 1 IN OUT 1 0.5" gives argc 8,
    // and without the last word coverage stays 0.
    const double coverage = argc == 8 ? std::atof(argv[7]) : 0.0;
    for (const pelmor::Image& level :
         pelmor::MakeLowerLevels(image, filter, std::strcmp(argv[3], "1") == 0, coverage, weighted))
      Append(out, level);
    // Stream errors stick, so one test catches a failed open as well as any write error seen so
    // far.
    return out ? 0 : 1;
  }
  if (command == "resize" && (argc == 7 || argc == 8)) {
    if (!Read(argv[5], image)) return 1;
    std::ofstream out(argv[6], std::ios::binary);
    Append(out, pelmor::ResizeImage(image, static_cast<uint32_t>(std::atoi(argv[2])),
                                    static_cast<uint32_t>(std::atoi(argv[3])), std::strcmp(argv[4], "1") == 0,
                                    argc == 8 && std::strcmp(argv[7], "1") == 0));
    return out ? 0 : 1;
  }
  return Usage();
}
