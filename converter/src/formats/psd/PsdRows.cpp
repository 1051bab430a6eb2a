#include "formats/psd/PsdRows.h"

#include <array>
#include <vector>

#include "raw/RawFormat.h"
#include "threads/Parallel.h"

namespace pelmor {
namespace {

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

ImageDataRows::ImageDataRows(const ImageData& image, uint8_t* scratch)
    : rows_(image),
      width_(image.width),
      height_(image.height),
      channels_(image.channels > 4 ? 4u : image.channels),
      scratch_(scratch) {}

void ImageDataRows::Next(uint8_t* dst, size_t rows) {
  MakeRows(dst, done_, rows, scratch_, nullptr);
  done_ += rows;
}

bool ImageDataRows::OffersAnyRows() {
  // Raw rows (and inflated ZIP ones) are only interleaved, which one thread does faster
  // than the system copies the rows into the file: more threads would cost, not gain.
  return rows_.Data().compression == Compression::PackBits;
}

size_t ImageDataRows::AnyRowsScratchBytes() const { return size_t{channels_} * width_; }

void ImageDataRows::MakeRows(uint8_t* dst, size_t first, size_t rows, uint8_t* scratch) const {
  MakeRows(dst, first, rows, scratch, nullptr);
}

void ImageDataRows::MakeRows(uint8_t* dst, size_t first, size_t rows, uint8_t* scratch, RowStage finishRow) const {
  const size_t top = height_ - first - rows;  // the image rows of these texture rows
  for (uint32_t c = 0; c < channels_; ++c) rows_.Need(c, top, top + rows);
  const uint8_t* planeRows[4] = {};
  // Top-down within the rows, so that the file is read forwards.
  for (size_t t = first + rows; t-- > first;) {
    const size_t y = height_ - 1 - t;
    // Raw rows are read in place and have no scratch.
    for (uint32_t c = 0; c < channels_; ++c) planeRows[c] = rows_.Row(c, y, scratch ? scratch + c * width_ : nullptr);
    uint8_t* row = dst + (t - first) * width_ * 4;
    BuildLevelZeroRow(row, planeRows, channels_, width_);
    if (finishRow) finishRow(row, width_);
  }
}

void DecodeLevelZero(const ImageDataRows& rows, uint8_t* dst, RowStage finishRow) {
  const ImageData& image = rows.Data();
  const size_t width = image.width, height = image.height;
  const size_t scratchBytes = image.compression == Compression::PackBits ? rows.AnyRowsScratchBytes() : 0;
  ParallelFor(height, width * image.channels * 2, [&](size_t first, size_t last) {
    std::vector<uint8_t> scratch(scratchBytes);
    rows.MakeRows(dst + (height - last) * width * 4, height - last, last - first, scratch.data(), finishRow);
  });
}

}  // namespace pelmor
