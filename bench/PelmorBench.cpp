// pelmor_bench [RUNS]: converts a generated 4096 x 4096 RGBA PackBits document and a
// 1024 x 1024 RGB raw one through the library's export, beside an I/O floor (map and read
// every input byte once, write as many bytes as the texture has in one call), and prints
// the median times, their ratio and the conversion's peak memory against its budget.
// Every measured run is a fresh process, so that its peak memory is its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PsdGen.hpp"

// One executable plays three parts: with --convert or --floor it is a measured child that does one
// job and prints one line, otherwise it is the harness. The harness generates a document, and Run
// starts the same executable again for one measurement and parses the child's line into a Sample.
// The children and Run therefore share one format: nanoseconds, peak KiB, base KiB and a result
// that must be 0. The samples are gathered in vectors per input and reduced to medians, except the
// conversion's peak, which is a maximum.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The process's resident high-water mark (VmHWM): unlike ru_maxrss it starts afresh at exec.
long PeakKib() {
  // Gives -1 when the file cannot be opened or has no VmHWM line, so a missing figure cannot pass
  // for a small one.
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

long long Nanoseconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
}

// Child: one conversion through the shared library, as a host program makes it.
int ConvertOnce(const char* library, const char* input) {
  // Loading happens before the baseline and the clock. RTLD_NOW binds the library's functions
  // here, so that none is resolved lazily inside the timed call.
  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return std::fprintf(stderr, "%s\n", dlerror()), 1;
  using Convert = int32_t (*)(const char*, uint32_t);
  auto convert = reinterpret_cast<Convert>(dlsym(lib, "ConvertPelmor"));
  if (!convert) return std::fprintf(stderr, "no ConvertPelmor\n"), 1;
  const long before = PeakKib();
  const auto t0 = Clock::now();
  const int32_t result = convert(input, 0);
  const auto t1 = Clock::now();
  // The second PeakKib runs after t1 was taken, so reading /proc costs the measured time nothing.
  // The difference between it and before is what the call added to the peak.
  std::printf("%lld %ld %ld %d\n", Nanoseconds(t0, t1), PeakKib(), before, result);
  return result == 0 ? 0 : 1;
}

// Child: the floor of the same job on this machine.
// filled false: the output's bytes are in memory before the clock starts, so the floor is
// the I/O alone. filled true: fresh memory is taken and every output byte stored to it
// within the timed part, as any converter must before it can write them.
int FloorOnce(const char* input, const char* output, size_t outBytes, bool filled) {
  auto* buffer = filled ? nullptr : static_cast<uint8_t*>(std::malloc(outBytes));
  if (!filled && !buffer) return 1;
  // Touching each page now moves the page faults ahead of the clock; malloc alone may hand out
  // memory that is not yet resident.
  if (buffer) std::memset(buffer, 0x5A, outBytes);
  const long before = PeakKib();
  const auto t0 = Clock::now();
  const int in = open(input, O_RDONLY);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0) return std::perror(input), 1;
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in, 0);
  if (map == MAP_FAILED) return std::perror("mmap"), 1;
  const auto* p = static_cast<const uint8_t*>(map);
  uint64_t sum = 0;
  size_t i = 0;
  // Reads eight bytes at a time and leaves the tail to the next loop: for 19 bytes, i stops at 16
  // and three single bytes follow. The sum may wrap, which is harmless, as its value has no
  // meaning.
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    sum += w;
  }
  for (; i < size; ++i) sum += p[i];
  munmap(map, size);
  close(in);
  if (filled) {
    void* fresh = mmap(nullptr, outBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return std::perror("mmap"), 1;
    // Must come before the first store, because the page size is chosen when a page is faulted in.
    // It is a hint, so its result is not needed.
    madvise(fresh, outBytes, MADV_HUGEPAGE);
    buffer = static_cast<uint8_t*>(fresh);
    std::memset(buffer, static_cast<int>(sum & 0x7F), outBytes);
  }
  // Puts the sum into the output, so the compiler cannot drop the read loops as dead code. This
  // needs outBytes to be at least 8.
  std::memcpy(buffer, &sum, sizeof sum);
  const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return std::perror(output), 1;
  // A short write counts as a failure, because the floor stands for one single call.
  if (write(out, buffer, outBytes) != static_cast<ssize_t>(outBytes)) return std::perror("write"), 1;
  close(out);
  const auto t1 = Clock::now();
  // The release has to match the source: mmap for the filled case, malloc for the other.
  if (filled) munmap(buffer, outBytes);
  else std::free(buffer);
  std::printf("%lld %ld %ld 0\n", Nanoseconds(t0, t1), PeakKib(), before);
  return 0;
}

struct Sample {
  long long ns = 0;
  long peakKib = 0;
  long baseKib = 0;
};

