// The same job built on stb_image, as a modder would write it: decode the document,
// turn it upside down into B, G, R, A, and write the header and the 2 x 2 box-filtered
// chain to one file.
// peer_stb IN OUT
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#define STBI_ONLY_PSD
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

bool WriteAll(FILE* f, const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }

}  // namespace

// Exit status is 2 for a wrong argument count, 1 for a failed step and 0 once the output has
// closed without error.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  int w = 0, h = 0, n = 0;
  // The final 4 asks for four channels whatever the document holds, so an RGB source gets opaque
  // alpha; n receives the file's own count and goes unused.
  stbi_uc* rgba = stbi_load_from_memory(static_cast<const stbi_uc*>(map), static_cast<int>(size), &w, &h, &n, 4);
  // The decoded pixels sit in a buffer of their own, so the mapping can go before they are read.
  munmap(map, size);
  close(fd);
  if (!rgba) {
    std::fprintf(stderr, "%s: %s\n", argv[1], stbi_failure_reason());
    return 1;
  }

  uint32_t levels = 0;
  // Counts levels until either side reaches 0, so 8 x 2 gives two: 8 x 2 and 4 x 1. This must
  // agree with the break in the write loop below, or the header would misstate the chain.
  for (int lw = w, lh = h; lw >= 1 && lh >= 1; lw >>= 1, lh >>= 1) ++levels;
  uint8_t header[16] = {'i', 'p', 'a', 'R', '8', '8', '8', '8', 0, 0};
  // The level count, width and height are stored low byte first; a width of 300 becomes 44, 1.
  header[10] = static_cast<uint8_t>(levels);
  header[11] = static_cast<uint8_t>(levels >> 8);
  header[12] = static_cast<uint8_t>(w);
  header[13] = static_cast<uint8_t>(w >> 8);
  header[14] = static_cast<uint8_t>(h);
  header[15] = static_cast<uint8_t>(h >> 8);

  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<uint8_t> level(pixels * 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = rgba + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
    // Source row 0 lands in row h - 1, which flips the image.
    uint8_t* dst = level.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) * 4;
    for (int x = 0; x < w; ++x) {
      dst[4 * x + 0] = src[4 * x + 2];
      dst[4 * x + 1] = src[4 * x + 1];
      dst[4 * x + 2] = src[4 * x + 0];
      dst[4 * x + 3] = src[4 * x + 3];
    }
  }
  stbi_image_free(rgba);

  FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  bool ok = WriteAll(out, header, sizeof header);
  // One byte per base pixel is enough, because the halved level has at most a quarter of the
  // texels at 4 bytes each.
  std::vector<uint8_t> next(pixels);
  int lw = w, lh = h;
  while (ok) {
    ok = WriteAll(out, level.data(), static_cast<size_t>(lw) * static_cast<size_t>(lh) * 4);
    // The level is written before this test, so the last one, with a side of 1, still reaches the
    // file.
    if (lw < 2 || lh < 2) break;
    const int nw = lw / 2, nh = lh / 2;
    for (int y = 0; y < nh; ++y) {
      // Rows 2y and 2y + 1 feed output row y; with an odd size the last row or column is dropped.
      const uint8_t* r0 = level.data() + static_cast<size_t>(2 * y) * static_cast<size_t>(lw) * 4;
      const uint8_t* r1 = r0 + static_cast<size_t>(lw) * 4;
      uint8_t* d = next.data() + static_cast<size_t>(y) * static_cast<size_t>(nw) * 4;
      // Sums are taken as int and the division truncates: 1, 2, 2, 2 gives 7 / 4 = 1.
      for (int x = 0; x < nw; ++x)
        for (int c = 0; c < 4; ++c)
          d[4 * x + c] = static_cast<uint8_t>((r0[8 * x + c] + r0[8 * x + 4 + c] + r1[8 * x + c] + r1[8 * x + 4 + c]) / 4);
    }
    // The next pass reads its source from level, packed at the new width.
    std::memcpy(level.data(), next.data(), static_cast<size_t>(nw) * static_cast<size_t>(nh) * 4);
    lw = nw;
    lh = nh;
  }
  // Closing flushes buffered bytes, so a write error may first show here.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
