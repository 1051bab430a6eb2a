#include "formats/Jpeg.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>  // jpeglib.h needs FILE and size_t first
#include <new>
#include <utility>

// jerror.h after jpeglib.h: the warnings it declares depend on the library's build.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "formats/NewImage.h"
#include "raw/RawFormat.h"

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's colour space extensions (JCS_EXT_BGRA) are needed"
#endif

namespace pelmor {
namespace {

// libjpeg reports errors by longjmp. Only the functions marked "setjmp frame" call
// setjmp, and they hold nothing with a destructor, so a jump never skips one.

struct ErrorManager {
  jpeg_error_mgr base;  // first, so that the decoder's pointer to it is one to the whole
  std::jmp_buf jump;
  ConvertResult result;
  // The first few warnings read past, in libjpeg's words (kept in place: they are made
  // inside the decoder, where nothing may throw).
  static constexpr int kKept = 3;
  char warnings[kKept][JMSG_LENGTH_MAX];
  int warningCodes[kKept];
  int warningCount;
};

ErrorManager& ErrorsOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void Exit(j_common_ptr cinfo) {
  ErrorManager& e = ErrorsOf(cinfo);
  e.result = e.base.msg_code == JERR_OUT_OF_MEMORY ? PELMOR_ERROR_NOT_ENOUGH_MEMORY : PELMOR_ERROR_INVALID_DATA;
  std::longjmp(e.jump, 1);
}

// Warnings that mean image data is missing or corrupt: the picture they would leave is
// not the file's. Every other warning (stray bytes before a marker, an unknown Adobe
// transform, a damaged JFIF or ICC segment) leaves the picture whole.
bool IsDamage(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:          // premature end of the file
    case JWRN_HIT_MARKER:        // a segment of entropy data ends short
    case JWRN_HUFF_BAD_CODE:     // corrupt entropy data
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:       // a restart marker missing
    case JWRN_BOGUS_PROGRESSION: // progressive scans that do not add up to the picture
    case JWRN_TOO_MUCH_DATA:
      return true;
    default:
      return false;
  }
}

// Level -1 is a warning: damage is a refusal, the rest are kept to be told.
void Message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ErrorManager& e = ErrorsOf(cinfo);
  const int code = e.base.msg_code;
  if (IsDamage(code)) {
    e.result = PELMOR_ERROR_INVALID_DATA;
    std::longjmp(e.jump, 1);
  }
  for (int i = 0; i < e.warningCount; ++i)
    if (e.warningCodes[i] == code) return;
  if (e.warningCount == ErrorManager::kKept) return;
  e.warningCodes[e.warningCount] = code;
  e.base.format_message(cinfo, e.warnings[e.warningCount++]);
}

struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
};

// Owns the decoder state; libjpeg's destroy is safe on a state it never made.
class DecoderGuard {
 public:
  DecoderGuard() : d_{} {
    d_.cinfo.err = jpeg_std_error(&d_.errors.base);
    d_.errors.base.error_exit = Exit;
    d_.errors.base.emit_message = Message;
    d_.errors.result = PELMOR_ERROR_INVALID_DATA;
  }
  ~DecoderGuard() { jpeg_destroy_decompress(&d_.cinfo); }
  DecoderGuard(const DecoderGuard&) = delete;
  DecoderGuard& operator=(const DecoderGuard&) = delete;
  Decoder* get() { return &d_; }

 private:
  Decoder d_;
};

