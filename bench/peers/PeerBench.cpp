// Runs the converter side by side with its peers on the same generated documents, in
// one run, alternating between the tools, and prints medians, ratios and peak memory.
//
// peer_bench [--work DIR] [--reps N] [--slow-reps N] [--inputs TAG,TAG...] [--lib PATH]
//
// Every tool runs as its own process (fork, exec, wait4): wall time, CPU time and peak
// resident size come from there (the peak includes the harness's own few MiB, which a
// child inherits until exec; the harness's base is printed). The library is also timed around the exported call
// inside its driver process, and the floor around its own work, so the call can be
// set beside the floor without the cost of starting a process.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PsdGen.hpp"

namespace {

using pelmor_bench::MipLevelCount;
using pelmor_bench::RawTextureSize;

// Describes one document. The table in main fills tag to allPeers; path, inBytes and outBytes are
// set once the generator has written the file, so OutputOf and ArgsOf give nothing usable before
// then.
struct Input {
  std::string tag;
  uint32_t side;
  uint16_t channels;
  bool packbits;
  bool allPeers;  // the slow peers run on the main inputs only
  std::string path;
  uint64_t inBytes = 0;
  uint64_t outBytes = 0;
};

// The kind picks the output name, the command line, whether inner times are parsed and how
// strictly the output size is checked. A new kind needs a case in OutputOf and ArgsOf, or it gets
// an empty path and no arguments.
enum class Kind { Floor, FloorFilled, Pelmor, Stb, Magick, Nv };

// One row of the table. The name is the key into results and main looks several up by literal
// text, so names must be unique even where two rows share a kind and an executable.
struct Tool {
  Kind kind;
  std::string name;
  std::string exe;
  // Slow tools run only on inputs with allPeers set, and for g_slowReps measured rounds at most.
  bool slow;
  // In-process tools run their work this many times in one child and are measured on
  // all runs but the first (warm, as in a program that converts many files); whole
  // processes run once.
  int repeat = 1;
};

struct Sample {
  double wallMs = 0;
  double cpuMs = 0;
  // Stays NaN for tools that report no time of their own; Median drops NaN values and Fmt prints a
  // NaN as "-".
  double innerMs = NAN;
  long maxrssKiB = 0;
};

// What one tool did on one input. A non-empty failure stops further rounds of that pair and
// replaces its figures in the table.
struct Series {
  std::vector<Sample> samples;
  std::string failure;
  std::string note;
};

std::string g_work = "/dev/shm/pelmor-bench";
// Folder of the running executable, set at the start of main; the peer programs and the default
// library are looked up there.
std::string g_bin;
std::string g_lib;
int g_reps = 7;
int g_slowReps = 3;
// ParseNs drops the first of these, so each warm sample is the median of three runs.
constexpr int kWarmRuns = 4;

// NaN values go first because std::sort needs a consistent order, which NaN breaks. An even count
// takes the mean of the middle two: {1, 2, 4, 9} gives 3. With nothing left the result is NaN.
double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Asks for execute permission, not mere presence, so main tests the library with R_OK instead.
bool Exists(const std::string& p) { return access(p.c_str(), X_OK) == 0; }

// Returns an empty string when the name is not found, which need() in main takes as a missing
// tool. Empty PATH entries are skipped.
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && Exists(dir + "/" + name)) return dir + "/" + name;
  return {};
}

