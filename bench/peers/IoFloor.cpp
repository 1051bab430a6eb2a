// The physical limit of the job on this machine: map the input and read every byte
// once, then write the output's byte count in one call.
// peer_io_floor [--repeat N] [--fill] IN OUT BYTES
// Prints "ns=T1,T2,...", each run's time from opening the input to closing the output;
// the output is removed between runs, untimed. The bytes written come from fresh
// anonymous memory in huge pages that are never touched, the cheapest source there is;
// with --fill every output byte is first stored to memory, as a converter must, which
// shows what holding the output costs.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Once(const char* inPath, const char* outPath, size_t outBytes, bool fill, uint64_t& sum) {
  int in = open(inPath, O_RDONLY);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0 || st.st_size == 0) {
    std::perror(inPath);
    return false;
  }
  const size_t inBytes = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, inBytes, PROT_READ, MAP_PRIVATE, in, 0);
  if (map == MAP_FAILED) {
    std::perror("mmap");
    return false;
  }
  // Sum in wide words so the read is memory-bound, not add-bound; the sum keeps the
  // compiler from dropping the loop.
  const auto* p = static_cast<const unsigned char*>(map);
  size_t i = 0;
  for (; i + 8 <= inBytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    sum += w;
  }
  for (; i < inBytes; ++i) sum += p[i];
  munmap(map, inBytes);
  close(in);

  void* buf = mmap(nullptr, outBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buf == MAP_FAILED) {
    std::perror("mmap");
    return false;
  }
  madvise(buf, outBytes, MADV_HUGEPAGE);
  if (fill) std::memset(buf, static_cast<int>(sum & 0x7f), outBytes);
  int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    std::perror(outPath);
    return false;
  }
  size_t done = 0;
  while (done < outBytes) {  // one call; the loop only finishes a short write
    ssize_t n = write(out, static_cast<char*>(buf) + done, outBytes - done);
    if (n <= 0) {
      std::perror("write");
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (close(out) != 0) {
    std::perror("close");
    return false;
  }
  munmap(buf, outBytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 1;
  bool fill = false;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fill") == 0) fill = true;
    else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else break;
  }
  if (argc - i != 3 || repeat < 1) {
    std::fprintf(stderr, "usage: %s [--repeat N] [--fill] IN OUT BYTES\n", argv[0]);
    return 2;
  }
  const char* inPath = argv[i];
  const char* outPath = argv[i + 1];
  const size_t outBytes = std::strtoull(argv[i + 2], nullptr, 10);
  uint64_t sum = 0;
  std::string times;
  for (int k = 0; k < repeat; ++k) {
    unlink(outPath);
    const auto t0 = std::chrono::steady_clock::now();
    if (!Once(inPath, outPath, outBytes, fill, sum)) return 1;
    const auto t1 = std::chrono::steady_clock::now();
    if (!times.empty()) times += ',';
    times += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
  }
  std::printf("sum=%llu ns=%s\n", static_cast<unsigned long long>(sum), times.c_str());
  return 0;
}