bool Run(const std::vector<std::string>& args, Sample& s) {
  std::vector<char*> argv;
  // The pointers refer into args, which outlives the spawn; the const_cast only satisfies the argv
  // type.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copy of the write end. Otherwise a child that dies without printing
  // would leave the read below waiting for an end of file that never comes.
  close(fds[1]);
  char text[256] = {};
  // One read is enough: stdout on a pipe is fully buffered, so the child's short line arrives in
  // one piece at its exit. The last byte of text stays zero and ends the string.
  const ssize_t n = rc == 0 ? read(fds[0], text, sizeof text - 1) : -1;
  close(fds[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  int result = -1;
  // A sample counts only if all four numbers were parsed, the child reported result 0 and it
  // exited normally with status 0.
  return n > 0 && std::sscanf(text, "%lld %ld %ld %d", &s.ns, &s.peakKib, &s.baseKib, &result) == 4 &&
         result == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes a copy, so the caller's order is kept. v must not be empty. For an even count it picks the
// upper middle value: of four it returns the one at index 2.
template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Dir(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

}  // namespace

int main(int argc, char** argv) {
  // The child modes are tested first; otherwise a child would take its flag for a run count and
  // start children of its own.
  if (argc >= 4 && std::strcmp(argv[1], "--convert") == 0) return ConvertOnce(argv[2], argv[3]);
  if (argc >= 6 && std::strcmp(argv[1], "--floor") == 0)
    return FloorOnce(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), std::strcmp(argv[5], "filled") == 0);

  // Text that is no number gives 0 from atoi and is raised to 1, so Median always has a value.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  const std::string library = Dir(self) + "/libPelmor.so";
  char pattern[] = "/tmp/pelmor-bench-XXXXXX";
  const std::string work = mkdtemp(pattern) ? pattern : "";
  if (work.empty()) return std::perror("mkdtemp"), 1;

  struct Input {
    const char* name;
    pelmor_bench::PsdShape shape;
  };
  const Input inputs[] = {
      {"4096x4096 RGBA PackBits", {4096, 4096, 4, true, 1}},
      {"1024x1024 RGB raw", {1024, 1024, 3, false, 2}},
  };
  bool ok = true;
  std::printf("%d runs each, medians; peak = the conversion process's maximum resident size\n", runs);
  for (const Input& in : inputs) {
    const std::string psd = work + "/input.psd";
    const std::string raw = work + "/input.raw";
    const std::string gas = work + "/input.gas";
    const std::string floorOut = work + "/floor.out";
    if (!pelmor_bench::WritePsd(psd, in.shape)) return std::perror(psd.c_str()), 1;
    struct stat st {};
    stat(psd.c_str(), &st);
    const uint64_t outBytes = pelmor_bench::RawTextureSize(in.shape.width, in.shape.height);
    // Level 0 is counted at four bytes per pixel even for RGB input. 4096 x 4096 gives 67108864
    // bytes, or 64 MiB.
    const uint64_t level0 = uint64_t{in.shape.width} * in.shape.height * 4;

    std::vector<long long> ours, floor, filledFloor;
    std::vector<long> peaks, bases;
    for (int r = 0; r < runs && ok; ++r) {
      Sample s;
      unlink(raw.c_str());
      unlink(gas.c_str());
      ok = Run({"pelmor_bench", "--convert", library, psd}, s);
      ours.push_back(s.ns);
      peaks.push_back(s.peakKib);
      bases.push_back(s.baseKib);
      unlink(floorOut.c_str());
      // After a failure the short circuit skips the remaining runs. Values pushed from then on are
      // not reported, because the check after the loop leaves first.
      ok = ok && Run({"pelmor_bench", "--floor", psd, floorOut, std::to_string(outBytes), "ready"}, s);
      floor.push_back(s.ns);
      unlink(floorOut.c_str());
      ok = ok && Run({"pelmor_bench", "--floor", psd, floorOut, std::to_string(outBytes), "filled"}, s);
      filledFloor.push_back(s.ns);
    }
    if (!ok) {
      std::fprintf(stderr, "%s: a run failed\n", in.name);
      break;
    }
    const double oursMs = static_cast<double>(Median(ours)) / 1e6;
    const double floorMs = static_cast<double>(Median(floor)) / 1e6;
    const double filledMs = static_cast<double>(Median(filledFloor)) / 1e6;
    // Takes the worst run rather than the median, so a single run over the budget shows.
    const double peakMib = static_cast<double>(*std::max_element(peaks.begin(), peaks.end())) / 1024.0;
    const double baseMib = static_cast<double>(Median(bases)) / 1024.0;
    // For a 3 MiB input of 1024 x 1024, level 0 is 4 MiB, so the budget is 3 + 8 + 16 = 27 MiB.
    const double budgetMib = (static_cast<double>(st.st_size) + 2.0 * static_cast<double>(level0)) / 1048576.0 + 16.0;
    std::printf("%-24s input %7.1f MiB  texture %7.1f MiB\n", in.name, static_cast<double>(st.st_size) / 1048576.0,
                static_cast<double>(outBytes) / 1048576.0);
    std::printf("  pelmor %8.1f ms   floor %8.1f ms   ratio %5.2f x\n", oursMs, floorMs, oursMs / floorMs);
    std::printf("  (floor storing its output to fresh memory first: %.1f ms, ratio %.2f x)\n", filledMs,
                oursMs / filledMs);
    std::printf("  peak   %8.1f MiB (process before the call %.1f MiB)   budget %.1f MiB (input + 2 x level 0 + 16)\n",
                peakMib, baseMib, budgetMib);
    unlink(psd.c_str());
    unlink(raw.c_str());
    unlink(gas.c_str());
    unlink(floorOut.c_str());
  }
  rmdir(work.c_str());
  return ok ? 0 : 1;
}
