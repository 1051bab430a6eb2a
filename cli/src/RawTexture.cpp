/*
 * Checks the header of a Raw texture against the file's size and reads single levels as top-down
 * RGBA. InspectRawFile supplies the first bytes and the size, and ExamineRaw judges those alone,
 * gathering problems instead of stopping at the first wrong field. The levels it lists carry the
 * offset and byte count that ReadLevelRgba relies on without checking them again.
 */
#include "RawTexture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace pelmor::cli {
namespace {

// Low byte first, whatever the order of the machine: 0x34 0x12 gives 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// unique_ptr does not call this for a null pointer, so a failed fopen needs no special care.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool Seek(std::FILE* f, uint64_t offset) {
#if defined(_WIN32)
  return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool SizeOf(std::FILE* f, uint64_t& size) {
#if defined(_WIN32)
  if (_fseeki64(f, 0, SEEK_END) != 0) return false;
  const long long end = _ftelli64(f);
#else
  if (fseeko(f, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(f);
#endif
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  // Goes back to the start, where InspectRawFile then reads the header.
  return Seek(f, 0);
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
  return text;
}

}  // namespace

RawInfo ExamineRaw(const uint8_t* header, size_t headerBytes, uint64_t fileSize) {
  RawInfo info;
  info.readable = true;
  info.fileSize = fileSize;
  if (headerBytes < 16) {
    info.problems.push_back("the file is " + std::to_string(fileSize) + " bytes long, shorter than the 16-byte header");
    return info;
  }
  info.headerComplete = true;
  info.magic = U32(header);
  info.format = U32(header + 4);
  info.reserved = U16(header + 8);
  info.levelCount = U16(header + 10);
  info.width = U16(header + 12);
  info.height = U16(header + 14);
  if (info.magic != kRawMagic) info.problems.push_back("not a Raw texture: magic is " + Hex(info.magic) + ", not \"ipaR\"");
  if (info.format != kRawFormat) info.problems.push_back("unknown pixel format " + Hex(info.format) + ", not \"8888\"");
  if (info.width == 0 || info.height == 0) info.problems.push_back("the header gives a side of 0 pixels");
  if (info.levelCount == 0) info.problems.push_back("the header gives no levels");

  uint64_t offset = 16;
  // A side of 0 is already reported above, so the loop is skipped and adds no second problem.
  for (uint32_t n = 0; n < info.levelCount && info.width && info.height; ++n) {
    // Sides halve and round down: 8 x 2 is followed by 4 x 1, and the third level would be 2 x 0,
    // so such an image has two. 16-bit sides reach 0 by n = 16, which keeps the shift below 32.
    const uint32_t w = uint32_t{info.width} >> n, h = uint32_t{info.height} >> n;
    if (w == 0 || h == 0) {
      info.problems.push_back("the header gives " + std::to_string(info.levelCount) + " levels, but a " +
                              std::to_string(info.width) + " x " + std::to_string(info.height) +
                              " image has only " + std::to_string(n));
      break;
    }
    // Widened before the product, since 65535 x 65535 x 4 does not fit 32 bits.
    const uint64_t bytes = uint64_t{w} * h * 4;
    info.levels.push_back({w, h, offset, bytes});
    offset += bytes;
  }
  info.expectedSize = offset;
  // The size is compared only when the header is otherwise sound, as a wrong header promises a
  // wrong size. For 4 x 2 with two levels it is 16 + 32 + 8 = 56 bytes.
  if (info.problems.empty() && fileSize != info.expectedSize) {
    info.problems.push_back("the file is " + std::to_string(fileSize) + " bytes long, the header promises " +
                            std::to_string(info.expectedSize) +
                            (fileSize < info.expectedSize ? " (truncated)" : " (extra bytes at the end)"));
  }
  return info;
}

RawInfo InspectRawFile(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  uint64_t size = 0;
  if (!f || !SizeOf(f.get(), size)) {
    RawInfo info;
    info.openError = std::strerror(errno);
    return info;
  }
  uint8_t header[16] = {};
  const size_t got = std::fread(header, 1, sizeof header, f.get());
  // got may be below 16, and ExamineRaw then reports the short file.
  return ExamineRaw(header, got, size);
}

bool ReadLevelRgba(const std::string& path, const RawLevel& level, std::vector<uint8_t>& rgba, std::string& error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f || !Seek(f.get(), level.offset)) {
    error = std::strerror(errno);
    return false;
  }
  const size_t rowBytes = size_t{level.width} * 4;
  try {
    // The size comes from the file's header and can be huge, so failing to get the memory is
    // reported as an ordinary error.
    rgba.assign(static_cast<size_t>(level.bytes), 0);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for a " + std::to_string(level.width) + " x " + std::to_string(level.height) + " level";
    return false;
  }
  // Rows are stored bottom-up in blue, green, red, alpha order.
  for (uint32_t row = 0; row < level.height; ++row) {
    // With a height of 4, the first row read goes to row 3 and the last to row 0.
    uint8_t* dst = rgba.data() + size_t{level.height - 1 - row} * rowBytes;
    if (std::fread(dst, 1, rowBytes, f.get()) != rowBytes) {
      // rgba keeps its full size with the missing rows unfilled, so it must not be used after
      // false.
      error = "the file ended early";
      return false;
    }
    // Swaps blue and red in place; green and alpha already stand where RGBA wants them.
    for (size_t x = 0; x < rowBytes; x += 4) std::swap(dst[x], dst[x + 2]);
  }
  return true;
}

}  // namespace pelmor::cli
