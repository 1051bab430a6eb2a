/*
 * Reports what texture files contain and draws their levels into a PNG. Both entry points build on
 * InspectRawFile: RunInspect prints its findings and folds the validity of all files into the exit
 * code, while RunPreview goes on only with a valid texture. The preview copies the chosen levels
 * into one RGBA buffer, then lets stb encode it through WriteToFile into a file opened here, as
 * stb's own file output is compiled out. Documents take a separate path through InspectDocument.
 */
#include "Inspect.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "InspectDocument.h"
#include "RawTexture.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace pelmor::cli {
namespace {

// Reads the lowest byte first, so 0x00434241 gives "ABC?". Bytes outside printable ASCII become
// '?', which keeps control characters from a damaged header off the terminal.
std::string FourCc(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((v >> (8 * i)) & 0xFF);
    s += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return s;
}

// Counts halvings until either side would reach 0, so the shorter side sets the length: 256 x 64
// gives 7 levels, ending at 4 x 1. A side of 0 gives 0.
uint32_t FullChain(uint32_t w, uint32_t h) {
  uint32_t n = 0;
  for (; w >= 1 && h >= 1; w >>= 1, h >>= 1) ++n;
  return n;
}

// Prints as much as is known: only the reason for an unreadable file, and only the file size,
// problems and verdict when the header is incomplete.
void Describe(const std::string& path, const RawInfo& info, std::FILE* out) {
  std::fprintf(out, "%s\n", path.c_str());
  if (!info.readable) {
    std::fprintf(out, "  cannot be read: %s\n", info.openError.c_str());
    return;
  }
  if (info.headerComplete) {
    std::fprintf(out, "  magic     \"%s\"\n", FourCc(info.magic).c_str());
    std::fprintf(out, "  format    \"%s\"\n", FourCc(info.format).c_str());
    std::fprintf(out, "  reserved  %u\n", unsigned{info.reserved});
    std::fprintf(out, "  size      %u x %u\n", unsigned{info.width}, unsigned{info.height});
    const uint32_t full = FullChain(info.width, info.height);
    // The temporary string lives until the fprintf call ends, so its c_str() may be passed here
    // but not kept in a variable.
    std::fprintf(out, "  levels    %u%s\n", unsigned{info.levelCount},
                 info.levelCount == full ? " (full chain)"
                 : info.levelCount < full ? (" (of " + std::to_string(full) + " in a full chain)").c_str()
                                          : "");
    for (size_t n = 0; n < info.levels.size(); ++n) {
      const RawLevel& l = info.levels[n];
      std::fprintf(out, "  level %-3zu %u x %u, %llu bytes at %llu\n", n, l.width, l.height,
                   static_cast<unsigned long long>(l.bytes), static_cast<unsigned long long>(l.offset));
    }
  }
  std::fprintf(out, "  file size %llu bytes", static_cast<unsigned long long>(info.fileSize));
  if (info.headerComplete && info.problems.empty())
    std::fprintf(out, ", as the header promises\n");
  else
    std::fprintf(out, "\n");
  for (const std::string& p : info.problems) std::fprintf(out, "  damaged: %s\n", p.c_str());
  std::fprintf(out, "  %s\n", info.Valid() ? "OK" : "INVALID");
}

// stb ignores how much was written, so a failed write shows only in the stream's error flag, which
// RunPreview checks afterwards.
void WriteToFile(void* context, void* data, int size) {
  auto* f = static_cast<std::FILE*>(context);
  if (size > 0) std::fwrite(data, 1, static_cast<size_t>(size), f);
}

}  // namespace

int RunInspect(const std::vector<std::string>& files, bool json, std::FILE* out, std::FILE* /*err*/) {
  bool allValid = true;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i && !json) std::fputc('\n', out);
    if (IsDocumentFile(files[i])) {
      // The call stands left of && so that each document is inspected and printed even after an
      // earlier file was invalid.
      allValid = InspectDocument(files[i], json, out) && allValid;
      continue;
    }
    const RawInfo info = InspectRawFile(files[i]);
    Describe(files[i], info, out);
    allValid = allValid && info.Valid();
  }
  return allValid ? 0 : 1;
}