// A file that cannot be examined gives 0, the same as an empty one; RunOnce relies on this to turn
// an absent output into a failure.
uint64_t FileSize(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A file that cannot be opened reads as an empty string, with no error reported.
std::string ReadFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Keeps a failure reason on one table row: text without a newline is taken whole, and anything
// beyond 160 characters is cut and marked with "...".
std::string FirstLine(const std::string& s) {
  std::string line = s.substr(0, s.find('\n'));
  return line.size() > 160 ? line.substr(0, 160) + "..." : line;
}

// Runs argv as a child; returns false with why when it could not run or did not exit 0.
bool Run(const std::vector<std::string>& args, Sample& sample, std::string& out, std::string& why) {
  // The pointers refer into args, which outlives the exec; execv wants a null pointer after the
  // last one.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Standard error goes to a file, not to a second pipe: the parent drains a single pipe, and a
  // child blocked on a full second one would hang both.
  const std::string errPath = g_work + "/stderr.txt";
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // The clock starts before fork and stops after wait4, so wall time covers process creation,
  // exec, the work and the exit.
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    execv(argv[0], argv.data());
    // Reached only when execv fails. The message lands in the stderr file, where the parent finds
    // its reason, and _exit leaves without flushing the stdio buffers copied from the parent.
    std::perror(argv[0]);
    _exit(127);
  }
  // The parent has to drop its own write end, or the read loop would never see end of file.
  // Draining comes before wait4 because a child with more output than the pipe holds cannot exit
  // until someone reads it.
  close(pipefd[1]);
  out.clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  rusage ru {};
  // After a failed fork no writer is left, so the read loop has already ended and the error is
  // caught here. wait4 gives the resource use of this child alone, not a total over all children.
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) {
    why = "could not start";
    return false;
  }
  const auto t1 = std::chrono::steady_clock::now();
  sample.wallMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  // User plus system time, in milliseconds: 1 s and 250000 us make 1000 + 250 = 1250.
  sample.cpuMs = (static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3) +
                 (static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3);
  // Linux reports this in KiB, hence the factor of 1024 where the table uses it.
  sample.maxrssKiB = ru.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // Standard error explains a failure best; the first line of standard output stands in when it
    // is empty.
    std::string err = FirstLine(ReadFile(errPath));
    if (err.empty()) err = FirstLine(out);
    // Death by a signal is shown the way shells do, as 128 plus its number: signal 9 reads "exit
    // 137".
    why = "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
          (err.empty() ? "" : ": " + err);
    return false;
  }
  return true;
}

// The median of the times in "ns=T1,T2,..." after the first (all of them when there is one).
double ParseNs(const std::string& out) {
  // For example "sum=7 ns=4000000,2000000,3000000" gives 4, 2 and 3 ms; the 4 is dropped and the
  // result is 2.5. Text without "ns=", or with no number after it, gives NaN.
  const size_t at = out.find("ns=");
  if (at == std::string::npos) return NAN;
  std::vector<double> v;
  const char* p = out.c_str() + at + 3;
  for (;;) {
    char* end = nullptr;
    const double t = std::strtod(p, &end);
    if (end == p) break;
    v.push_back(t / 1e6);
    if (*end != ',') break;
    p = end + 1;
  }
  if (v.size() > 1) v.erase(v.begin());
  return Median(v);
}

std::string Stem(const std::string& path) { return path.substr(0, path.rfind('.')); }

// Each kind has its own suffix, so tools do not overwrite each other's output. ArgsOf passes the
// Pelmor driver no output path, so the .raw name here must match what the library writes, or the
// size check in RunOnce fails.
std::string OutputOf(const Tool& t, const Input& in) {
  switch (t.kind) {
    case Kind::Floor: return Stem(in.path) + ".floor.out";
    case Kind::FloorFilled: return Stem(in.path) + ".floor-filled.out";
    case Kind::Pelmor: return Stem(in.path) + ".raw";
    case Kind::Stb: return Stem(in.path) + ".stb.raw";
    case Kind::Magick: return Stem(in.path) + ".magick.dds";
    case Kind::Nv: return Stem(in.path) + ".nv.dds";
  }
  return {};
}

