// What one conversion of an arbitrary input may leave behind. Shared by the fuzz target
// and the test that replays fuzz/corpus and fuzz/regressions in the normal builds.
//
// The input is <dir>/in.psd. With `old`, the folder held an old in.raw and in.gas before the
// call (OldTexture and OldDescriptor). Checked:
// - the result is one of the codes the library documents for content;
// - the folder holds no file other than in.psd, in.raw and in.gas (no temporary left);
// - a success has a texture of the size and header its image calls for, and a descriptor
//   (the old one untouched, or a new one with the fixed text);
// - a failure leaves the old texture and descriptor byte for byte, and creates no texture;
// - the result and every byte of the texture are those of Reference(), a plain second
//   reading of the format written apart from the converter, slow and simple.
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

#include <zlib.h>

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

// The conversion as the format and the library's rules have it, for inputs whose files
// can always be written: the result, and on success the whole texture.
struct Expected {
  int32_t result = 0;
  std::vector<uint8_t> texture;
};

inline bool Inflated(const uint8_t* src, size_t srcSize, std::vector<uint8_t>& out, size_t expected) {
  // One byte of room beyond the image shows a stream that holds more than the image.
  out.assign(expected + 1, 0);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(src);
  zs.avail_in = static_cast<uInt>(srcSize);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = Z_OK;
  while (rc == Z_OK) rc = inflate(&zs, Z_NO_FLUSH);
  const bool ok = rc == Z_STREAM_END && zs.total_out == expected;
  inflateEnd(&zs);
  out.resize(expected);
  return ok;
}

inline Expected Reference(const uint8_t* d, size_t size) {
  auto refuse = [](int32_t code) { return Expected{code, {}}; };
  if (size == 0) return refuse(1006);
  if (size >= 4 && std::memcmp(d, "8BPS", 4) != 0) return refuse(-1);
  if (size < 26) return refuse(13);
  const uint32_t version = uint32_t{d[4]} << 8 | d[5];
  const uint32_t channels = uint32_t{d[12]} << 8 | d[13];
  const uint32_t height = Be32(d + 14), width = Be32(d + 18);
  if (d[22] != 0 || d[23] != 8 || d[24] != 0 || d[25] != 3) return refuse(-2);
  if (channels != 3 && channels != 4) return refuse(-2);
  auto pow2 = [](uint32_t v) { return v != 0 && v < 0x80000000u && (v & (v - 1)) == 0; };
  if (!pow2(width) || !pow2(height)) return refuse(-3);
  if (width > 32768 || height > 32768) return refuse(13);

  uint64_t at = 26;
  auto skipSection = [&](unsigned lengthBytes) {
    if (size - at < lengthBytes) return false;
    uint64_t length = 0;
    for (unsigned i = 0; i < lengthBytes; ++i) length = length << 8 | d[at + i];
    at += lengthBytes;
    if (size - at < length) return false;
    at += length;
    return true;
  };
  if (!skipSection(4) || !skipSection(4) || !skipSection(version == 2 ? 8 : 4)) return refuse(13);
  if (size - at < 2) return refuse(13);
  const unsigned compression = d[at + 1];
  at += 2;

  const uint64_t rows = uint64_t{channels} * height;
  std::vector<uint8_t> planes(rows * width, 0);
  if (compression == 0) {
    if (size - at < planes.size()) return refuse(13);
    std::memcpy(planes.data(), d + at, planes.size());
  } else if (compression == 1) {
    const unsigned countBytes = version == 2 ? 4 : 2;
    if ((size - at) / countBytes < rows) return refuse(13);
    std::vector<uint64_t> counts(rows);
    uint64_t total = 0;
    for (uint64_t r = 0; r < rows; ++r) {
      uint64_t c = 0;
      for (unsigned i = 0; i < countBytes; ++i) c = c << 8 | d[at + r * countBytes + i];
      counts[r] = c;
      total += c;
    }
    at += rows * countBytes;
    if (size - at < total) return refuse(13);
    // PackBits, byte by byte; what a row's data does not reach stays 0.
    for (uint64_t r = 0; r < rows; ++r) {
      const uint8_t* src = d + at;
      uint64_t in = counts[r], room = width;
      uint8_t* dst = planes.data() + r * width;
      while (in > 0 && room > 0) {
        const int n = static_cast<int8_t>(*src++);
        --in;
        if (n >= 0) {
          for (uint64_t k = 0; k <= static_cast<uint64_t>(n) && room > 0 && in > 0; ++k, --room, --in) *dst++ = *src++;
          // The rest of an overlong literal lies past the row: the next row starts by its count.
          if (room == 0) break;
        } else if (n != -128) {
          if (in == 0) break;
          const uint8_t value = *src++;
          --in;
          for (int k = 0; k < 1 - n && room > 0; ++k, --room) *dst++ = value;
        }
      }
      at += counts[r];
    }
  } else if (compression == 2 || compression == 3) {
    if (size == at || !Inflated(d + at, size - at, planes, planes.size())) return refuse(13);
    if (compression == 3)
      for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t x = 1; x < width; ++x)
          planes[r * width + x] = static_cast<uint8_t>(planes[r * width + x] + planes[r * width + x - 1]);
  } else {
    return refuse(13);
  }

  // The texture: header, level 0 bottom row first in B, G, R, A, then each level the
  // truncated mean of 2 x 2 pixels of the one before.
  Expected e;
  uint16_t levels = 0;
  for (uint64_t w = width, h = height; w >= 1 && h >= 1; w /= 2, h /= 2) ++levels;
  const uint8_t header[16] = {'i', 'p', 'a', 'R', '8', '8', '8', '8', 0, 0,
                              static_cast<uint8_t>(levels), static_cast<uint8_t>(levels >> 8),
                              static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
  e.texture.assign(header, header + 16);
  const size_t plane = size_t{width} * height;
  std::vector<uint8_t> level(plane * 4);
  static const unsigned kByteOf[4] = {2, 1, 0, 3};
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x)
      for (unsigned c = 0; c < 4; ++c)
        level[((height - 1 - y) * width + x) * 4 + kByteOf[c]] = c < channels ? planes[c * plane + y * width + x] : 255;
  for (size_t w = width, h = height;;) {
    e.texture.insert(e.texture.end(), level.begin(), level.begin() + static_cast<std::ptrdiff_t>(w * h * 4));
    if (w < 2 || h < 2) break;
    std::vector<uint8_t> next(w / 2 * (h / 2) * 4);
    for (size_t y = 0; y < h / 2; ++y)
      for (size_t x = 0; x < w / 2; ++x)
        for (unsigned b = 0; b < 4; ++b)
          next[(y * (w / 2) + x) * 4 + b] = static_cast<uint8_t>(
              (level[((2 * y) * w + 2 * x) * 4 + b] + level[((2 * y) * w + 2 * x + 1) * 4 + b] +
               level[((2 * y + 1) * w + 2 * x) * 4 + b] + level[((2 * y + 1) * w + 2 * x + 1) * 4 + b]) / 4);
    level.swap(next);
    w /= 2;
    h /= 2;
  }
  return e;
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
  const Expected expected = Reference(data, size);
  if (result != expected.result)
    return "result " + std::to_string(result) + " where the reference reading gives " +
           std::to_string(expected.result);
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
    if (std::memcmp(bytes.data(), expected.texture.data(), bytes.size()) != 0) {
      size_t at = 0;
      while (static_cast<uint8_t>(bytes[at]) == expected.texture[at]) ++at;
      return "texture differs from the reference reading first at byte " + std::to_string(at);
    }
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