int RunPreview(const std::string& texture, const std::string& png, std::optional<unsigned> level, std::FILE* out,
               std::FILE* err) {
  const RawInfo info = InspectRawFile(texture);
  if (!info.readable) {
    std::fprintf(err, "%s: cannot be read: %s\n", texture.c_str(), info.openError.c_str());
    return 1;
  }
  if (!info.Valid()) {
    std::fprintf(err, "%s: damaged texture: %s\n", texture.c_str(), info.problems.front().c_str());
    return 1;
  }
  if (level && *level >= info.levels.size()) {
    std::fprintf(err, "%s: has no level %u (levels 0 to %zu)\n", texture.c_str(), *level, info.levels.size() - 1);
    return 1;
  }
  const size_t first = level ? *level : 0;
  // The range is half open: level 2 alone gives first 2 and last 3.
  const size_t last = level ? *level + 1 : info.levels.size();

  // Levels stand side by side, top edges aligned, on a transparent ground.
  uint64_t width = 0;
  // A full chain from 256 x 256 is 256 + 128 + ... + 1 = 511 wide and 256 high. The first level
  // must be the tallest, as the copy below does not check rows against the height.
  for (size_t n = first; n < last; ++n) width += info.levels[n].width;
  const uint64_t height = info.levels[first].height;
  // The PNG writer counts in int: a picture of 2 GiB or more cannot be written.
  if (width * height * 4 >= 0x7FFFFFFFu) {
    std::fprintf(err, "%s: too large to preview%s\n", texture.c_str(),
                 level ? "" : " side by side; choose one level with --level");
    return 1;
  }
  std::vector<uint8_t> image;
  try {
    image.assign(static_cast<size_t>(width * height * 4), 0);
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "%s: not enough memory for the preview; choose one level with --level\n", texture.c_str());
    return 1;
  }
  const size_t stride = static_cast<size_t>(width) * 4;
  size_t x0 = 0;
  std::vector<uint8_t> rgba;
  for (size_t n = first; n < last; ++n) {
    const RawLevel& l = info.levels[n];
    std::string error;
    if (!ReadLevelRgba(texture, l, rgba, error)) {
      std::fprintf(err, "%s: level %zu cannot be read: %s\n", texture.c_str(), n, error.c_str());
      return 1;
    }
    // Rows are copied one by one because the picture's rows are longer than the level's. In the
    // 511-wide example the stride is 2044 bytes, and level 1 starts 1024 bytes into each row.
    for (uint32_t y = 0; y < l.height; ++y)
      std::memcpy(image.data() + y * stride + x0 * 4, rgba.data() + size_t{y} * l.width * 4, size_t{l.width} * 4);
    x0 += l.width;
  }

  // Opening with "wb" empties an existing file, so it waits until all chosen levels are read; a
  // failed read leaves an older picture alone.
  std::FILE* f = std::fopen(png.c_str(), "wb");
  if (!f) {
    std::fprintf(err, "%s: cannot be created: %s\n", png.c_str(), std::strerror(errno));
    return 1;
  }
  const int written = stbi_write_png_to_func(WriteToFile, f, static_cast<int>(width), static_cast<int>(height), 4,
                                             image.data(), static_cast<int>(stride));
  // The error flag must be read before fclose, which ends the life of the stream.
  const bool failed = !written || std::ferror(f);
  // fclose comes first in the condition so that the file is closed even after a failure. It also
  // flushes buffered bytes, so a full disk may show only here. An incomplete picture is then
  // removed.
  if (std::fclose(f) != 0 || failed) {
    std::fprintf(err, "%s: could not be written completely\n", png.c_str());
    std::remove(png.c_str());
    return 1;
  }
  std::fprintf(out, "%s: %llu x %llu, %s\n", png.c_str(), static_cast<unsigned long long>(width),
               static_cast<unsigned long long>(height),
               level ? ("level " + std::to_string(*level)).c_str()
                     : (std::to_string(info.levels.size()) + " levels side by side").c_str());
  return 0;
}

}  // namespace pelmor::cli