// The arguments go straight to execv with no shell between, so the brackets in "[0]" and any
// spaces in paths need no quoting.
std::vector<std::string> ArgsOf(const Tool& t, const Input& in) {
  const std::string out = OutputOf(t, in);
  switch (t.kind) {
    case Kind::Floor: return {t.exe, "--repeat", std::to_string(t.repeat), in.path, out, std::to_string(in.outBytes)};
    case Kind::FloorFilled:
      return {t.exe, "--repeat", std::to_string(t.repeat), "--fill", in.path, out, std::to_string(in.outBytes)};
    case Kind::Pelmor: return {t.exe, g_lib, in.path, std::to_string(t.repeat)};
    case Kind::Stb: return {t.exe, in.path, out};
    case Kind::Magick:
      // "[0]" selects the first image of the PSD, its flattened one. The mipmap count leaves out
      // the base level: a 256 x 256 chain has 9 levels, 256 down to 1, so 8 are asked for.
      return {t.exe, in.path + "[0]", "-flip", "-define", "dds:compression=none", "-define",
              "dds:mipmaps=" + std::to_string(MipLevelCount(in.side, in.side) - 1), out};
    case Kind::Nv: return {t.exe, "-rgb", "-nocuda", in.path, out};
  }
  return {};
}

std::string Mib(double bytes) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", bytes / (1024.0 * 1024.0));
  return b;
}

// One run of one tool; checks what it wrote, and says in note when a peer wrote less
// than the whole chain (a DDS file is a 128-byte header and the same levels).
bool RunOnce(const Tool& t, const Input& in, Sample& s, std::string& why, std::string& note) {
  const std::string out = OutputOf(t, in);
  // Every tool starts without its output (removing a large file costs time of its own);
  // the in-process ones also remove it between their runs, untimed.
  unlink(out.c_str());
  std::string stdoutText;
  if (!Run(ArgsOf(t, in), s, stdoutText, why)) return false;
  // The three peers are timed from outside only, so their innerMs stays NaN.
  if (t.kind != Kind::Stb && t.kind != Kind::Magick && t.kind != Kind::Nv) s.innerMs = ParseNs(stdoutText);
  const uint64_t size = FileSize(out);
  // The floor, Pelmor and stb outputs must have exactly outBytes; the DDS writers need only
  // produce a non-empty file, and a short one earns a note.
  const bool exact = t.kind != Kind::Magick && t.kind != Kind::Nv;
  if (exact ? size != in.outBytes : size == 0) {
    why = "wrote " + std::to_string(size) + " bytes, expected " +
          (exact ? std::to_string(in.outBytes) : std::string("some"));
    return false;
  }
  // Swaps the texture's own 16 bytes beyond its levels for the DDS header's 128: an outBytes of
  // 1040 would make 1152.
  const uint64_t chain = in.outBytes - 16 + 128;
  if (!exact && size < chain)
    note = "wrote " + Mib(static_cast<double>(size)) + " of the chain's " + Mib(static_cast<double>(chain)) +
           " MiB: mip levels missing";
  return true;
}


// The format must take exactly one double.
std::string Fmt(double v, const char* f = "%.2f") {
  if (std::isnan(v)) return "-";
  char b[32];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// Loads both files whole. Two unreadable files would compare equal, so the caller checks their
// sizes first.
bool SameFiles(const std::string& a, const std::string& b) { return ReadFile(a) == ReadFile(b); }

}  // namespace

