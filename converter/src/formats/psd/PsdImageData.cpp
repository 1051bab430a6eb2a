#include "formats/psd/PsdImageData.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#define ZLIB_CONST
#include <zlib.h>

#include "formats/ByteReader.h"
#include "raw/RawFormat.h"
#include "threads/Parallel.h"

namespace pelmor {
namespace {

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;

// A version 2 document (PSB) widens the layer section length and the row counts.
bool IsLargeDocument(const PsdHeader& h) { return h.version == 2; }

uint32_t RowCount(const ImageData& image, size_t row) {
  const uint8_t* p = image.counts + row * image.countBytes;
  if (image.countBytes == 2) return static_cast<uint32_t>(p[0] << 8 | p[1]);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

ConvertResult DecodeZip(const ImageData& image, const PsdHeader& h, uint8_t* planes) {
  const size_t width = h.width;
  const size_t planeRows = size_t{h.channels} * h.height;
  if (const ConvertResult r = InflateExactly(image.data, image.dataSize, planes, planeRows * width); r != PELMOR_OK)
    return r;
  if (image.compression == Compression::ZipPredicted) {
    // Each byte was stored as its difference from its left neighbour.
    for (size_t r = 0; r < planeRows; ++r) {
      uint8_t* row = planes + r * width;
      for (size_t x = 1; x < width; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
    }
  }
  return PELMOR_OK;
}

// The alpha of a row of a document without an alpha channel; no accepted side is longer.
constexpr std::array<uint8_t, kMaxSide> kOpaqueRow = [] {
  std::array<uint8_t, kMaxSide> row{};
  for (uint8_t& v : row) v = 255;
  return row;
}();

}  // namespace

void BuildLevelZeroRow(uint8_t* dst, const uint8_t* const planeRows[4], uint32_t channels, size_t width) {
  // Byte by byte into its place, alpha from a row of 255 when the document has none: the
  // compiler turns this one loop into wide interleaving unpacks, faster than putting each
  // pixel together as a word.
  const uint8_t* r = planeRows[0];
  const uint8_t* g = planeRows[1];
  const uint8_t* b = planeRows[2];
  const uint8_t* a = channels >= 4 ? planeRows[3] : kOpaqueRow.data();
  for (size_t x = 0; x < width; ++x) {
    dst[4 * x + ChannelByteOffset[0]] = r[x];
    dst[4 * x + ChannelByteOffset[1]] = g[x];
    dst[4 * x + ChannelByteOffset[2]] = b[x];
    dst[4 * x + ChannelByteOffset[3]] = a[x];
  }
}

ConvertResult InflateExactly(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  uint8_t overflow = 0;
  bool full = false;
  ConvertResult result = kInvalid;
  for (;;) {
    if (zs.avail_in == 0 && srcSize > 0) {
      zs.next_in = src;
      zs.avail_in = srcSize > UINT_MAX ? UINT_MAX : static_cast<uInt>(srcSize);
      src += zs.avail_in;
      srcSize -= zs.avail_in;
    }
    if (zs.avail_out == 0) {
      if (dstSize > 0) {
        zs.next_out = dst;
        zs.avail_out = dstSize > UINT_MAX ? UINT_MAX : static_cast<uInt>(dstSize);
        dst += zs.avail_out;
        dstSize -= zs.avail_out;
      } else if (!full) {
        full = true;  // one byte of room beyond the image, to see the stream end there
        zs.next_out = &overflow;
        zs.avail_out = 1;
      } else {
        break;  // more data than the image holds
      }
    }
    const int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_OK) continue;
    if (rc == Z_MEM_ERROR) result = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
    if (rc == Z_STREAM_END && dstSize == 0 && (full ? zs.avail_out == 1 : zs.avail_out == 0)) result = PELMOR_OK;
    break;
  }
  inflateEnd(&zs);
  return result;
}

ConvertResult LocateImageData(const uint8_t* file, size_t fileSize, const PsdHeader& h, ImageData& image,
                              const platform::MappedInput* input) {
  image.input = input;
  ByteReader in(file, fileSize);
  // The next bytes the walk reads; a span the file does not hold is refused by the reader.
  const auto need = [&](uint64_t bytes) {
    image.Need(file + in.Position(), static_cast<size_t>(std::min<uint64_t>(bytes, in.Remaining())));
  };
  uint32_t length = 0;
  need(kPsdHeaderSize + 4);
  if (!in.Skip(kPsdHeaderSize)) return kInvalid;
  if (!in.U32(length) || !in.Skip(length)) return kInvalid;  // colour mode data
  need(4);
  if (!in.U32(length) || !in.Skip(length)) return kInvalid;  // image resources
  if (IsLargeDocument(h)) {
    need(8);
    uint64_t layers = 0;
    if (!in.U64(layers)) return kInvalid;
    need(layers + 2);
    if (!in.Skip(layers)) return kInvalid;
  } else {
    need(4);
    if (!in.U32(length)) return kInvalid;
    need(uint64_t{length} + 2);
    if (!in.Skip(length)) return kInvalid;
  }
  uint16_t compression = 0;
  if (!in.U16(compression)) return kInvalid;

  const uint64_t rows = uint64_t{h.channels} * h.height;
  switch (compression & 0xFF) {  // only the low byte has ever been looked at
    case 0:
      image.compression = Compression::Raw;
      image.dataSize = static_cast<size_t>(rows * h.width);
      image.data = in.Take(rows * h.width);
      break;
    case 1: {
      image.compression = Compression::PackBits;
      image.countBytes = IsLargeDocument(h) ? 4 : 2;
      need(rows * image.countBytes);
      image.counts = in.Take(rows * image.countBytes);
      if (!image.counts) return kInvalid;
      uint64_t total = 0;
      for (size_t r = 0; r < rows; ++r) total += RowCount(image, r);
      image.dataSize = static_cast<size_t>(total);
      image.data = in.Take(total);
      break;
    }
    case 2:
    case 3:
      image.compression = (compression & 0xFF) == 2 ? Compression::Zip : Compression::ZipPredicted;
      image.dataSize = in.Remaining();
      image.data = image.dataSize > 0 ? in.Take(image.dataSize) : nullptr;
      break;
    default:
      return kInvalid;
  }
  return image.data ? PELMOR_OK : kInvalid;
}

uint64_t DecodeScratchSize(const ImageData& image, const PsdHeader& h) {
  switch (image.compression) {
    case Compression::PackBits:
      return uint64_t{h.channels} * h.width;  // one decoded row per channel
    case Compression::Zip:
    case Compression::ZipPredicted:
      return uint64_t{h.channels} * h.width * h.height;  // the inflated planes
    case Compression::Raw:
      break;
  }
  return 0;
}

ConvertResult DecodeImageData(ImageData& image, const PsdHeader& h, uint8_t* scratch) {
  if (image.compression != Compression::Zip && image.compression != Compression::ZipPredicted) return PELMOR_OK;
  image.Need(image.data, image.dataSize);
  if (const ConvertResult r = DecodeZip(image, h, scratch); r != PELMOR_OK) return r;
  image.compression = Compression::Raw;
  image.input = nullptr;  // the planes are ours now
  image.data = scratch;
  image.dataSize = size_t{h.channels} * h.width * h.height;
  return PELMOR_OK;
}

ImageDataRows::ImageDataRows(const ImageData& image, const PsdHeader& h, uint8_t* scratch)
    : image_(image), width_(h.width), height_(h.height), channels_(h.channels), scratch_(scratch) {
  if (image.compression != Compression::PackBits) return;
  // The rows are read bottom-up: each channel's cursor starts where the next channel's
  // rows begin and steps back by each row's count.
  const uint8_t* p = image.data;
  size_t row = 0;
  for (uint32_t c = 0; c < channels_; ++c) {
    for (size_t r = 0; r < height_; ++r) p += RowCount(image, row++);
    cursor_[c] = p;
  }
}

void ImageDataRows::Next(uint8_t* dst, size_t rows) {
  // The image rows of these texture rows are taken top-down, so the file is read forwards
  // within each strip; the texture gets them bottom-up.
  const size_t bottom = height_ - 1 - done_;
  const size_t top = bottom + 1 - rows;
  const uint8_t* source[4] = {};
  if (image_.compression == Compression::PackBits) {
    for (uint32_t c = 0; c < channels_; ++c) {
      const uint8_t* end = cursor_[c];
      for (size_t y = top; y <= bottom; ++y) cursor_[c] -= RowCount(image_, c * height_ + y);
      source[c] = cursor_[c];
      image_.Need(source[c], static_cast<size_t>(end - source[c]));
    }
  } else {
    for (uint32_t c = 0; c < channels_; ++c) image_.Need(image_.data + (c * height_ + top) * width_, rows * width_);
  }
  const uint8_t* planeRows[4] = {};
  for (size_t y = top; y <= bottom; ++y) {
    if (image_.compression == Compression::PackBits) {
      for (uint32_t c = 0; c < channels_; ++c) {
        const size_t count = RowCount(image_, c * height_ + y);
        DecodePackBitsRow(scratch_ + c * width_, source[c], count, width_);
        source[c] += count;
        planeRows[c] = scratch_ + c * width_;
      }
    } else {
      // Raw planes are read in place: the file's own, or the inflated ones.
      for (uint32_t c = 0; c < channels_; ++c) planeRows[c] = image_.data + (c * height_ + y) * width_;
    }
    BuildLevelZeroRow(dst + (bottom - y) * width_ * 4, planeRows, channels_, width_);
  }
  done_ += rows;
}

bool ImageDataRows::OffersAnyRows() {
  // Raw planes (and inflated ZIP ones) are only interleaved, which one thread does faster
  // than the system copies the rows into the file: more threads would cost, not gain.
  if (image_.compression != Compression::PackBits) return false;
  if (rowStart_.empty()) {
    try {
      rowStart_.resize(size_t{channels_} * height_);
    } catch (const std::bad_alloc&) {
      return false;  // then the rows come one strip after another
    }
    const uint8_t* p = image_.data;
    for (size_t r = 0; r < rowStart_.size(); ++r) {
      rowStart_[r] = p;
      p += RowCount(image_, r);
    }
  }
  return true;
}

size_t ImageDataRows::AnyRowsScratchBytes() const { return size_t{channels_} * width_; }

void ImageDataRows::MakeRows(uint8_t* dst, size_t first, size_t rows, uint8_t* scratch) const {
  const size_t top = height_ - first - rows;  // the image rows of these texture rows
  for (uint32_t c = 0; c < channels_; ++c) {
    const size_t last = c * height_ + top + rows - 1;
    image_.Need(rowStart_[c * height_ + top],
                static_cast<size_t>(rowStart_[last] + RowCount(image_, last) - rowStart_[c * height_ + top]));
  }
  const uint8_t* planeRows[4] = {};
  // Top-down within the rows, so that the file is read forwards.
  for (size_t t = first + rows; t-- > first;) {
    const size_t y = height_ - 1 - t;
    for (uint32_t c = 0; c < channels_; ++c) {
      const size_t row = c * height_ + y;
      DecodePackBitsRow(scratch + c * width_, rowStart_[row], RowCount(image_, row), width_);
      planeRows[c] = scratch + c * width_;
    }
    BuildLevelZeroRow(dst + (t - first) * width_ * 4, planeRows, channels_, width_);
  }
}

void DecodeLevelZero(const ImageData& image, const PsdHeader& h, uint8_t* dst, RowStage finishRow) {
  const size_t width = h.width, height = h.height;
  const uint32_t channels = h.channels;
  const bool packBits = image.compression == Compression::PackBits;
  // Where each PackBits row begins, so that any band can start anywhere.
  std::vector<size_t> start;
  if (packBits) {
    start.resize(size_t{channels} * height);
    size_t at = 0;
    for (size_t r = 0; r < start.size(); ++r) {
      start[r] = at;
      at += RowCount(image, r);
    }
  }
  ParallelFor(height, width * channels * 2, [&](size_t first, size_t last) {
    for (uint32_t c = 0; c < channels; ++c) {
      const size_t from = c * height + first, to = c * height + last - 1;
      if (packBits)
        image.Need(image.data + start[from], start[to] + RowCount(image, to) - start[from]);
      else
        image.Need(image.data + from * width, (last - first) * width);
    }
    std::vector<uint8_t> decoded(packBits ? size_t{channels} * width : 0);
    const uint8_t* planeRows[4] = {};
    for (size_t y = first; y < last; ++y) {
      for (uint32_t c = 0; c < channels; ++c) {
        const size_t row = c * height + y;
        if (packBits) {
          DecodePackBitsRow(decoded.data() + c * width, image.data + start[row], RowCount(image, row), width);
          planeRows[c] = decoded.data() + c * width;
        } else {
          planeRows[c] = image.data + row * width;
        }
      }
      uint8_t* row = dst + (height - 1 - y) * width * 4;
      BuildLevelZeroRow(row, planeRows, channels, width);
      if (finishRow) finishRow(row, width);
    }
  });
}

void DecodePackBitsRow(uint8_t* dst, const uint8_t* src, size_t srcLength, size_t width) {
  size_t in = srcLength;
  size_t room = width;
  // While the longest run (128 bytes) can still be read and written whole, each run is
  // copied or filled as one block of fixed size, 32 bytes for a short run and 128 for a
  // long one: a few wide moves, no call and no loop. The bytes past a run are written
  // again by the runs that follow, or cleared at the end.
  constexpr size_t kLong = 128;
  constexpr size_t kShort = 32;
  while (in > kLong && room >= kLong) {
    const int n = static_cast<int8_t>(*src++);
    --in;
    if (n >= 0) {  // literal run
      const size_t count = static_cast<size_t>(n) + 1;
      if (count <= kShort) std::memcpy(dst, src, kShort);
      else std::memcpy(dst, src, kLong);
      dst += count;
      src += count;
      in -= count;
      room -= count;
    } else if (n != -128) {  // repeat run
      const size_t count = static_cast<size_t>(1 - n);
      if (count <= kShort) std::memset(dst, *src, kShort);
      else std::memset(dst, *src, kLong);
      ++src;
      --in;
      dst += count;
      room -= count;
    }
  }
  // The row's last runs, to the byte.
  while (in > 0 && room > 0) {
    const int n = static_cast<int8_t>(*src++);
    --in;
    if (n >= 0) {  // literal run
      size_t count = static_cast<size_t>(n) + 1;
      if (count > room) count = room;
      if (count > in) count = in;
      std::memcpy(dst, src, count);
      dst += count;
      src += count;
      in -= count;
      room -= count;
    } else if (n != -128) {  // repeat run
      size_t count = static_cast<size_t>(1 - n);
      if (count > room) count = room;
      if (in == 0) break;
      std::memset(dst, *src++, count);
      --in;
      dst += count;
      room -= count;
    }
  }
  std::memset(dst, 0, room);
}

}  // namespace pelmor
