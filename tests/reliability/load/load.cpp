// Load runs of the converter, called by scripts/load-test (they take minutes and gigabytes,
// so they stay out of the test suites):
//
//   pelmor_load tree DIR N      writes N small documents in folders of 500 under DIR, one in
//                               50 not a PSD; prints the counts a batch must report
//   pelmor_load library DIR     converts every document of a tree in this process, in name
//                               order; open descriptors and memory at the 1000th file and at
//                               the last must not have grown
//   pelmor_load largest DIR     converts a 16384 x 16384 RGBA document in a child process;
//                               its peak memory must stay within the input, two level-0
//                               buffers and 16 MiB
//
// Every figure is printed as a "load:" line. Exit status 1 when a bound is broken.
#include "support/Files.h"

#include <pelmor/pelmor.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace reliability {
namespace {

constexpr unsigned kPerFolder = 500;

int Tree(const std::string& dir, unsigned files) {
  const Bytes good = RawPsd(8, 8, 4), bad = {'G', 'I', 'F', '8', '9', 'a'};
  unsigned refused = 0;
  mkdir(dir.c_str(), 0755);
  for (unsigned i = 0; i < files; ++i) {
    char folder[32], name[48];
    std::snprintf(folder, sizeof folder, "/f%03u", i / kPerFolder);
    std::snprintf(name, sizeof name, "/t%05u.psd", i);
    if (i % kPerFolder == 0) mkdir((dir + folder).c_str(), 0755);
    const bool refuse = i % 50 == 49;
    refused += refuse;
    WriteFile(dir + folder + name, refuse ? bad : good);
  }
  std::printf("load: tree of %u files, %u to convert, %u to refuse\n", files, files - refused, refused);
  return 0;
}

unsigned OpenDescriptors() { return static_cast<unsigned>(List("/proc/self/fd").size()); }

// VmRSS or VmHWM of this process, in KiB.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field) + 1, nullptr, 10);
  return -1;
}

void Walk(const std::string& dir, std::vector<std::string>& out) {
  for (const std::string& n : List(dir)) {
    const std::string full = dir + "/" + n;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      Walk(full, out);
    else if (n.find(".psd") != std::string::npos)
      out.push_back(full);
  }
}

int Library(const std::string& dir) {
  std::vector<std::string> files;
  Walk(dir, files);
  if (files.size() < 2000) {
    std::fprintf(stderr, "load: the tree holds %zu documents; 2000 or more are needed\n", files.size());
    return 1;
  }
  unsigned converted = 0, errors = 0, fdFirst = 0, fdLast = 0;
  long rssFirst = 0, rssLast = 0;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < files.size(); ++i) {
    (ConvertPelmor(files[i].c_str(), 0) == 0 ? converted : errors)++;
    if (i + 1 == 1000) {
      fdFirst = OpenDescriptors();
      rssFirst = StatusKiB("VmRSS:");
    }
  }
  fdLast = OpenDescriptors();
  rssLast = StatusKiB("VmRSS:");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("load: library converted %u, refused %u, in %.1f s (%.0f files/s)\n", converted, errors, seconds,
              static_cast<double>(files.size()) / seconds);
  std::printf("load: library at 1000: %u descriptors, RSS %ld KiB\n", fdFirst, rssFirst);
  std::printf("load: library at %zu: %u descriptors, RSS %ld KiB\n", files.size(), fdLast, rssLast);
  const bool grew = fdLast > fdFirst || rssLast > rssFirst + 1024;
  if (grew) std::printf("load: FAILED: descriptors or memory grew\n");
  return grew ? 1 : 0;
}

int Largest(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  const std::string psd = dir + "/largest.psd";
  const uint32_t side = 16384;
  {
    const Bytes doc = FlatPackBitsPsd(side, side, 4);
    WriteFile(psd, doc);
  }
  const uint64_t input = static_cast<uint64_t>(SizeOf(psd));
  const uint64_t level0 = uint64_t{side} * side * 4;
  const uint64_t bound = input + 2 * level0 + (uint64_t{16} << 20);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(ConvertPelmor(psd.c_str(), 0) == 0 ? 0 : 1);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t peak = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                  SizeOf(dir + "/largest.raw") == static_cast<off_t>(TextureSize(side, side));
  std::printf("load: largest %ux%u RGBA: input %.1f MiB, converted %s in %.1f s\n", side, side,
              static_cast<double>(input) / 1048576.0, ok ? "completely" : "NOT", seconds);
  std::printf("load: largest peak RSS %.1f MiB, bound %.1f MiB (input + 2 x level 0 + 16 MiB)\n",
              static_cast<double>(peak) / 1048576.0, static_cast<double>(bound) / 1048576.0);
  unlink((dir + "/largest.raw").c_str());
  unlink((dir + "/largest.gas").c_str());
  unlink(psd.c_str());
  return ok && peak <= bound ? 0 : 1;
}

}  // namespace
}  // namespace reliability

int main(int argc, char** argv) {
  using namespace reliability;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "tree" && argc == 4) return Tree(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  if (mode == "library" && argc == 3) return Library(argv[2]);
  if (mode == "largest" && argc == 3) return Largest(argv[2]);
  std::fprintf(stderr, "usage: pelmor_load tree DIR N | library DIR | largest DIR\n");
  return 2;
}
