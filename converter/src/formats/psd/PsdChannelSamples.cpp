/*
 * Checks a channel's size and depth, reads its compression word and has Locate point an ImageData
 * at the bytes that follow. Locate refuses data too short for the rows before any memory is taken
 * for them. Raw and PackBits channels become an EncodedPlane that points into the caller's bytes,
 * so those bytes must outlive the samples. ZIP channels are inflated whole, then Decode turns
 * their big-endian rows into native samples in parallel.
 */
#include "formats/psd/PsdChannelSamples.h"

#include <atomic>
#include <memory>
#include <cstring>
#include <new>
#include <vector>

#include "formats/ByteReader.h"
#include "formats/psd/PsdImageData.h"
#include "raw/RawFormat.h"
#include "threads/Parallel.h"

namespace pelmor {
namespace {

constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;

// The most bytes a compressed byte can stand for: a PackBits run of 128 from 2 bytes;
// deflate's about 1032 from 1.
constexpr uint64_t kPackBitsGain = 64;
constexpr uint64_t kDeflateGain = 1032;

template <class T>
void StoreRow(const uint8_t* row, size_t width, T* dst) {
  // The type of T picks the sample size at compile time. For 16 bits, the bytes 0x12 0x34 give
  // 0x1234 whatever the byte order of the machine.
  for (size_t x = 0; x < width; ++x) {
    if constexpr (sizeof(T) == 1) {
      dst[x] = row[x];
    } else if constexpr (sizeof(T) == 2) {
      dst[x] = static_cast<T>(row[2 * x] << 8 | row[2 * x + 1]);
    } else {
      // The bytes are widened to unsigned first, as a byte of 0x80 or more shifted by 24 would not
      // fit an int. The finished bits are then copied, not converted: 3F 80 00 00 becomes 1.0f.
      const uint32_t bits = uint32_t{row[4 * x]} << 24 | uint32_t{row[4 * x + 1]} << 16 |
                            uint32_t{row[4 * x + 2]} << 8 | row[4 * x + 3];
      std::memcpy(&dst[x], &bits, 4);
    }
  }
}

template <class T>
ConvertResult Decode(ImageData& image, psd::Samples& out) {
  std::vector<uint8_t> inflated;
  if (image.compression == Compression::Zip || image.compression == Compression::ZipPredicted) {
    inflated.resize(image.rowBytes * image.height);
    if (const ConvertResult r = DecodeImageData(image, inflated.data()); r != PELMOR_OK) return r;
  }
  const ChannelRows rows(image);
  psd::SampleVector<T> samples(size_t{image.width} * image.height);
  // On every core: twenty full-sized layers are gigabytes of samples, whose pages cost
  // more to touch first than the rows to decode.
  ParallelFor(image.height, size_t{image.width} * 4, [&](size_t first, size_t last) {
    // Each range of rows has its own scratch row, so ranges running at once share no buffer and
    // write separate parts of samples.
    std::vector<uint8_t> scratch(image.rowBytes);
    for (size_t y = first; y < last; ++y)
      StoreRow(rows.Row(0, y, scratch.data()), image.width, samples.data() + y * image.width);
  });
  out = std::move(samples);
  return PELMOR_OK;
}

// Raw and PackBits rows are left in the file, read as the compositor reaches them.
psd::EncodedPlane Encoded(const ImageData& image) {
  static std::atomic<uint64_t> planes{0};
  psd::EncodedPlane e;
  e.width = image.width;
  e.height = image.height;
  e.depth = static_cast<uint8_t>(image.depth);
  // Counting up before use makes the first id 1, and the atomic keeps ids distinct across threads.
  e.id = ++planes;
  if (image.compression == Compression::Raw) {
    e.raw = image.data;
    return e;
  }
  // One entry more than there are rows, so that row r ends where entry r + 1 begins: counts of 5,
  // 3 and 7 give offsets 0, 5, 8 and 15.
  auto rows = std::make_shared<std::vector<const uint8_t*>>(size_t{image.height} + 1);
  const uint8_t* p = image.data;
  for (size_t r = 0; r < image.height; ++r) {
    (*rows)[r] = p;
    p += image.RowCount(r);
  }
  rows->back() = p;
  e.rows = std::move(rows);
  return e;
}

ConvertResult Locate(ByteReader& in, uint16_t compression, bool large, ImageData& image) {
  const uint64_t bytes = uint64_t{image.rowBytes} * image.height;
  switch (compression) {
    case 0:
      image.compression = Compression::Raw;
      image.data = in.Take(bytes);
      image.dataSize = static_cast<size_t>(bytes);
      break;
    case 1: {
      image.compression = Compression::PackBits;
      image.countBytes = large ? 4 : 2;
      image.counts = in.Take(uint64_t{image.height} * image.countBytes);
      if (!image.counts) return kInvalid;
      uint64_t total = 0;
      for (size_t r = 0; r < image.height; ++r) total += image.RowCount(r);
      // Allows 128 row bytes for each packed byte, twice the real gain: 100 packed bytes can pass
      // for at most 12800. The 64-bit total cannot overflow here, even with four-byte counts.
      if (total * kPackBitsGain * 2 < bytes) return kInvalid;
      image.data = in.Take(total);
      image.dataSize = static_cast<size_t>(total);
      break;
    }
    case 2:
    case 3:
      image.compression = compression == 2 ? Compression::Zip : Compression::ZipPredicted;
      image.dataSize = in.Remaining();
      // No length is stored, so the stream is taken to be all that remains. The 64 spare bytes
      // keep small channels from being refused: 4096 x 4096 at 8 bits needs at least 16192 bytes
      // (16777216 / 1032 - 64).
      if (image.dataSize == 0 || bytes / kDeflateGain > image.dataSize + 64) return kInvalid;
      image.data = in.Take(image.dataSize);
      break;
    default:
      return kInvalid;
  }
  return image.data ? PELMOR_OK : kInvalid;
}

}  // namespace

ConvertResult ReadChannelSamples(ByteSpan data, uint32_t width, uint32_t height, unsigned depth, bool large,
                                 psd::Samples& out) {
  if (width > kMaxSide || height > kMaxSide) return kInvalid;
  if (depth != 8 && depth != 16 && depth != 32) return kInvalid;
  if (width == 0 || height == 0) {
    // An empty channel still gets the vector type of its depth, and its data is not looked at, not
    // even the compression word.
    if (depth == 8) out = psd::SampleVector<uint8_t>{};
    if (depth == 16) out = psd::SampleVector<uint16_t>{};
    if (depth == 32) out = psd::SampleVector<float>{};
    return PELMOR_OK;
  }
  ByteReader in(data.data, data.size);
  uint16_t compression = 0;
  if (!in.U16(compression)) return kInvalid;
  ImageData image;
  image.width = width;
  image.height = height;
  image.channels = 1;
  image.depth = static_cast<uint16_t>(depth);
  image.rowBytes = size_t{width} * depth / 8;
  if (const ConvertResult r = Locate(in, compression, large, image); r != PELMOR_OK) return r;
  try {
    if (image.compression == Compression::Raw || image.compression == Compression::PackBits) {
      out = Encoded(image);
      return PELMOR_OK;
    }
    if (depth == 8) return Decode<uint8_t>(image, out);
    if (depth == 16) return Decode<uint16_t>(image, out);
    return Decode<float>(image, out);
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace pelmor
