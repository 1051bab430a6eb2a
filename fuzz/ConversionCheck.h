// What one conversion of an arbitrary input may leave behind. Shared by the fuzz target
// and the test that replays fuzz/corpus and fuzz/regressions in the normal builds.
//
// The input is <dir>/in.psd. With `old`, the folder held an old in.raw and in.gas before the
// call (OldTexture and OldDescriptor). Checked:
// - the result is one of the codes the library documents for content;
// - the folder holds no file other than in.psd, in.raw and in.gas (no temporary left);
// - a success has a texture of the size and header its image calls for, and a descriptor
//   (the old one untouched, or a new one with the fixed text);
// - a failure leaves the old texture and descriptor byte for byte, and creates no texture.
#ifndef PELMOR_FUZZ_CONVERSIONCHECK_H
#define PELMOR_FUZZ_CONVERSIONCHECK_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pelmor_check {

inline const char OldTexture[] = "old texture, must survive a failed conversion";
inline const char OldDescriptor[] = "old descriptor, never touched";
inline const char NewDescriptor[] =
    "[t:tsd,n:in]\r\n{\r\n  b dither = true;\r\n  b hasalpha = true;\r\n"
    "    layer1texture1 = in;\r\n  i texturedetail = 0;\r\n}\r\n";

inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline bool WriteAll(const std::string& path, const void* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n <= 0) break;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return close(fd) == 0 && size == 0;
}

inline bool ReadAll(const std::string& path, std::vector<char>& out) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  close(fd);
  return true;
}

inline bool Holds(const std::string& path, const char* text) {
  std::vector<char> bytes;
  return ReadAll(path, bytes) && bytes.size() == std::strlen(text) &&
         std::memcmp(bytes.data(), text, bytes.size()) == 0;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A large image only measures the allocator and the disk; the fuzzer leaves those to
// the load tests.
inline bool ClaimsLargeImage(const uint8_t* data, size_t size, uint64_t max_pixels) {
  if (size < 26) return false;
  const uint32_t height = Be32(data + 14), width = Be32(data + 18);
  auto pow2 = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  return pow2(width) && pow2(height) && width <= 32768 && height <= 32768 &&
         uint64_t{width} * height > max_pixels;
}

// Byte 11 lies in the header's reserved bytes, which the converter never reads: one of its
// bits picks whether the folder holds old outputs, so an input alone says how it ran.
inline bool WantsOldOutputs(const uint8_t* data, size_t size) { return size >= 26 && (data[11] & 1); }

inline bool Prepare(const std::string& dir, const uint8_t* data, size_t size, bool old) {
  unlink((dir + "/in.raw").c_str());
  unlink((dir + "/in.gas").c_str());
  if (!WriteAll(dir + "/in.psd", data, size)) return false;
  return !old || (WriteAll(dir + "/in.raw", OldTexture, sizeof OldTexture - 1) &&
                  WriteAll(dir + "/in.gas", OldDescriptor, sizeof OldDescriptor - 1));
}

// Returns what is wrong, or an empty string.
inline std::string Check(const std::string& dir, const uint8_t* data, size_t size, bool old,
                         int32_t result) {
  switch (result) {
    case 0: case -1: case -2: case -3:
    case 8:     // ERROR_NOT_ENOUGH_MEMORY
    case 13:    // ERROR_INVALID_DATA
    case 1006:  // an empty file cannot be mapped
      break;
    default:
      return "undocumented result " + std::to_string(result);
  }
  if (DIR* d = opendir(dir.c_str())) {
    std::string stray;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != "in.psd" && n != "in.raw" && n != "in.gas") stray += " " + n;
    }
    closedir(d);
    if (!stray.empty()) return "left behind:" + stray;
  }
  const std::string raw = dir + "/in.raw", gas = dir + "/in.gas";
  if (result == 0) {
    if (size < 26) return "success on a file shorter than its header";
    const uint32_t height = Be32(data + 14), width = Be32(data + 18);
    uint64_t pixels = 0;
    uint16_t levels = 0;
    for (uint64_t w = width, h = height; w >= 1 && h >= 1; w /= 2, h /= 2) {
      pixels += w * h;
      ++levels;
    }
    std::vector<char> bytes;
    if (!ReadAll(raw, bytes)) return "success without a texture";
    if (bytes.size() != 16 + 4 * pixels)
      return "texture of " + std::to_string(bytes.size()) + " bytes, expected " +
             std::to_string(16 + 4 * pixels);
    const uint8_t header[16] = {'i', 'p', 'a', 'R', '8', '8', '8', '8', 0, 0,
                                static_cast<uint8_t>(levels), static_cast<uint8_t>(levels >> 8),
                                static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
    if (std::memcmp(bytes.data(), header, 16) != 0) return "wrong texture header";
    if (!Holds(gas, old ? OldDescriptor : NewDescriptor))
      return old ? "old descriptor touched" : "descriptor missing or wrong";
  } else if (old) {
    if (!Holds(raw, OldTexture)) return "old texture changed by a failed conversion";
    if (!Holds(gas, OldDescriptor)) return "old descriptor touched";
  } else {
    if (Exists(raw)) return "failed conversion left a texture";
    if (result != 8 && Exists(gas)) return "refused file got a descriptor";
  }
  return {};
}

}  // namespace pelmor_check

#endif
