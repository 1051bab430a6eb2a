#include "stages/FloatImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <new>

#include "SrgbCurve.h"
#include "platform/BatchBuffers.h"
#include "stages/Vec4.h"
#include "threads/Parallel.h"

namespace pelmor {
namespace {

// Fills row with the texels x0 <= x < x1 of source row y (4 floats each).
using RowSource = std::function<void(uint32_t y, uint32_t x0, uint32_t x1, float* row)>;

// Samples x0 <= i < x1 of one row filtered along x, from the source texels that begin at
// first; the four channels of a tap are one vector operation, and four samples are made
// side by side so that their sums do not wait on one another.
void FilterRow(const float* src, uint32_t first, float* dst, const PolyphaseKernel& kx, uint32_t x0, uint32_t x1) {
  const uint32_t window = kx.Window();
  uint32_t i = x0;
  for (; i + 4 <= x1; i += 4) {
    Vec4 acc[4] = {Vec4::Zero(), Vec4::Zero(), Vec4::Zero(), Vec4::Zero()};
    const float* w[4];
    const uint32_t* at[4];
    bool inside = true;  // each sample's texels follow one another: no clamped index
    for (uint32_t n = 0; n < 4; ++n) {
      w[n] = kx.Weights(i + n);
      at[n] = kx.Indices(i + n);
      inside = inside && at[n][window - 1] - at[n][0] == window - 1;
    }
    if (inside) {
      const float* t[4];
      for (uint32_t n = 0; n < 4; ++n) t[n] = src + size_t{at[n][0] - first} * 4;
      for (uint32_t j = 0; j < window; ++j)
        for (uint32_t n = 0; n < 4; ++n) acc[n].AddScaled(w[n][j], Vec4::Load(t[n] + 4 * size_t{j}));
    } else {
      for (uint32_t j = 0; j < window; ++j)
        for (uint32_t n = 0; n < 4; ++n) acc[n].AddScaled(w[n][j], Vec4::Load(src + size_t{at[n][j] - first} * 4));
    }
    for (uint32_t n = 0; n < 4; ++n) acc[n].Store(dst + size_t{i + n - x0} * 4);
  }
  for (; i < x1; ++i) {
    Vec4 acc = Vec4::Zero();
    for (uint32_t j = 0; j < window; ++j)
      acc.AddScaled(kx.Weights(i)[j], Vec4::Load(src + size_t{kx.Indices(i)[j] - first} * 4));
    acc.Store(dst + size_t{i - x0} * 4);
  }
}

// dst = the sum over j of w[j] x rows[j], n floats (a multiple of 4), four vectors side by
// side.
void CombineRows(float* dst, const float* const* rows, const float* w, uint32_t count, size_t n) {
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    Vec4 acc[4] = {Vec4::Zero(), Vec4::Zero(), Vec4::Zero(), Vec4::Zero()};
    for (uint32_t j = 0; j < count; ++j)
      for (size_t q = 0; q < 4; ++q) acc[q].AddScaled(w[j], Vec4::Load(rows[j] + k + 4 * q));
    for (size_t q = 0; q < 4; ++q) acc[q].Store(dst + k + 4 * q);
  }
  for (; k < n; k += 4) {
    Vec4 acc = Vec4::Zero();
    for (uint32_t j = 0; j < count; ++j) acc.AddScaled(w[j], Vec4::Load(rows[j] + k));
    acc.Store(dst + k);
  }
}

// The span of source indices that samples a <= i < b of a kernel reach.
std::pair<uint32_t, uint32_t> Reach(const PolyphaseKernel& k, uint32_t a, uint32_t b) {
  uint32_t lo = UINT32_MAX, hi = 0;
  for (uint32_t i = a; i < b; ++i) {
    lo = std::min(lo, k.Indices(i)[0]);  // indices only grow along a window
    hi = std::max(hi, k.Indices(i)[k.Window() - 1]);
  }
  return {lo, hi + 1};
}

// Texels of floats stored as 8 bits, as Quantize describes.
void QuantizeSpan(const float* v, uint8_t* t, size_t texels, bool linear, float alphaScale) {
  const SrgbEncoder& encoder = SrgbEncoder::Get();
  for (size_t k = 0; k < texels * 4; k += 4) {
    for (size_t c = 0; c < 3; ++c) t[k + c] = linear ? encoder(v[k + c]) : ScaledAlpha(v[k + c] * 255.0f, 1.0f);
    t[k + 3] = ScaledAlpha(v[k + 3] * 255.0f, alphaScale);
  }
}

void Allocate(FloatImage& image, uint32_t width, uint32_t height) {
  image.width = width;
  image.height = height;
  // Not cleared: every value is written, by the threads that make it. In huge pages, so
  // that their first touches do not queue up behind one another for small pages.
  const size_t count = size_t{width} * height * 4;
  if (count > PTRDIFF_MAX / sizeof(float)) throw std::bad_alloc();
  image.values.reset(reinterpret_cast<float*>(platform::AllocateBuffer(count * sizeof(float))));
  if (!image.values) throw std::bad_alloc();
}

void Allocate(Image& image, uint32_t width, uint32_t height) {
  image.width = width;
  image.height = height;
  // Not cleared either: every texel is stored by the threads that make it.
  image.texels.resize(size_t{width} * height * 4);
}

// The output is made in tiles of rows and columns, each on one thread: the tile filters
// along x the source rows it needs into a buffer of its own, small enough to stay in the
// core's cache, then along y from that buffer, and stores each row as it is made.
void ResampleRows(const RowSource& source, const PolyphaseKernel& kx, const PolyphaseKernel& ky,
                  const ResampleTarget& target) {
  const uint32_t width = kx.Length(), height = ky.Length();
  if (target.keep) Allocate(*target.keep, width, height);
  if (target.store) Allocate(*target.store, width, height);
  constexpr uint32_t kTileRows = 64, kTileColumns = 128;
  const uint32_t across = (width + kTileColumns - 1) / kTileColumns;
  const uint32_t down = (height + kTileRows - 1) / kTileRows;
  const size_t costPerTile = size_t{kTileRows} * kTileColumns * (2 * kx.Window() + ky.Window()) * 4;
  ParallelFor(size_t{across} * down, costPerTile, [&](size_t firstTile, size_t endTile) {
    std::vector<float> sourceRow, filtered, combined(size_t{kTileColumns} * 4);
    std::vector<const float*> rows(ky.Window());
    for (size_t tile = firstTile; tile < endTile; ++tile) {
      const uint32_t x0 = static_cast<uint32_t>(tile % across) * kTileColumns;
      const uint32_t y0 = static_cast<uint32_t>(tile / across) * kTileRows;
      const uint32_t x1 = std::min(width, x0 + kTileColumns), y1 = std::min(height, y0 + kTileRows);
      const auto [sx0, sx1] = Reach(kx, x0, x1);
      const auto [sy0, sy1] = Reach(ky, y0, y1);
      const size_t tileFloats = size_t{x1 - x0} * 4;
      sourceRow.resize(size_t{sx1 - sx0} * 4);
      filtered.resize(size_t{sy1 - sy0} * tileFloats);
      for (uint32_t s = sy0; s < sy1; ++s) {
        source(s, sx0, sx1, sourceRow.data());
        FilterRow(sourceRow.data(), sx0, filtered.data() + size_t{s - sy0} * tileFloats, kx, x0, x1);
      }
      for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t j = 0; j < ky.Window(); ++j)
          rows[j] = filtered.data() + size_t{ky.Indices(y)[j] - sy0} * tileFloats;
        float* dst = target.keep ? target.keep->Row(y) + size_t{x0} * 4 : combined.data();
        CombineRows(dst, rows.data(), ky.Weights(y), ky.Window(), tileFloats);
        if (target.store)
          QuantizeSpan(dst, target.store->Row(y) + size_t{x0} * 4, x1 - x0, target.linear, 1.0f);
      }
    }
  });
}

}  // namespace

