// options_bench [--reps N] [--slow-reps N] [--work DIR]: pelmor convert's texture options
// on a generated 4096 x 4096 RGBA PackBits cut-out (soft shapes on empty space, matted
// against white, a negative layer count), beside the I/O floor of the same job and
// nvcompress -rgb -nocuda. One run, the tools alternating within each round.
//
// In-process figures (the floor's work, each conversion timed around ConvertDocument,
// warm: runs 2 to 4 of one process, keeping their buffers as a batch does) give the ratios
// to the floor; the same calls with new buffers each show what a lone conversion costs.
// Whole processes (pelmor convert -j 1 against nvcompress) give the comparison with the peer.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PsdGen.hpp"

namespace {

// Drives helper programs from its own folder and turns their times into medians, ratios and
// targets. In each round Run starts a program and captures its output, and WarmTimes picks the
// in-process times out of it. Two maps collect the results: inner holds times the helpers printed,
// process holds wall times seen from here. The report looks its series up by name, so the names
// built in the loop and those used for printing must stay equal. Round -1 is a warm-up whose
// figures are dropped.
std::string g_work = "/dev/shm/pelmor-options-bench";

// NaN marks a failed run and has to go before the sort, which needs values that can be ordered.
// With nothing left the result is NaN too. An even count averages the middle pair: 1, 2, 4, 8
// gives 3.
double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Takes the first executable match in PATH order and skips empty entries. An empty result means
// the program is not installed.
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return {};
}

// Runs argv; returns the wall time in ms (NAN when it failed) and its standard output.
double Run(const std::vector<std::string>& args, std::string& out) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipefd[2];
  if (pipe(pipefd) != 0) return NAN;
  // The clock starts before fork and stops after waitpid, so the figure includes starting and
  // ending the process.
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves out the flushing of stdio buffers copied from
    // the parent, whose text would otherwise appear twice.
    _exit(127);
  }
  // With the parent's write end closed, the loop below ends once the child's output is closed. The
  // pipe is drained before waitpid, because a child blocked on a full pipe would never exit.
  close(pipefd[1]);
  out.clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  // A failed fork is caught here as well: with no writer on the pipe, the read loop has already
  // ended at once.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return NAN;
  const auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return NAN;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The times of "ns=T1,T2,..." in ms, without the first (cold) one.
std::vector<double> WarmTimes(const std::string& out) {
  std::vector<double> v;
  const size_t at = out.find("ns=");
  if (at == std::string::npos) return v;
  const char* p = out.c_str() + at + 3;
  for (;;) {
    char* end = nullptr;
    const double t = std::strtod(p, &end);
    // strtod moved nowhere, so no number follows; this also covers an empty list.
    if (end == p) break;
    v.push_back(t / 1e6);
    if (*end != ',') break;
    p = end + 1;
  }
  // "ns=9000000,5000000,6000000" gives 9, 5 and 6 ms, of which 5 and 6 are returned. A lone time
  // is kept although it is cold.
  if (v.size() > 1) v.erase(v.begin());
  return v;
}

