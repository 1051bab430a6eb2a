// How soon pelmor watch has a saved document's texture in place: from the end of the save
// (the file closed, or an editor's temporary file renamed over the document) to the .raw
// being there whole (renamed in, its final size), on a 4096 x 4096 RGBA PackBits document.
// With notifications and polling, the default settle time and a shorter one; medians.
//
//   watch_bench [--runs N] [--work DIR]      default 7 runs, DIR /dev/shm/pelmor-watch-bench
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PsdGen.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kSide = 4096;

// Takes a copy, so sorting leaves the caller's vector in run order. The vector must not be empty.
// With an even count the two middle values are averaged: 9, 4, 7, 5 sorts to 4, 5, 7, 9 and gives
// (5 + 7) / 2 = 6.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The reason printed comes from errno, so a check that sets errno itself, such as the timeout in
// AwaitTexture, has to do so just before calling.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "watch_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Writes in place and returns only after the close, so a time taken next marks the end of the
// save. write may accept fewer bytes than asked, hence the loop.
void WriteWhole(const fs::path& path, const std::vector<char>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail(path.string());
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail(path.string());
    done += size_t(n);
  }
  if (close(fd) != 0) Fail(path.string());
}

// A pelmor watch of one folder, its output in a file, stopped with Ctrl+C.
class WatchProcess {
 public:
  WatchProcess(const std::string& pelmor, std::vector<std::string> options, const fs::path& folder,
               const fs::path& log) {
    // The command becomes pelmor, watch, the options, then the folder, for example "pelmor watch
    // --poll --settle 100 DIR/art".
    options.insert(options.begin(), {pelmor, "watch"});
    options.push_back(folder.string());
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Both output streams go to the log, so an error at start can be read there too.
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> argv;
      for (std::string& a : options) argv.push_back(a.data());
      argv.push_back(nullptr);
      // Replaces the child on success. The line below is reached only when that fails, and it uses
      // _exit so that the child does not flush its copy of the parent's buffered stdout and print
      // it twice.
      execv(pelmor.c_str(), argv.data());
      _exit(127);
    }
    // Started once it says so.
    for (int i = 0; i < 1000; ++i) {
      // Opened afresh on each try, since the child may not have created the log yet. A thousand
      // tries 10 ms apart give it about 10 s.
      std::ifstream in(log);
      std::string first;
      if (std::getline(in, first) && first.rfind("Watching", 0) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Fail("pelmor watch did not start (see " + log.string() + ")");
  }
  ~WatchProcess() {
    // Waiting for the child after the signal means that one configuration's watch has ended before
    // the next one starts, and leaves no zombie.
    kill(pid_, SIGINT);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// Waits (10 s at most) for name to be renamed or written into the folder with size bytes;
// the moment it was seen.
Clock::time_point AwaitTexture(int notify, const fs::path& folder, const std::string& name, uint64_t size) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  // An event alone proves little: it may be left over from a texture deleted since, or come from a
  // file of another size. Only a file that exists now with the exact size counts, 89478500 bytes
  // for the 4096 x 4096 chain.
  const auto complete = [&] {
    struct stat st {};
    return stat((folder / name).c_str(), &st) == 0 && uint64_t(st.st_size) == size;
  };
  while (Clock::now() < deadline) {
    pollfd p{notify, POLLIN, 0};
    // Wakes at least every 100 ms, so the deadline is checked even when the folder stays quiet.
    if (poll(&p, 1, 100) > 0) {
      // The events are read in place through a cast, so the buffer needs their alignment. One read
      // can return several of them.
      alignas(inotify_event) char buffer[8192];
      const ssize_t n = read(notify, buffer, sizeof buffer);
      // Taken before the events are parsed and the file examined, so that this work is not counted
      // as latency.
      const Clock::time_point seen = Clock::now();
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // Events for the document and its temporary file arrive here too and are passed over by
        // name.
        if (e->len && name == e->name && complete()) return seen;
        // Events vary in length: len covers the name with its padding, and is 0 when there is
        // none.
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }
  // Gives Fail a fitting reason, as no system call has failed here.
  errno = ETIMEDOUT;
  Fail("no complete " + name + " within 10 s");
}

// Milliseconds per save, kept apart by kind: written in place, or written beside the document and
// renamed over it.
struct Latencies {
  std::vector<double> whole, renamed;
};

// runs saves of each kind into a watch run with options, alternating.
Latencies Measure(const std::string& pelmor, const std::vector<std::string>& options, const fs::path& work,
                  const std::vector<char>& document, int runs, int settle) {
  const fs::path folder = work / "art";
  // Each configuration starts with an empty folder, without the document, texture or other files
  // of the one before.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const int notify = inotify_init1(IN_CLOEXEC);
  // Set up before the watch process starts, so no event of its textures can be missed. A texture
  // counts whether it is renamed in or written directly.
  if (notify < 0 || inotify_add_watch(notify, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) Fail("inotify");
  const uint64_t size = pelmor_bench::RawTextureSize(kSide, kSide);
  // Seeded with the settle time, so the notified and the polling run with the same settle go
  // through the same sequence of pauses.
  std::minstd_rand phase{uint32_t(settle)};
  Latencies l;
  {
    WatchProcess watch(pelmor, options, folder, work / "watch.log");
    // Even rounds write in place and odd ones rename, so both kinds meet the same drift in machine
    // load. With 7 runs that is 14 saves, 7 of each.
    for (int r = 0; r < 2 * runs; ++r) {
      // Without this the old texture, which has the same size, would pass the check in
      // AwaitTexture at once.
      fs::remove(folder / "doc.raw");
      // Whatever the watch still had in hand is done before the next save, which falls
      // anywhere in a poll's half second.
      std::this_thread::sleep_for(std::chrono::milliseconds(settle + 300 + int(phase() % 500)));
      // Set after the close or the rename, so the time spent writing the document is left out.
      Clock::time_point saved;
      if (r % 2 == 0) {
        WriteWhole(folder / "doc.psd", document);
        saved = Clock::now();
      } else {
        // Written in the same folder, so the rename stays within one file system and replaces the
        // document in one step.
        WriteWhole(folder / "~doc.tmp", document);
        if (std::rename((folder / "~doc.tmp").c_str(), (folder / "doc.psd").c_str()) != 0) Fail("rename");
        saved = Clock::now();
      }
      (r % 2 == 0 ? l.whole : l.renamed).push_back(Ms(saved, AwaitTexture(notify, folder, "doc.raw", size)));
    }
  }
  close(notify);
  return l;
}

// Times the command from outside, so the shell and process start are included. It gives a scale
// for the watch latencies, which also contain the settle time.
double ConvertAlone(const std::string& pelmor, const fs::path& document, int runs) {
  std::vector<double> ms;
  const std::string command = "'" + pelmor + "' convert -q '" + document.string() + "' >/dev/null";
  for (int r = 0; r < runs; ++r) {
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) Fail(command);
    ms.push_back(Ms(start, Clock::now()));
  }
  return Median(ms);
}

// The first field of the file is the one-minute average. It is printed before and after so that
// figures from a busy machine can be recognised.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "unknown" : one;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::string work = "/dev/shm/pelmor-watch-bench";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // atoi gives 0 for text that is no number. At least one run is kept, as Median and max_element
    // need a value.
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--work" && i + 1 < argc) work = argv[++i];
    else {
      const bool help = a == "--help" || a == "-h";
      std::fprintf(help ? stdout : stderr, "usage: watch_bench [--runs N] [--work DIR]\n");
      return help ? 0 : 2;
    }
  }
  // Applies to --work as well: when the parent folder does not exist, the system's temporary
  // folder is used instead.
  if (!fs::is_directory(fs::path(work).parent_path())) work = (fs::temp_directory_path() / "pelmor-watch-bench").string();
  // The pelmor measured is the one lying beside this executable, not one found through PATH.
  const std::string pelmor = (fs::canonical("/proc/self/exe").parent_path() / "pelmor").string();

  // The source document lies in stage, outside the watched art folder, so creating and converting
  // it raises no events there.
  fs::create_directories(fs::path(work) / "stage");
  const fs::path source = fs::path(work) / "stage" / "doc.psd";
  pelmor_bench::PsdShape shape;
  shape.width = shape.height = kSide;
  if (!pelmor_bench::WritePsd(source.string(), shape)) Fail(source.string());
  std::ifstream in(source, std::ios::binary);
  // Held in memory, so that a save during the measurement only writes and never waits for reading
  // the source.
  const std::vector<char> document{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  const std::string loadBefore = LoadAverage();
  std::printf("document     %u x %u RGBA PackBits, %.1f MiB; texture %.1f MiB; in %s\n", kSide, kSide,
              double(document.size()) / 1048576, double(pelmor_bench::RawTextureSize(kSide, kSide)) / 1048576,
              work.c_str());
  std::printf("pelmor convert of it, whole process: %.0f ms (median of %d)\n\n", ConvertAlone(pelmor, source, runs),
              runs);
  std::printf("save to texture in place, ms        written whole        temp file + rename\n");
  std::printf("(median and slowest of %d)            median  slowest      median  slowest\n", runs);
  double defaults = 0;
  for (const bool poll : {false, true})
    for (const int settle : {300, 100}) {
      std::vector<std::string> options;
      if (poll) options.push_back("--poll");
      // 300 is not passed on, so that row runs with the program's own default settle time.
      if (settle != 300) options.insert(options.end(), {"--settle", std::to_string(settle)});
      const Latencies l = Measure(pelmor, options, work, document, runs, settle);
      const std::string name = std::string(poll ? "--poll" : "notified") + ", --settle " + std::to_string(settle) +
                               (settle == 300 ? " (default)" : "");
      std::printf("%-34s %8.0f %8.0f    %8.0f %8.0f\n", name.c_str(), Median(l.whole),
                  *std::max_element(l.whole.begin(), l.whole.end()), Median(l.renamed),
                  *std::max_element(l.renamed.begin(), l.renamed.end()));
      // The target is judged by the slower of the two medians, for the default configuration
      // alone.
      if (!poll && settle == 300) defaults = std::max(Median(l.whole), Median(l.renamed));
    }
  std::printf("\ntarget: within 1000 ms with the defaults (notified, --settle 300): %s\n",
              defaults <= 1000 ? "met" : "NOT met");
  std::printf("load average before: %s, after: %s\n", loadBefore.c_str(), LoadAverage().c_str());
  // Removes the work directory itself with everything in it, not only art and stage.
  fs::remove_all(work);
  return 0;
}
