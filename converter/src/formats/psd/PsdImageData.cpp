/*
 * Finds the merged image's bytes, undoes ZIP compression and gives access to channel rows in any
 * order. LocateImageData fills an ImageData with pointers into the file, DecodeImageData then
 * turns a ZIP stream into raw rows in the caller's scratch and rewrites that same ImageData, and
 * ChannelRows comes last because it works from the final form. ImageDataEnd and PsdDataEnd stand
 * apart from this path: they work out whether a file was cut short and keep no pixels.
 */
#include "formats/psd/PsdImageData.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#define ZLIB_CONST
#include <zlib.h>

#include "formats/ByteReader.h"

namespace pelmor {
namespace {

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;

// Undoes ZIP prediction in place, row by row: 8 bits per byte, 16 bits per big-endian
// value, 32 bits per byte over each row's four planes of bytes, which are then put back
// into big-endian values.
ConvertResult Unpredict(uint8_t* rows, size_t count, uint32_t width, unsigned depth) {
  // Each byte holds the difference from its left neighbour, modulo 256: a stored 250, 10, 1
  // becomes 250, 4, 5. The first value of a row is stored as it is, so rows do not depend on each
  // other.
  if (depth == 8) {
    for (size_t r = 0; r < count; ++r) {
      uint8_t* row = rows + r * width;
      for (size_t x = 1; x < width; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
    }
  } else if (depth == 16) {
    for (size_t r = 0; r < count; ++r) {
      uint8_t* row = rows + r * width * 2;
      // The sum runs over whole values so that a carry reaches the high byte: after 0x00FF, a
      // difference of 0x0001 gives 0x0100.
      uint16_t last = static_cast<uint16_t>(row[0] << 8 | row[1]);
      for (size_t x = 1; x < width; ++x) {
        last = static_cast<uint16_t>(last + (row[2 * x] << 8 | row[2 * x + 1]));
        row[2 * x] = static_cast<uint8_t>(last >> 8);
        row[2 * x + 1] = static_cast<uint8_t>(last);
      }
    }
  } else if (depth == 32) {
    // The running sum covers all four planes as one row of bytes, so it carries on from the end of
    // one plane into the next.
    const size_t rowBytes = size_t{width} * 4;
    std::vector<uint8_t> shuffled;
    try {
      shuffled.resize(rowBytes);
    } catch (const std::bad_alloc&) {
      return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
    }
    for (size_t r = 0; r < count; ++r) {
      uint8_t* row = rows + r * rowBytes;
      for (size_t x = 1; x < rowBytes; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
      std::memcpy(shuffled.data(), row, rowBytes);
      // Plane b holds byte b of every value. With a width of 2, value 1 is gathered from bytes 1,
      // 3, 5 and 7; the copy is needed because writing value 0 already overwrites bytes 1 to 3.
      for (size_t x = 0; x < width; ++x)
        for (size_t b = 0; b < 4; ++b) row[4 * x + b] = shuffled[b * width + x];
    }
  } else {
    return kInvalid;  // no writer predicts bitmaps
  }
  return PELMOR_OK;
}

}  // namespace

uint32_t ImageData::RowCount(size_t row) const {
  // row must be below Rows(), which is as far as the table of counts reaches.
  const uint8_t* p = counts + row * countBytes;
  if (countBytes == 2) return static_cast<uint32_t>(p[0] << 8 | p[1]);
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

ConvertResult InflateExactly(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  uint8_t overflow = 0;
  bool full = false;
  // Starts as a failure, so that leaving the loop without a proven end reports invalid data.
  ConvertResult result = kInvalid;
  for (;;) {
    // zlib counts in uInt, so source and target are handed over in pieces of at most UINT_MAX
    // bytes; src, dst and their sizes describe what has not been handed over yet.
    if (zs.avail_in == 0 && srcSize > 0) {
      zs.next_in = src;
      zs.avail_in = srcSize > UINT_MAX ? UINT_MAX : static_cast<uInt>(srcSize);
      src += zs.avail_in;
      srcSize -= zs.avail_in;
    }
    // With dstSize 4, a stream that has filled four bytes without ending gets the spare byte and
    // another call. If it then ends with the spare untouched, it held exactly four; a fifth byte
    // uses the spare up and the result stays kInvalid.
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
    // A source that ends too early cannot loop here: once zlib makes no progress it returns
    // Z_BUF_ERROR, which leaves the loop as a failure.
    if (rc == Z_OK) continue;
    if (rc == Z_MEM_ERROR) result = PELMOR_ERROR_NOT_ENOUGH_MEMORY;
    if (rc == Z_STREAM_END && dstSize == 0 && (full ? zs.avail_out == 1 : zs.avail_out == 0)) result = PELMOR_OK;
    break;
  }
  inflateEnd(&zs);
  return result;
}

ConvertResult LocateImageData(const PsdSections& sections, const PsdHeader& h, ImageData& image) {
  if (!sections.Holds(PsdReach::ImageData)) return kInvalid;
  image.input = sections.input;
  image.width = h.width;
  image.height = h.height;
  image.channels = h.channels;
  image.depth = h.Depth();
  // One-bit rows are padded to whole bytes: a width of 10 takes 2 bytes at depth 1, and 20 at
  // depth 16.
  image.rowBytes = image.depth == 1 ? (size_t{h.width} + 7) / 8 : size_t{h.width} * image.depth / 8;
  const uint64_t rows = image.Rows();
  ByteReader in(sections.imageData.data, sections.imageData.size);
  switch (sections.compression & 0xFF) {  // only the low byte has ever been looked at
    case 0:
      image.compression = Compression::Raw;
      image.dataSize = static_cast<size_t>(rows * image.rowBytes);
      image.data = in.Take(rows * image.rowBytes);
      break;
    case 1: {
      image.compression = Compression::PackBits;
      image.countBytes = h.Large() ? 4 : 2;
      const uint64_t countsBytes = rows * image.countBytes;
      // The size test keeps the request inside the section; a table that does not fit is refused
      // just below.
      if (countsBytes <= in.Remaining()) image.Need(sections.imageData.data, static_cast<size_t>(countsBytes));
      image.counts = in.Take(countsBytes);
      if (!image.counts) return kInvalid;
      // The packed rows lie end to end, so their counts add up to the size of the data: counts of
      // 5, 3 and 8 need 16 bytes.
      uint64_t total = 0;
      for (size_t r = 0; r < rows; ++r) total += image.RowCount(r);
      image.dataSize = static_cast<size_t>(total);
      image.data = in.Take(total);
      break;
    }
    case 2:
    case 3:
      image.compression = (sections.compression & 0xFF) == 2 ? Compression::Zip : Compression::ZipPredicted;
      // The stream marks its own end, so it is given everything that remains in the section. An
      // empty remainder leaves data null and is refused.
      image.dataSize = in.Remaining();
      image.data = image.dataSize > 0 ? in.Take(image.dataSize) : nullptr;
      break;
    default:
      return kInvalid;
  }
  return image.data ? PELMOR_OK : kInvalid;
}

// Sizes are for one byte per sample: 3 channels of 256 x 128 need 768 bytes for PackBits and 98304
// for ZIP.
uint64_t DecodeScratchSize(Compression compression, const PsdHeader& h) {
  switch (compression) {
    case Compression::PackBits:
      return uint64_t{h.channels} * h.width;  // one decoded row per channel
    case Compression::Zip:
    case Compression::ZipPredicted:
      return uint64_t{h.channels} * h.width * h.height;  // the inflated rows
    case Compression::Raw:
      break;
  }
  return 0;
}

ConvertResult DecodeImageData(ImageData& image, uint8_t* scratch) {
  if (image.compression != Compression::Zip && image.compression != Compression::ZipPredicted) return PELMOR_OK;
  image.Need(image.data, image.dataSize);
  const size_t bytes = image.Rows() * image.rowBytes;
  if (const ConvertResult r = InflateExactly(image.data, image.dataSize, scratch, bytes); r != PELMOR_OK) return r;
  if (image.compression == Compression::ZipPredicted) {
    if (const ConvertResult r = Unpredict(scratch, image.Rows(), image.width, image.depth); r != PELMOR_OK) return r;
  }
  // Reached only on success, so a failed decode leaves image describing the stream. From here on
  // scratch must outlive image, and with input cleared, Need no longer asks the file for bytes
  // that lie in scratch.
  image.compression = Compression::Raw;
  image.input = nullptr;  // the rows are ours
  image.data = scratch;
  image.dataSize = bytes;
  return PELMOR_OK;
}

ChannelRows::ChannelRows(const ImageData& image) : image_(image) {
  // An empty start_ is how Row and Need recognise raw rows. The image is held by reference, so it
  // must outlive this object.
  if (image.compression != Compression::PackBits) return;
  // The extra entry closes the last row, making each length the difference of two neighbours:
  // counts of 5 and 3 give offsets 0, 5 and 8.
  start_.resize(image.Rows() + 1);
  const uint8_t* p = image.data;
  for (size_t r = 0; r < image.Rows(); ++r) {
    start_[r] = p;
    p += image.RowCount(r);
  }
  start_.back() = p;
}

void ChannelRows::Need(uint32_t c, size_t first, size_t last) const {
  // Rows are numbered through all channels: at a height of 100, rows 10 to 19 of channel 1 are 110
  // to 119. They are contiguous, so one request covers them.
  const size_t from = size_t{c} * image_.height + first, to = size_t{c} * image_.height + last;
  if (start_.empty())
    image_.Need(image_.data + from * image_.rowBytes, (to - from) * image_.rowBytes);
  else
    image_.Need(start_[from], static_cast<size_t>(start_[to] - start_[from]));
}

uint64_t ImageDataEnd(const uint8_t* file, const PsdSections& sections, const PsdHeader& header) {
  if (!sections.Holds(PsdReach::ImageData)) return 0;
  const uint64_t start = static_cast<uint64_t>(sections.imageData.data - file);
  const uint64_t rows = uint64_t{header.height} * header.channels;
  const uint64_t rowBytes = (uint64_t{header.width} * header.Depth() + 7) / 8;
  switch (sections.compression & 0xFF) {
    case 0:
      return start + rows * rowBytes;
    case 1: {
      const uint64_t countBytes = header.Large() ? 4 : 2;
      if (rows * countBytes > sections.imageData.size) return 0;
      uint64_t end = start + rows * countBytes;
      const uint8_t* counts = sections.imageData.data;
      for (uint64_t r = 0; r < rows; ++r) {
        const uint8_t* c = counts + r * countBytes;
        const uint64_t count = header.Large()
                                   ? (uint64_t{c[0]} << 24 | uint64_t{c[1]} << 16 | uint64_t{c[2]} << 8 | c[3])
                                   : (uint64_t{c[0]} << 8 | c[1]);
        // No packing of a row takes twice its bytes: counts beyond that are no counts.
        if (count > 2 * rowBytes + 2) return 0;
        end += count;
      }
      return end;
    }
    default:
      return 0;
  }
}

namespace {

// Whether ZIP data runs out before its stream ends: cut short, rather than damaged.
bool InflateRunsOut(const uint8_t* src, size_t size) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  // The output is thrown away and the buffer reused each round; only how the stream stops matters.
  uint8_t sink[16384];
  bool runsOut = false;
  for (;;) {
    if (zs.avail_in == 0) {
      // All input is used up and the stream has not reported its end. An empty source counts as
      // running out too.
      if (size == 0) {
        runsOut = true;
        break;
      }
      zs.next_in = src;
      zs.avail_in = size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size);
      src += zs.avail_in;
      size -= zs.avail_in;
    }
    zs.next_out = sink;
    zs.avail_out = sizeof sink;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK) {
      // A finished stream or a data error gives false, since neither is a cut.
      runsOut = rc == Z_BUF_ERROR && zs.avail_in == 0 && size == 0;
      break;
    }
  }
  inflateEnd(&zs);
  return runsOut;
}

}  // namespace

DataEnd PsdDataEnd(const uint8_t* file, size_t size) {
  if (size < kPsdHeaderSize) return {"header", kPsdHeaderSize};
  const PsdHeader header = ReadPsdHeader(file);
  const PsdSections sections = FindSections(file, size, header);
  if (!sections.Holds(PsdReach::ImageData)) {
    // The names are picked by the number in sections.reached, so their order must follow its
    // values.
    static constexpr const char* kCut[] = {"colour mode section", "image resource section", "layer section",
                                                "image data"};
    return {kCut[static_cast<size_t>(sections.reached)], sections.cutSectionEnd};
  }
  switch (sections.compression & 0xFF) {
    case 0:
    case 1: {
      // When the table of counts is itself cut off, ImageDataEnd returns 0 and the cut would go
      // unnoticed, so the table's own end is used: 3 channels of 100 rows need 600 bytes of 2-byte
      // counts.
      const uint64_t counts = uint64_t{header.height} * header.channels * (header.Large() ? 4 : 2);
      const uint64_t start = static_cast<uint64_t>(sections.imageData.data - file);
      const uint64_t end = (sections.compression & 0xFF) == 1 && counts > sections.imageData.size
                               ? start + counts
                               : ImageDataEnd(file, sections, header);
      if (end > size) return {"image data", end};
      return {};
    }
    case 2:
    case 3:
      if (InflateRunsOut(sections.imageData.data, sections.imageData.size)) return {"image data", 0};
      return {};
    default:
      return {};
  }
}

}  // namespace pelmor