std::string Fmt(double v, const char* f = "%.2f") {
  char b[32];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 5, slowReps = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    // At least one round is needed for the ratios, while --slow-reps may be 0, which leaves the
    // whole-process runs out.
    if (a == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--slow-reps") slowReps = std::max(0, std::atoi(argv[i + 1]));
    else if (a == "--work") g_work = argv[i + 1];
    else return std::fprintf(stderr, "usage: %s [--reps N] [--slow-reps N] [--work DIR]\n", argv[0]), 2;
  }
  char self[4096] = {};
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string bin = len > 0 ? std::string(self, static_cast<size_t>(len)) : std::string(argv[0]);
  bin = bin.substr(0, bin.rfind('/'));
  // An existing folder is fine, so the result is not checked; a folder that could not be made
  // shows when the document is written.
  mkdir(g_work.c_str(), 0755);

  const std::string doc = g_work + "/cutout-4096.psd";
  pelmor_bench::PsdShape shape;
  shape.width = shape.height = 4096;
  shape.channels = 4;
  shape.packbits = true;
  shape.cutout = true;
  if (!pelmor_bench::WritePsd(doc, shape)) return std::perror(doc.c_str()), 1;
  const uint64_t outBytes = pelmor_bench::RawTextureSize(4096, 4096);
  struct stat st {};
  stat(doc.c_str(), &st);

  const std::string nv = FindInPath("nvcompress");
  const std::string floorExe = bin + "/peer_io_floor", call = bin + "/options_call", pelmor = bin + "/pelmor";
  std::map<std::string, std::vector<double>> inner, process;
  const std::vector<std::pair<std::string, std::vector<std::string>>> calls = {
      {"default", {}}, {"--unmatte --bleed", {"--unmatte", "--bleed"}}, {"--quality", {"--quality"}}};
  std::string out;
  std::printf("options_bench: %s, 4096 x 4096 RGBA PackBits cut-out, %.1f MiB in, %.1f MiB of texture\n",
              doc.c_str(), static_cast<double>(st.st_size) / 1048576.0, static_cast<double>(outBytes) / 1048576.0);
  std::printf("rounds: %d (nvcompress and the whole processes: %d), after a warm-up round; tools alternate\n", reps,
              slowReps);
  std::fflush(stdout);
  for (int round = -1; round < reps; ++round) {
    unlink((g_work + "/floor.out").c_str());
    // Four runs in one process give three warm times, so five rounds yield fifteen values for the
    // median.
    Run({floorExe, "--repeat", "4", doc, g_work + "/floor.out", std::to_string(outBytes)}, out);
    for (const double t : WarmTimes(out)) if (round >= 0) inner["I/O floor"].push_back(t);
    for (const auto& [name, args] : calls) {
      const std::string mode = name == "default" ? "default" : name == "--quality" ? "quality" : "unmatte-bleed";
      for (const bool fresh : {false, true}) {
        std::vector<std::string> cmd = {call, mode, doc, "4"};
        // The flag goes directly after the program name, because options_call looks for it only as
        // its first argument.
        if (fresh) cmd.insert(cmd.begin() + 1, "--fresh");
        const double wall = Run(cmd, out);
        // A failed call adds no times for this round, and the other tools go on.
        if (std::isnan(wall)) {
          std::printf("  %s failed: %s", name.c_str(), out.c_str());
          continue;
        }
        for (const double t : WarmTimes(out)) if (round >= 0) inner[fresh ? name + ", new buffers" : name].push_back(t);
      }
    }
    // With 5 rounds and 3 slow ones, the whole processes run in rounds 0, 1 and 2. The warm-up
    // round covers only the in-process tools.
    if (round < 0 || round >= slowReps) continue;
    for (const auto& [name, args] : calls) {
      std::vector<std::string> cmd = {pelmor, "convert", "-q", "-j", "1"};
      cmd.insert(cmd.end(), args.begin(), args.end());
      cmd.push_back(doc);
      // A failure is stored as NaN, which Median drops.
      process["pelmor convert " + name].push_back(Run(cmd, out));
    }
    if (!nv.empty()) {
      unlink((g_work + "/cutout-4096.dds").c_str());
      process["nvcompress -rgb -nocuda"].push_back(Run({nv, "-rgb", "-nocuda", doc, g_work + "/cutout-4096.dds"}, out));
    }
  }

  const double floorMs = Median(inner["I/O floor"]);
  std::printf("\nin process (median of the warm runs)\n");
  std::printf("  %-31s %10s %9s\n", "", "ms", "x floor");
  std::printf("  %-31s %10s %9s\n", "I/O floor", Fmt(floorMs).c_str(), "1.00");
  // These suffixes must equal the ones used when the times were stored. An unknown name would
  // create an empty series and print as NaN.
  for (const char* suffix : {"", ", new buffers"})
    for (const auto& [name, args] : calls) {
      const double ms = Median(inner[name + suffix]);
      std::printf("  %-31s %10s %9s\n", (name + suffix).c_str(), Fmt(ms).c_str(), Fmt(ms / floorMs).c_str());
    }
  std::printf("\nwhole processes (median)\n");
  for (const auto& [name, times] : process) std::printf("  %-34s %10s ms\n", name.c_str(), Fmt(Median(times)).c_str());
  if (nv.empty()) std::printf("  nvcompress: not installed (libnvtt-bin)\n");

  const auto target = [&](const std::string& name, double limit) {
    // If either series is empty, r is NaN, the comparison below is false and the target reads as
    // not met.
    const double r = Median(inner[name]) / floorMs;
    std::printf("  %s / floor: %s (target <= %.2f): %s\n", name.c_str(), Fmt(r).c_str(), limit,
                r <= limit ? "met" : "NOT met");
  };
  std::printf("\ntargets\n");
  target("default", 1.25);
  target("--unmatte --bleed", 1.5);
  target("--quality", 2.5);
  if (!nv.empty()) {
    // The peer's time is the numerator: 900 ms against 300 ms gives 3.0, which just meets the
    // target.
    const double x = Median(process["nvcompress -rgb -nocuda"]) / Median(process["pelmor convert --quality"]);
    std::printf("  pelmor convert --quality is %sx faster than nvcompress -rgb -nocuda (target >= 3): %s\n",
                Fmt(x, "%.1f").c_str(), x >= 3 ? "met" : "NOT met");
  }
  return 0;
}
