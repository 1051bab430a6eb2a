// How much faster pelmor convert is with one job per core than with -j 1, on a tree of
// generated documents. The target: at least 0.6 x min(cores, 16) times faster.
//
//   cli_jobs_bench [--files N] [--side S] [--repeat R] [--work DIR] [--keep]
//
// The tree lies in DIR (default /dev/shm/pelmor-cli-bench, a tmpfs, so that the figure
// is the converter's and not the disk's); each run starts with no texture present.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "PsdGen.hpp"

namespace fs = std::filesystem;

namespace {

// Times a command-line converter over a generated tree, once held to one job and once with its
// default number, and prints the ratio of the fastest runs. main writes the documents and calls
// TimeRun for both settings in each round. TimeRun clears old textures, builds a shell command and
// measures wall time and the children's CPU time around std::system. Quoted keeps paths whole in
// that command: it wraps them in single quotes and turns an inner quote into '\'', so it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q(1, '\'');
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  q += '\'';
  return q;
}

// Matches just the two texture extensions, so the documents stay and the next run converts the
// same set again.
void RemoveTextures(const fs::path& tree) {
  for (const auto& e : fs::recursive_directory_iterator(tree)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".raw" || ext == ".gas")) fs::remove(e.path());
  }
}

// The kernel adds up all children that have ended and been waited for, so a single run's share is
// the difference of two readings, as TimeRun takes it.
double ChildrenCpuSeconds() {
  rusage u {};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "unknown" : one;
}

struct Run {
  // Larger than a real run, so the first measured one replaces it.
  double seconds = 1e30;
  double cpu = 0;  // user + system seconds of that run
};

Run TimeRun(const std::string& pelmor, const std::string& jobs, const fs::path& tree) {
  RemoveTextures(tree);
  std::string command = Quoted(pelmor);
  // jobs goes in unquoted because "-j 1" has to split into two words, and an empty string must add
  // no argument.
  command.append(" convert -r --quiet ").append(jobs).append(" ").append(Quoted(tree.string())).append(" >/dev/null");
  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = ChildrenCpuSeconds() - cpuBefore;
  // The time of a failed run says nothing about speed, so the whole benchmark stops here.
  if (status != 0) {
    std::fprintf(stderr, "cli_jobs_bench: '%s' failed (status %d)\n", command.c_str(), status);
    std::exit(1);
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned files = 2000, side = 256, repeat = 3;
  std::string work = "/dev/shm/pelmor-cli-bench";
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Captures i by reference and moves it on, so the loop does not read the value as an option.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "cli_jobs_bench: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--files") files = static_cast<unsigned>(std::stoul(next()));
    else if (a == "--side") side = static_cast<unsigned>(std::stoul(next()));
    else if (a == "--repeat") repeat = std::max(1u, static_cast<unsigned>(std::stoul(next())));
    else if (a == "--work") work = next();
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(a == "--help" || a == "-h" ? stdout : stderr,
                   "usage: cli_jobs_bench [--files N] [--side S] [--repeat R] [--work DIR] [--keep]\n");
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }
  // Only the parent has to exist, since the tree's folders are created below. A system without
  // /dev/shm falls back to the temporary folder.
  if (!fs::is_directory(fs::path(work).parent_path())) work = (fs::temp_directory_path() / "pelmor-cli-bench").string();

  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string pelmor = (fs::path(std::string(self, n > 0 ? size_t(n) : 0)).parent_path() / "pelmor").string();

  // 20 folders of documents, as a mod's art tree might hold them.
  const fs::path tree = fs::path(work) / "tree";
  // Documents left from an earlier run with a larger --files would otherwise be converted and
  // timed too.
  fs::remove_all(tree);
  for (unsigned i = 0; i < files; ++i) {
    const fs::path folder = tree / ("set" + std::to_string(i % 20));
    fs::create_directories(folder);
    pelmor_bench::PsdShape shape;
    shape.width = shape.height = side;
    shape.channels = 4;
    shape.packbits = i % 2 == 0;
    shape.seed = i + 1;
    if (!pelmor_bench::WritePsd((folder / ("doc" + std::to_string(i) + ".psd")).string(), shape)) {
      std::fprintf(stderr, "cli_jobs_bench: cannot write into %s\n", folder.c_str());
      return 1;
    }
  }

  // hardware_concurrency may return 0 when the count is unknown.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::string loadBefore = LoadAverage();
  Run serial, parallel;
  for (unsigned r = 0; r < repeat; ++r) {
    // Both settings run in each round, so a drift in the machine's load touches both.
    const Run one = TimeRun(pelmor, "-j 1", tree);
    if (one.seconds < serial.seconds) serial = one;
    const Run all = TimeRun(pelmor, "", tree);
    if (all.seconds < parallel.seconds) parallel = all;
  }
  if (!keep) fs::remove_all(tree);

  const double speedup = serial.seconds / parallel.seconds;
  // With 8 cores the target is 4.8 times; from 16 cores on it stays at 9.6.
  const double target = 0.6 * std::min(cores, 16u);
  std::printf("documents          %u of %u x %u RGBA (half PackBits, half raw), in %s\n", files, side, side, work.c_str());
  std::printf("cores              %u (default jobs); load average before: %s, after: %s\n", cores,
              loadBefore.c_str(), LoadAverage().c_str());
  std::printf("-j 1               %.3f s (best of %u), %.2f s of CPU\n", serial.seconds, repeat, serial.cpu);
  // CPU seconds divided by wall seconds: 12 s of CPU within 2 s means 6.0 cores were busy.
  std::printf("default jobs       %.3f s (best of %u), %.2f s of CPU: %.1f cores busy on average\n",
              parallel.seconds, repeat, parallel.cpu, parallel.cpu / parallel.seconds);
  std::printf("speed-up           %.2f x (target at least %.2f x = 0.6 x min(cores, 16)): %s\n", speedup, target,
              speedup >= target ? "met" : "NOT met");
  return 0;
}