void Resample(const Image& in, bool linear, const PolyphaseKernel& kx, const PolyphaseKernel& ky,
              const ResampleTarget& target) {
  std::array<float, 256> colour{}, alpha{};
  for (size_t k = 0; k < 256; ++k) alpha[k] = static_cast<float>(k) / 255.0f;
  colour = linear ? SrgbToLinearTable() : alpha;
  ResampleRows(
      [&](uint32_t y, uint32_t x0, uint32_t x1, float* row) {
        const uint8_t* t = in.Row(y) + size_t{x0} * 4;
        for (size_t k = 0; k < size_t{x1 - x0} * 4; k += 4) {
          row[k] = colour[t[k]];
          row[k + 1] = colour[t[k + 1]];
          row[k + 2] = colour[t[k + 2]];
          row[k + 3] = alpha[t[k + 3]];
        }
      },
      kx, ky, target);
}

void Resample(const FloatImage& in, const PolyphaseKernel& kx, const PolyphaseKernel& ky,
              const ResampleTarget& target) {
  ResampleRows(
      [&](uint32_t y, uint32_t x0, uint32_t x1, float* row) {
        std::copy(in.Row(y) + size_t{x0} * 4, in.Row(y) + size_t{x1} * 4, row);
      },
      kx, ky, target);
}

Image Quantize(const FloatImage& in, bool linear, float alphaScale) {
  Image out;
  Allocate(out, in.width, in.height);
  ParallelFor(in.height, size_t{in.width} * 16, [&](size_t y0, size_t y1) {
    QuantizeSpan(in.Row(static_cast<uint32_t>(y0)), out.Row(static_cast<uint32_t>(y0)), (y1 - y0) * in.width, linear,
                 alphaScale);
  });
  return out;
}

}  // namespace pelmor
