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

// Fills row with the texels x0 <= x < x1 of source row y (4 floats each; 8 when weighted,
// as Weigh makes them).
using RowSource = std::function<void(uint32_t y, uint32_t x0, uint32_t x1, float* row)>;

// Samples x0 <= i < x1 of one row filtered along x, from the source texels that begin at
// first; a texel is V vectors of four floats, each channel group of a tap one vector
// operation, and four samples are made side by side so that their sums do not wait on one
// another.
template <uint32_t V>
void FilterRow(const float* src, uint32_t first, float* dst, const PolyphaseKernel& kx, uint32_t x0, uint32_t x1) {
  constexpr size_t kFloats = 4 * V;
  const uint32_t window = kx.Window();
  uint32_t i = x0;
  for (; i + 4 <= x1; i += 4) {
    Vec4 acc[4][V];
    for (auto& sample : acc)
      for (Vec4& v : sample) v = Vec4::Zero();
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
      for (uint32_t n = 0; n < 4; ++n) t[n] = src + size_t{at[n][0] - first} * kFloats;
      for (uint32_t j = 0; j < window; ++j)
        for (uint32_t n = 0; n < 4; ++n)
          for (uint32_t v = 0; v < V; ++v) acc[n][v].AddScaled(w[n][j], Vec4::Load(t[n] + kFloats * j + 4 * v));
    } else {
      for (uint32_t j = 0; j < window; ++j)
        for (uint32_t n = 0; n < 4; ++n)
          for (uint32_t v = 0; v < V; ++v)
            acc[n][v].AddScaled(w[n][j], Vec4::Load(src + size_t{at[n][j] - first} * kFloats + 4 * v));
    }
    for (uint32_t n = 0; n < 4; ++n)
      for (uint32_t v = 0; v < V; ++v) acc[n][v].Store(dst + size_t{i + n - x0} * kFloats + 4 * v);
  }
  for (; i < x1; ++i) {
    Vec4 acc[V];
    for (Vec4& v : acc) v = Vec4::Zero();
    for (uint32_t j = 0; j < window; ++j)
      for (uint32_t v = 0; v < V; ++v)
        acc[v].AddScaled(kx.Weights(i)[j], Vec4::Load(src + size_t{kx.Indices(i)[j] - first} * kFloats + 4 * v));
    for (uint32_t v = 0; v < V; ++v) acc[v].Store(dst + size_t{i - x0} * kFloats + 4 * v);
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
void QuantizeSpan(const float* v, uint8_t* t, size_t texels, bool linear, const AlphaRemap& alpha) {
  const SrgbEncoder& encoder = SrgbEncoder::Get();
  const AlphaRemap coded = AlphaRemap::Scale(1.0f);
  for (size_t k = 0; k < texels * 4; k += 4) {
    for (size_t c = 0; c < 3; ++c) t[k + c] = linear ? encoder(v[k + c]) : coded(v[k + c] * 255.0f);
    t[k + 3] = alpha(v[k + 3] * 255.0f);
  }
}

// Weighted texels (colour x alpha, alpha, the unweighted colour, unused) resolved into
// texels of colour and alpha. Below half a code of alpha the division says nothing.
void ResolveWeighted(const float* w, float* out, size_t texels) {
  for (size_t k = 0; k < texels; ++k, w += 8, out += 4) {
    const float a = w[3];
    if (a * 255.0f >= 0.5f) {
      for (size_t c = 0; c < 3; ++c) out[c] = std::clamp(w[c] / a, 0.0f, 1.0f);
    } else {
      for (size_t c = 0; c < 3; ++c) out[c] = w[4 + c];
    }
    out[3] = a;
  }
}

// The weighted source texel of colour c (three floats) and alpha a.
inline void Weigh(const float* c, float a, float* out) {
  out[0] = c[0] * a;
  out[1] = c[1] * a;
  out[2] = c[2] * a;
  out[3] = a;
  out[4] = c[0];
  out[5] = c[1];
  out[6] = c[2];
  out[7] = 0.0f;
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
  const size_t texelFloats = target.weighted ? 8 : 4;
  if (target.keep) Allocate(*target.keep, width, height);
  if (target.store) Allocate(*target.store, width, height);
  constexpr uint32_t kTileRows = 64, kTileColumns = 128;
  const uint32_t across = (width + kTileColumns - 1) / kTileColumns;
  const uint32_t down = (height + kTileRows - 1) / kTileRows;
  const size_t costPerTile = size_t{kTileRows} * kTileColumns * (2 * kx.Window() + ky.Window()) * texelFloats;
  ParallelFor(size_t{across} * down, costPerTile, [&](size_t firstTile, size_t endTile) {
    std::vector<float> sourceRow, filtered, combined(size_t{kTileColumns} * texelFloats), resolved;
    if (target.weighted && !target.keep) resolved.resize(size_t{kTileColumns} * 4);
    std::vector<const float*> rows(ky.Window());
    for (size_t tile = firstTile; tile < endTile; ++tile) {
      const uint32_t x0 = static_cast<uint32_t>(tile % across) * kTileColumns;
      const uint32_t y0 = static_cast<uint32_t>(tile / across) * kTileRows;
      const uint32_t x1 = std::min(width, x0 + kTileColumns), y1 = std::min(height, y0 + kTileRows);
      const auto [sx0, sx1] = Reach(kx, x0, x1);
      const auto [sy0, sy1] = Reach(ky, y0, y1);
      const size_t tileFloats = size_t{x1 - x0} * texelFloats;
      sourceRow.resize(size_t{sx1 - sx0} * texelFloats);
      filtered.resize(size_t{sy1 - sy0} * tileFloats);
      for (uint32_t s = sy0; s < sy1; ++s) {
        source(s, sx0, sx1, sourceRow.data());
        float* row = filtered.data() + size_t{s - sy0} * tileFloats;
        if (target.weighted)
          FilterRow<2>(sourceRow.data(), sx0, row, kx, x0, x1);
        else
          FilterRow<1>(sourceRow.data(), sx0, row, kx, x0, x1);
      }
      for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t j = 0; j < ky.Window(); ++j)
          rows[j] = filtered.data() + size_t{ky.Indices(y)[j] - sy0} * tileFloats;
        float* dst = target.keep ? target.keep->Row(y) + size_t{x0} * 4 : combined.data();
        if (target.weighted) {
          CombineRows(combined.data(), rows.data(), ky.Weights(y), ky.Window(), tileFloats);
          if (!target.keep) dst = resolved.data();
          ResolveWeighted(combined.data(), dst, x1 - x0);
        } else {
          CombineRows(dst, rows.data(), ky.Weights(y), ky.Window(), tileFloats);
        }
        if (target.store)
          QuantizeSpan(dst, target.store->Row(y) + size_t{x0} * 4, x1 - x0, target.linear, AlphaRemap::Scale(1.0f));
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
        if (target.weighted) {
          for (size_t k = 0; k < size_t{x1 - x0} * 4; k += 4, row += 8) {
            const float c[3] = {colour[t[k]], colour[t[k + 1]], colour[t[k + 2]]};
            Weigh(c, alpha[t[k + 3]], row);
          }
          return;
        }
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
        const float* t = in.Row(y) + size_t{x0} * 4;
        if (!target.weighted) {
          std::copy(t, t + size_t{x1 - x0} * 4, row);
          return;
        }
        for (size_t k = 0; k < size_t{x1 - x0} * 4; k += 4, row += 8) Weigh(t + k, t[k + 3], row);
      },
      kx, ky, target);
}

Image Quantize(const FloatImage& in, bool linear, const AlphaRemap& alpha) {
  Image out;
  Allocate(out, in.width, in.height);
  ParallelFor(in.height, size_t{in.width} * 16, [&](size_t y0, size_t y1) {
    QuantizeSpan(in.Row(static_cast<uint32_t>(y0)), out.Row(static_cast<uint32_t>(y0)), (y1 - y0) * in.width, linear,
                 alpha);
  });
  return out;
}

}  // namespace pelmor
