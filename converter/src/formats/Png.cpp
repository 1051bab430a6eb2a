#include "formats/Png.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "formats/ByteReader.h"
#include "formats/NewImage.h"
#include "raw/RawFormat.h"

namespace pelmor {
namespace {

// libpng reports errors by longjmp. Only the functions marked "setjmp frame" call
// setjmp, and they hold nothing with a destructor, so a jump never skips one.

struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool outOfMemory;  // a libpng allocation failed: its error means 8, not 13
};

Source& SourceOf(png_structp png) { return *static_cast<Source*>(png_get_io_ptr(png)); }

void Read(png_structp png, png_bytep dst, size_t n) {
  Source& s = SourceOf(png);
  if (n > s.size - s.pos) png_error(png, "truncated");
  std::memcpy(dst, s.data + s.pos, n);
  s.pos += n;
}

[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Ignore(png_structp, png_const_charp) {}

png_voidp Allocate(png_structp png, png_alloc_size_t n) {
  png_voidp p = std::malloc(n);
  if (!p) static_cast<Source*>(png_get_mem_ptr(png))->outOfMemory = true;
  return p;
}
void Free(png_structp, png_voidp p) { std::free(p); }

class ReadStruct {
 public:
  explicit ReadStruct(Source& source)
      : png_(png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore, &source, Allocate, Free)) {
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~ReadStruct() { png_destroy_read_struct(&png_, &info_, nullptr); }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

struct Layout {
  uint32_t width, height;
  bool sixteen;  // rows come as big-endian 16-bit B, G, R, A
  int passes;
  uint64_t fileRowBytes;  // one row as stored, before filtering
};

// Setjmp frame: the header, and the transforms that make every kind B, G, R, A.
bool ReadHeader(png_structp png, png_infop info, Layout& layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxSide, kMaxSide);
  // Only the chunks that make the picture are read; gamma and colour chunks are
  // skipped, since textures are used as stored.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);

  const png_byte colour = png_get_color_type(png, info);
  const png_byte depth = png_get_bit_depth(png, info);
  layout.width = png_get_image_width(png, info);
  layout.height = png_get_image_height(png, info);
  layout.fileRowBytes = (uint64_t{layout.width} * png_get_channels(png, info) * depth + 7) / 8;
  layout.sixteen = depth == 16;

  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_gray_to_rgb(png);
  if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  layout.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_channels(png, info) == 4 &&
         png_get_rowbytes(png, info) == size_t{layout.width} * (layout.sixteen ? 8 : 4);
}

// Setjmp frame: every row of the image, then the chunks up to IEND.
bool ReadImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

uint8_t To8(const uint8_t* bigEndian) {
  const uint32_t v = uint32_t{bigEndian[0]} << 8 | bigEndian[1];
  return static_cast<uint8_t>((v * 255 + 32767) / 65535);
}

void Round16(const uint8_t* src, uint8_t* dst, uint32_t width) {
  for (size_t i = 0; i < size_t{width} * 4; ++i) dst[i] = To8(src + 2 * i);
}

// Setjmp frame: a 16-bit image read a row at a time, each rounded into its texture row.
bool ReadRows16(png_structp png, png_bytep row, Image* image) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (uint32_t y = 0; y < image->height; ++y) {
    png_read_row(png, row, nullptr);
    Round16(row, image->Row(image->height - 1 - y), image->width);
  }
  png_read_end(png, nullptr);
  return true;
}

ConvertResult Decode(const uint8_t* file, size_t size, Image& out) {
  Source source{file, size, 0, false};
  ReadStruct read(source);
  if (!read.png() || !read.info()) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  png_set_read_fn(read.png(), &source, Read);
  const auto failed = [&] {
    return source.outOfMemory ? PELMOR_ERROR_NOT_ENOUGH_MEMORY : PELMOR_ERROR_INVALID_DATA;
  };

  Layout layout{};
  if (!ReadHeader(read.png(), read.info(), layout)) return failed();
  // Deflate makes at most 1032 bytes of each byte; a header that claims more image
  // than the file can hold is refused before its memory is sought.
  if (layout.height * (layout.fileRowBytes + 1) > uint64_t{size} * 1032) return PELMOR_ERROR_INVALID_DATA;

  Image image;
  if (const ConvertResult r = NewImage(layout.width, layout.height, image); r != PELMOR_OK) return r;
  bool done = false;
  if (layout.sixteen && layout.passes == 1) {
    std::vector<uint8_t> row(size_t{layout.width} * 8);
    done = ReadRows16(read.png(), row.data(), &image);
  } else {
    // Interlaced 16-bit images are held whole at 16 bits, then rounded.
    std::vector<uint8_t> wide;
    if (layout.sixteen) wide.resize(image.texels.size() * 2);
    std::vector<png_bytep> rows(layout.height);
    for (uint32_t y = 0; y < layout.height; ++y)
      rows[y] = layout.sixteen ? wide.data() + size_t{y} * layout.width * 8 : image.Row(layout.height - 1 - y);
    done = ReadImage(read.png(), rows.data());
    if (done && layout.sixteen)
      for (uint32_t y = 0; y < layout.height; ++y) Round16(rows[y], image.Row(layout.height - 1 - y), layout.width);
  }
  if (!done) return failed();
  out = std::move(image);
  return PELMOR_OK;
}

}  // namespace

bool PngSides(const uint8_t* head, size_t n, uint32_t& width, uint32_t& height) {
  ByteReader in(head, n);
  return n >= 24 && in.Skip(16) && in.U32(width) && in.U32(height);  // the IHDR chunk's first fields
}

DataEnd PngDataEnd(const uint8_t* file, size_t size) {
  uint64_t at = 8;  // after the signature
  while (at + 8 <= size) {
    const uint8_t* chunk = file + at;
    const uint64_t length = uint64_t{chunk[0]} << 24 | uint64_t{chunk[1]} << 16 | uint64_t{chunk[2]} << 8 | chunk[3];
    const bool image = std::memcmp(chunk + 4, "IDAT", 4) == 0;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) return {};
    // Each chunk: length, type, data, CRC.
    const uint64_t end = at + 12 + length;
    if (end > size) return {image ? "image data" : std::string(chunk + 4, chunk + 8) + " chunk", end};
    at = end;
  }
  return {"image data", 0};  // no end chunk: the image data may go on
}

ConvertResult DecodePng(const uint8_t* file, size_t size, Image& out) {
  try {
    return Decode(file, size, out);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace pelmor