// Setjmp frame: the headers up to the first scan, and B, G, R, A asked of the output.
bool ReadHeader(Decoder* d, const uint8_t* file, size_t size) {
  if (setjmp(d->errors.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  jpeg_mem_src(&d->cinfo, file, static_cast<unsigned long>(size));
  jpeg_read_header(&d->cinfo, TRUE);
  d->cinfo.out_color_space = JCS_EXT_BGRA;
  return true;
}

// Setjmp frame: every scanline, bottom row last, then the rest of the file up to EOI.
bool ReadImage(Decoder* d, Image* image) {
  if (setjmp(d->errors.jump)) return false;
  jpeg_start_decompress(&d->cinfo);
  if (d->cinfo.output_width != image->width || d->cinfo.output_height != image->height ||
      d->cinfo.output_components != 4) {
    d->errors.result = PELMOR_ERROR_INVALID_DATA;
    return false;
  }
  while (d->cinfo.output_scanline < image->height) {
    JSAMPROW row = image->Row(image->height - 1 - d->cinfo.output_scanline);
    if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

// The headers read and what they alone refuse.
ConvertResult CheckHeader(Decoder* d, const uint8_t* file, size_t size) {
  if (size > ULONG_MAX) return PELMOR_ERROR_INVALID_DATA;
  if (!ReadHeader(d, file, size)) return d->errors.result;
  switch (d->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      break;
    default:  // CMYK and YCCK would need colour management
      return PELMOR_UNSUPPORTED_FORMAT;
  }
  if (d->cinfo.image_width > kMaxSide || d->cinfo.image_height > kMaxSide) return PELMOR_ERROR_INVALID_DATA;
  return PELMOR_OK;
}

// The texel of in that lands at (x, y) of the upright picture, both counted from the top
// left, for EXIF orientations 2 to 8 (as every viewer turns them).
void Orient(const Image& in, uint16_t orientation, Image& out) {
  const uint32_t w = in.width, h = in.height;
  for (uint32_t y = 0; y < out.height; ++y) {
    uint8_t* dst = out.Row(out.height - 1 - y);
    for (uint32_t x = 0; x < out.width; ++x) {
      uint32_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
        default: break;
      }
      std::memcpy(dst + size_t{x} * 4, in.Row(h - 1 - sy) + size_t{sx} * 4, 4);
    }
  }
}

ConvertResult Decode(const uint8_t* file, size_t size, Image& out) {
  DecoderGuard guard;
  Decoder* d = guard.get();
  if (const ConvertResult r = CheckHeader(d, file, size); r != PELMOR_OK) return r;
  const uint32_t width = d->cinfo.image_width, height = d->cinfo.image_height;
  // Huffman coding spends at least a bit on each block of every component (its DC
  // difference), so a header that claims more blocks than the file has bits is refused
  // before its memory is sought. Arithmetic coding has no such floor.
  if (!d->cinfo.arith_code) {
    uint64_t fewest = UINT64_MAX;
    for (int c = 0; c < d->cinfo.num_components; ++c) {
      const jpeg_component_info& info = d->cinfo.comp_info[c];
      fewest = std::min(fewest, uint64_t{info.width_in_blocks} * info.height_in_blocks);
    }
    if (fewest > uint64_t{size} * 8) return PELMOR_ERROR_INVALID_DATA;
  }
  Image image;
  if (const ConvertResult r = NewImage(width, height, image); r != PELMOR_OK) return r;
  if (!ReadImage(d, &image)) return d->errors.result;
  const uint16_t orientation = JpegOrientation(file, size);
  if (orientation > 1) {
    Image turned;
    const bool across = orientation >= 5;
    if (const ConvertResult r = NewImage(across ? height : width, across ? width : height, turned); r != PELMOR_OK)
      return r;
    Orient(image, orientation, turned);
    image = std::move(turned);
  }
  for (int i = 0; i < d->errors.warningCount; ++i) image.warnings.emplace_back(d->errors.warnings[i]);
  out = std::move(image);
  return PELMOR_OK;
}

}  // namespace

uint16_t JpegOrientation(const uint8_t* file, size_t size) {
  const auto big16 = [&](size_t at) { return static_cast<uint32_t>(file[at] << 8 | file[at + 1]); };
  // The segments before the first scan; the first APP1 that holds EXIF decides.
  for (size_t i = 2; i + 4 <= size;) {
    if (file[i] != 0xFF) return 1;
    const uint8_t marker = file[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;
    const size_t length = big16(i + 2);
    if (length < 2 || i + 2 + length > size) return 1;
    if (marker == 0xE1 && length >= 8 + 14 && std::memcmp(file + i + 4, "Exif\0\0", 6) == 0) {
      const uint8_t* tiff = file + i + 10;
      const size_t n = length - 8;
      const bool little = tiff[0] == 'I' && tiff[1] == 'I';
      if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
      const auto u16 = [&](size_t at) {
        return static_cast<uint32_t>(little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]);
      };
      const auto u32 = [&](size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
      const size_t ifd = u32(4);
      if (ifd > n || n - ifd < 2) return 1;
      const size_t count = u16(ifd);
      for (size_t e = 0; e < count && ifd + 2 + (e + 1) * 12 <= n; ++e) {
        const size_t entry = ifd + 2 + e * 12;
        if (u16(entry) != 0x0112) continue;
        const uint32_t value = u16(entry + 2) == 3 ? u16(entry + 8) : 1;  // a SHORT, as written
        return value >= 1 && value <= 8 ? static_cast<uint16_t>(value) : 1;
      }
      return 1;
    }
    i += 2 + length;
  }
  return 1;
}

ConvertResult CheckJpegHeader(const uint8_t* file, size_t size) {
  try {
    DecoderGuard guard;
    return CheckHeader(guard.get(), file, size);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
}

bool JpegSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height) {
  const auto big16 = [&](size_t at) { return static_cast<uint32_t>(head[at] << 8 | head[at + 1]); };
  // The first start-of-frame segment holds them; the segments before it are skipped.
  for (size_t i = 2; i + 9 <= n;) {
    if (head[i] != 0xFF) return false;
    const uint8_t marker = head[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      height = big16(i + 5);
      width = big16(i + 7);
      // Turned upright as it is read.
      if (JpegOrientation(head, n) >= 5) std::swap(width, height);
      return true;
    }
    i += 2 + big16(i + 2);
  }
  return false;
}

DataEnd JpegDataEnd(const uint8_t* file, size_t size) {
  bool scanned = false;  // a scan's data has begun
  for (uint64_t at = 2; at < size;) {
    // Scan data (and any stray byte) up to the next marker, its fill bytes, the marker.
    while (at < size && file[at] != 0xFF) ++at;
    while (at < size && file[at] == 0xFF) ++at;
    if (at >= size) break;
    const uint8_t marker = file[at++];
    if (marker == 0xD9) return {};
    // A stuffed 0 in scan data, a restart marker, a start marker, TEM: no length follows.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    const uint64_t end = at + (at + 2 <= size ? (uint64_t{file[at]} << 8 | file[at + 1]) : 2);
    if (end > size) return {scanned ? "image data" : "header", end};
    scanned = scanned || marker == 0xDA;
    at = end;
  }
  return {scanned ? "image data" : "header", 0};
}

ConvertResult DecodeJpeg(const uint8_t* file, size_t size, Image& out) {
  try {
    return Decode(file, size, out);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace pelmor
