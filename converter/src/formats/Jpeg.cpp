#include "formats/Jpeg.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <new>

#include <jerror.h>
#include <jpeglib.h>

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
};

ErrorManager& ErrorsOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void Exit(j_common_ptr cinfo) {
  ErrorManager& e = ErrorsOf(cinfo);
  e.result = e.base.msg_code == JERR_OUT_OF_MEMORY ? PELMOR_ERROR_NOT_ENOUGH_MEMORY : PELMOR_ERROR_INVALID_DATA;
  std::longjmp(e.jump, 1);
}

// Level -1 is a warning, and every warning is of corrupt or missing data: the picture
// it would leave is not the file's.
void Message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ErrorManager& e = ErrorsOf(cinfo);
  e.result = PELMOR_ERROR_INVALID_DATA;
  std::longjmp(e.jump, 1);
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
  out = std::move(image);
  return PELMOR_OK;
}

}  // namespace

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
      return true;
    }
    i += 2 + big16(i + 2);
  }
  return false;
}

ConvertResult DecodeJpeg(const uint8_t* file, size_t size, Image& out) {
  try {
    return Decode(file, size, out);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace pelmor