int main(int argc, char** argv) {
  {
    std::string self = argv[0];
    char buf[4096];
    // argv[0] may be a bare name found through PATH, so the link is preferred and argv[0] is the
    // fallback. readlink adds no terminating zero, hence the explicit length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) self.assign(buf, static_cast<size_t>(n));
    g_bin = self.substr(0, self.rfind('/'));
    g_lib = g_bin + "/libPelmor.so";
  }
  // Tags to keep; empty means all inputs.
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last without its value matches no branch and ends in the usage message.
    const bool hasValue = i + 1 < argc;
    if (a == "--work" && hasValue) g_work = argv[++i];
    else if (a == "--reps" && hasValue) g_reps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--slow-reps" && hasValue) g_slowReps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--lib" && hasValue) g_lib = argv[++i];
    else if (a == "--inputs" && hasValue) {
      std::stringstream ss(argv[++i]);
      std::string t;
      while (std::getline(ss, t, ',')) only.push_back(t);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--work DIR] [--reps N] [--slow-reps N] [--inputs TAG,...] [--lib PATH]\n",
                   argv[0]);
      return 2;
    }
  }
  if (mkdir(g_work.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(g_work.c_str());
    return 1;
  }

  // ImageMagick's system policy caps its pixel cache at 256 MiB of memory and 1 GiB of
  // disk, which fails the largest input and sends the others to disk: give it room, in
  // memory, as a user converting large textures would.
  {
    const std::string policy = g_work + "/policy.xml";
    std::ofstream p(policy, std::ios::trunc);
    p << "<policymap>\n"
         "  <policy domain=\"resource\" name=\"memory\" value=\"8GiB\"/>\n"
         "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
         "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
         "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
         "</policymap>\n";
    // Children inherit the harness's environment, so both variables must be set before ImageMagick
    // is first run.
    setenv("MAGICK_CONFIGURE_PATH", g_work.c_str(), 1);
    setenv("MAGICK_TMPDIR", g_work.c_str(), 1);
  }

  // The tag names the file and keys the results, and "rgba-packbits-4096" is also matched by name
  // for the speed targets below.
  std::vector<Input> inputs = {
      {"rgba-packbits-4096", 4096, 4, true, true, {}},
      {"rgb-raw-4096", 4096, 3, false, true, {}},
      {"rgba-packbits-1024", 1024, 4, true, true, {}},
      {"rgba-packbits-8192", 8192, 4, true, true, {}},
      {"rgba-packbits-256", 256, 4, true, false, {}},
      {"rgba-packbits-2048", 2048, 4, true, false, {}},
  };
  if (!only.empty())
    inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                [&](const Input& in) {
                                  return std::find(only.begin(), only.end(), in.tag) == only.end();
                                }),
                 inputs.end());

  std::vector<Tool> tools;
  std::vector<std::string> missing;
  // Adds a tool or records why it is absent. Rows with repeat above 1 are left out of the missing
  // list, since the single-run row of the same executable already reports it; that is why their
  // reason is empty.
  auto need = [&](Kind k, const std::string& name, const std::string& exe, bool slow, const std::string& whyMissing,
                  int repeat = 1) {
    if (!exe.empty() && Exists(exe)) tools.push_back({k, name, exe, slow, repeat});
    else if (repeat == 1) missing.push_back(name + " (" + whyMissing + ")");
  };
  // The same program enters twice: this row uses the times it prints for its own runs, the next
  // one the wall time of a whole process.
  need(Kind::Floor, "I/O floor (work)", g_bin + "/peer_io_floor", false, "peer_io_floor not built", kWarmRuns);
  need(Kind::Floor, "I/O floor (process)", g_bin + "/peer_io_floor", false, "peer_io_floor not built");
  need(Kind::FloorFilled, "floor, filled (work)", g_bin + "/peer_io_floor", false, "", kWarmRuns);
  if (access(g_lib.c_str(), R_OK) == 0) {
    need(Kind::Pelmor, "Pelmor (call)", g_bin + "/peer_pelmor_call", false, "", kWarmRuns);
    need(Kind::Pelmor, "Pelmor (process)", g_bin + "/peer_pelmor_call", false, "peer_pelmor_call not built");
  } else {
    missing.push_back("Pelmor (" + g_lib + " not built)");
  }
  need(Kind::Stb, "stb_image peer", g_bin + "/peer_stb", false, "peer_stb not built");
  need(Kind::Magick, "ImageMagick", "/usr/bin/convert", true, "/usr/bin/convert missing: imagemagick");
  need(Kind::Nv, "nvcompress", FindInPath("nvcompress"), true, "nvcompress missing: libnvtt-bin");

  std::printf("Pelmor side-by-side benchmark\n");
  std::printf("work folder (inputs and outputs): %s", g_work.c_str());
  {
    std::string fs;
    std::ifstream mounts("/proc/mounts");
    std::string dev, dir, type, rest;
    // The longest mount point that starts the work path wins: for /dev/shm/x, "/dev/shm" beats
    // "/". With >=, a later mount on the same directory replaces the one it covers.
    size_t best = 0;
    while (mounts >> dev >> dir >> type && std::getline(mounts, rest))
      if (g_work.compare(0, dir.size(), dir) == 0 && dir.size() >= best) {
        best = dir.size();
        fs = type + " on " + dir;
      }
    std::printf(" (%s)\n", fs.c_str());
  }
  std::printf("rounds: %d, %d for the slow peers (ImageMagick, nvcompress), after one warm-up round; tools alternate within each round\n",
              g_reps, g_slowReps);
  std::printf("library: %s\n", g_lib.c_str());
  if (!missing.empty()) {
    std::printf("missing peers:");
    for (const auto& m : missing) std::printf(" %s;", m.c_str());
    std::printf("\n");
  } else {
    std::printf("missing peers: none\n");
  }

  for (auto& in : inputs) {
    in.path = g_work + "/" + in.tag + ".psd";
    // Written by a child: the harness stays small, and its size is what every child's
    // peak starts from (Linux counts the peak across exec).
    Sample ignored;
    std::string text, why;
    if (!Run({g_bin + "/peer_gen_psd", in.path, std::to_string(in.side), std::to_string(in.side),
              std::to_string(in.channels), in.packbits ? "packbits" : "raw", std::to_string(20261222u + in.side + in.channels)},
             ignored, text, why)) {
      std::fprintf(stderr, "cannot write %s: %s\n", in.path.c_str(), why.c_str());
      return 1;
    }
    // The input size feeds the memory budget; the output size is the floor's byte count and the
    // length the exact writers must reach.
    in.inBytes = FileSize(in.path);
    in.outBytes = RawTextureSize(in.side, in.side);
  }

  {
    rusage self {};
    getrusage(RUSAGE_SELF, &self);
    std::printf("harness peak resident size: %.1f MiB (each child's peak starts from it)\n",
                static_cast<double>(self.ru_maxrss) / 1024.0);
  }

  // results[input][tool]
  std::map<std::string, std::map<std::string, Series>> results;
  std::map<std::string, std::string> checks;
  for (const auto& in : inputs) {
    // Holds pointers into tools, which must not grow from here on.
    std::vector<const Tool*> mine;
    for (const auto& t : tools)
      if (!t.slow || in.allPeers) mine.push_back(&t);
    std::fprintf(stderr, "%s: %zu tools ...\n", in.tag.c_str(), mine.size());
    // Round -1 is the warm-up: its samples are dropped, but a failure in it still counts. With 7
    // and 3 repetitions, fast tools run 8 times and slow ones 4.
    for (int round = -1; round < g_reps; ++round) {
      for (size_t k = 0; k < mine.size(); ++k) {
        // The starting tool moves on by one each round, so the tools take turns at going first:
        // three of them run 0 1 2, then 1 2 0, then 2 0 1.
        const Tool& t = *mine[(k + static_cast<size_t>(round + 1)) % mine.size()];
        Series& series = results[in.tag][t.name];
        if (!series.failure.empty()) continue;
        if (t.slow && round >= g_slowReps) continue;
        Sample s;
        std::string why;
        if (!RunOnce(t, in, s, why, series.note)) {
          series.failure = why;
          continue;
        }
        if (round >= 0) series.samples.push_back(s);
      }
      // Checked once, after the warm-up, when both tools have had their turn and their outputs are
      // still on disk.
      if (round == -1 && in.channels == 3) {
        // With no alpha, stb_image decodes exactly as the format says: both must agree.
        Tool stb{Kind::Stb, "", "", false}, pel{Kind::Pelmor, "", "", false};
        // Looking up a tool that never ran creates an empty Series with no failure, so the file
        // sizes are tested as well.
        if (results[in.tag]["stb_image peer"].failure.empty() && results[in.tag]["Pelmor (process)"].failure.empty() &&
            FileSize(OutputOf(stb, in)) && FileSize(OutputOf(pel, in)))
          checks[in.tag] = SameFiles(OutputOf(stb, in), OutputOf(pel, in))
                               ? "Pelmor's texture is byte-identical to the stb_image peer's"
                               : "Pelmor's texture DIFFERS from the stb_image peer's";
      }
    }
  }

  // The table.
  std::map<std::string, double> pelmorCallMsPerMp;
  // Collected while the tables print and shown together at the end.
  std::vector<std::string> targets;
  for (const auto& in : inputs) {
    auto& r = results[in.tag];
    const double mp = static_cast<double>(in.side) * in.side / 1e6;
    // Input size, two RGBA copies of the base level and 16 MiB: at 4096 that is 2 x 64 + 16 = 144
    // MiB plus the input.
    const double budget = static_cast<double>(in.inBytes) + 2.0 * in.side * in.side * 4 + 16.0 * 1024 * 1024;
    std::printf("\n%s: %ux%u, %u channels, %s; input %s MiB, texture %s MiB, memory budget %s MiB\n", in.tag.c_str(),
                in.side, in.side, in.channels, in.packbits ? "PackBits" : "raw", Mib(static_cast<double>(in.inBytes)).c_str(),
                Mib(static_cast<double>(in.outBytes)).c_str(), Mib(budget).c_str());
    std::printf("  %-22s %4s %11s %9s %8s %10s %9s  %s\n", "tool", "runs", "median ms", "ms/MP", "x floor", "cpu ms",
                "peak MiB", "note");
    // Indexing r adds an empty Series for an unknown tool, so having an entry does not prove that
    // a tool ran; its samples must be checked too. Without samples the median is NaN.
    auto med = [&](const std::string& tool, auto field) {
      std::vector<double> v;
      for (const auto& s : r[tool].samples) v.push_back(field(s));
      return Median(v);
    };
    auto wall = [](const Sample& s) { return s.wallMs; };
    auto inner = [](const Sample& s) { return s.innerMs; };
    auto cpu = [](const Sample& s) { return s.cpuMs; };
    auto rss = [](const Sample& s) { return static_cast<double>(s.maxrssKiB) * 1024.0; };
    // Warm rows are divided by the first of these and whole-process rows by the second, so like is
    // compared with like. A floor without samples turns the ratios into "-".
    const double floorWork = med("I/O floor (work)", inner);
    const double floorProc = med("I/O floor (process)", wall);
    const std::string pel = "Pelmor (process)";
    for (const auto& t : tools) {
      if (!r.count(t.name)) continue;
      const Series& s = r[t.name];
      if (!s.failure.empty()) {
        std::printf("  %-22s %4s %11s %9s %8s %10s %9s  failed: %s\n", t.name.c_str(), "-", "-", "-", "-", "-", "-",
                    s.failure.c_str());
        continue;
      }
      if (s.samples.empty()) continue;
      // CPU time and peak memory belong to the whole child with all its repeated runs, so warm
      // rows leave those columns blank.
      const bool warm = t.repeat > 1;
      const double ms = warm ? med(t.name, inner) : med(t.name, wall);
      std::string note;
      if (t.kind == Kind::Floor && warm) note = "open, map, read, write, close; in its process";
      if (t.kind == Kind::FloorFilled) note = "the same, every output byte stored first";
      if (t.kind == Kind::Pelmor && warm) {
        note = "ConvertPelmor, timed around the call";
        pelmorCallMsPerMp[in.tag] = ms / mp;
      }
      if (t.kind == Kind::Pelmor && !warm) note = med(t.name, rss) <= budget ? "memory within budget" : "memory OVER budget";
      // A note on missing mip levels takes the place of the others, as it qualifies the time
      // shown.
      if (!s.note.empty()) note = s.note;
      std::printf("  %-22s %4zu %11s %9s %8s %10s %9s  %s\n", t.name.c_str(), s.samples.size(), Fmt(ms).c_str(),
                  Fmt(ms / mp, "%.3f").c_str(), Fmt(ms / (warm ? floorWork : floorProc)).c_str(),
                  warm ? "" : Fmt(med(t.name, cpu), "%.1f").c_str(),
                  warm ? "" : Fmt(med(t.name, rss) / (1024.0 * 1024.0), "%.1f").c_str(), note.c_str());
    }
    if (checks.count(in.tag)) std::printf("  check: %s\n", checks[in.tag].c_str());
    // Pelmor against each peer, whole process against whole process.
    const double mine = med(pel, wall);
    // Guards the ratios below, which would divide by NaN without a successful Pelmor run.
    const bool measured = r.count(pel) && r[pel].failure.empty() && !r[pel].samples.empty();
    if (measured) {
      std::string line = "  Pelmor (process) is";
      for (const auto& t : tools) {
        if (t.kind == Kind::Floor || t.kind == Kind::FloorFilled || t.kind == Kind::Pelmor || !r.count(t.name) ||
            r[t.name].samples.empty())
          continue;
        // The peer's median over Pelmor's: 900 ms against 30 ms prints "30.0x"; a value below 1
        // means the peer was quicker.
        line += " " + Fmt(med(t.name, wall) / mine, "%.1f") + "x faster than " + t.name + ",";
      }
      // The last comma becomes the line's end. With no peer measured there is no comma and the
      // line is not printed.
      if (line.back() == ',') {
        line.back() = '\n';
        std::printf("%s", line.c_str());
      }
    }
    if (in.tag == "rgba-packbits-4096" && measured) {
      auto vs = [&](const std::string& peer, double want) {
        if (!r.count(peer) || r[peer].samples.empty()) return std::string("  ") + peer + ": not measured";
        const double x = med(peer, wall) / mine;
        return "  " + Fmt(x, "%.1f") + "x faster than " + peer + " (target " + Fmt(want, "%.0f") + "x): " +
               (x >= want ? "met" : "NOT met");
      };
      // If a floor or call median is NaN, the comparison with 1.25 is false and the target reads
      // "NOT met".
      const double callRatio = med("Pelmor (call)", inner) / floorWork;
      targets.push_back("  call / floor work on " + in.tag + ": " + Fmt(callRatio) + " (target <= 1.25): " +
                        (callRatio <= 1.25 ? "met" : "NOT met"));
      const double procRatio = mine / floorProc;
      targets.push_back("  process / floor process on " + in.tag + ": " + Fmt(procRatio) + " (target <= 1.25): " +
                        (procRatio <= 1.25 ? "met" : "NOT met"));
      targets.push_back(vs("stb_image peer", 2));
      targets.push_back(vs("nvcompress", 10));
      targets.push_back(vs("ImageMagick", 20));
    }
    if (measured) {
      const double peak = med(pel, rss);
      targets.push_back("  peak memory on " + in.tag + ": " + Mib(peak) + " MiB of " + Mib(budget) + " MiB: " +
                        (peak <= budget ? "met" : "NOT met"));
    }
  }

  // Tests whether the cost per pixel stays level as size grows. Only four-channel PackBits inputs
  // are compared, and at least two sizes are needed.
  if (pelmorCallMsPerMp.size() > 1) {
    std::vector<std::pair<uint32_t, double>> flat;
    for (const auto& in : inputs)
      if (in.packbits && in.channels == 4 && pelmorCallMsPerMp.count(in.tag)) flat.push_back({in.side, pelmorCallMsPerMp[in.tag]});
    std::sort(flat.begin(), flat.end());
    if (flat.size() > 1) {
      // These starting values let the first entry set both ends. Costs of 2.0 and 2.2 ms/MP give a
      // spread of 1.10, which meets the target.
      double lo = INFINITY, hi = 0;
      std::string line = "  ms/MP of the call on RGBA PackBits:";
      for (const auto& [side, v] : flat) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        line += " " + std::to_string(side) + "=" + Fmt(v, "%.3f");
      }
      targets.push_back(line);
      targets.push_back("  spread max/min " + Fmt(hi / lo) + " (target <= 1.20): " + (hi / lo <= 1.2 ? "met" : "NOT met"));
    }
  }

  std::printf("\ntargets\n");
  for (const auto& t : targets) std::printf("%s\n", t.c_str());
  if (!missing.empty()) {
    std::printf("missing peers:");
    for (const auto& m : missing) std::printf(" %s;", m.c_str());
    std::printf("\n");
  }
  // Failed tools, differing textures and missed targets appear in the text alone; a non-zero
  // status comes from bad arguments or a failed setup.
  return 0;
}
