// The physical limit of the job on this machine: map the input and read every byte
// once, then write the output's byte count in one call.
// peer_io_floor [--fill] IN OUT BYTES
// The bytes written come from fresh anonymous memory in huge pages that are never
// touched, the cheapest source there is; with --fill every output byte is first stored
// to memory, as a converter must, which shows what holding the output costs.
// Prints "ns=T", the time from opening the input to closing the output.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool fill = argc > 1 && std::strcmp(argv[1], "--fill") == 0;
  if (fill) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s [--fill] IN OUT BYTES\n", argv[0]);
    return 2;
  }
  const size_t outBytes = std::strtoull(argv[3], nullptr, 10);
  const auto t0 = std::chrono::steady_clock::now();
  int in = open(argv[1], O_RDONLY);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0 || st.st_size == 0) {
    std::perror(argv[1]);
    return 1;
  }
  const size_t inBytes = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, inBytes, PROT_READ, MAP_PRIVATE, in, 0);
  if (map == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  // Sum in wide words so the read is memory-bound, not add-bound; the sum keeps the
  // compiler from dropping the loop.
  const auto* p = static_cast<const unsigned char*>(map);
  uint64_t sum = 0;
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
    return 1;
  }
  madvise(buf, outBytes, MADV_HUGEPAGE);
  if (fill) std::memset(buf, static_cast<int>(sum & 0x7f), outBytes);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    std::perror(argv[2]);
    return 1;
  }
  size_t done = 0;
  while (done < outBytes) {  // one call; the loop only finishes a short write
    ssize_t n = write(out, static_cast<char*>(buf) + done, outBytes - done);
    if (n <= 0) {
      std::perror("write");
      return 1;
    }
    done += static_cast<size_t>(n);
  }
  if (close(out) != 0) {
    std::perror("close");
    return 1;
  }
  munmap(buf, outBytes);
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("sum=%llu ns=%lld\n", static_cast<unsigned long long>(sum), static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
  return 0;
}
