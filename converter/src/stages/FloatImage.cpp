#include "stages/FloatImage.h"

#include <algorithm>
#include <functional>

#include "stages/Parallel.h"
#include "stages/SrgbCurve.h"

namespace pelmor {
namespace {

// Fills a row of width x 4 floats with source row y.
using RowSource = std::function<void(uint32_t y, float* row)>;

// One row filtered along x.
void FilterRow(const float* src, float* dst, const PolyphaseKernel& kx) {
  const uint32_t window = kx.Window();
  for (uint32_t i = 0; i < kx.Length(); ++i) {
    const float* w = kx.Weights(i);
    const uint32_t* at = kx.Indices(i);
    float b = 0, g = 0, r = 0, a = 0;
    for (uint32_t j = 0; j < window; ++j) {
      const float* t = src + size_t{at[j]} * 4;
      b += w[j] * t[0];
      g += w[j] * t[1];
      r += w[j] * t[2];
      a += w[j] * t[3];
    }
    dst[4 * size_t{i}] = b;
    dst[4 * size_t{i} + 1] = g;
    dst[4 * size_t{i} + 2] = r;
    dst[4 * size_t{i} + 3] = a;
  }
}

// Output rows are made in bands: each band filters along x the source rows it needs, in
// a buffer of its own that stays in the cache, then along y from that buffer.
FloatImage ResampleRows(uint32_t srcWidth, uint32_t srcHeight, const RowSource& source, const PolyphaseKernel& kx,
                        const PolyphaseKernel& ky) {
  FloatImage out;
  out.width = kx.Length();
  out.height = ky.Length();
  out.values.resize(size_t{out.width} * out.height * 4);
  const size_t rowFloats = size_t{out.width} * 4;
  constexpr uint32_t kBandRows = 16;
  const uint32_t bands = (out.height + kBandRows - 1) / kBandRows;
  const size_t costPerBand = size_t{kBandRows} * out.width * (kx.Window() + ky.Window()) * 4;
  ParallelFor(bands, costPerBand, [&](size_t firstBand, size_t endBand) {
    std::vector<float> sourceRow(size_t{srcWidth} * 4);
    std::vector<float> filtered;
    for (size_t band = firstBand; band < endBand; ++band) {
      const uint32_t y0 = static_cast<uint32_t>(band) * kBandRows;
      const uint32_t y1 = std::min(out.height, y0 + kBandRows);
      uint32_t lo = srcHeight, hi = 0;
      for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t j = 0; j < ky.Window(); ++j) {
          lo = std::min(lo, ky.Indices(y)[j]);
          hi = std::max(hi, ky.Indices(y)[j]);
        }
      filtered.resize(size_t{hi - lo + 1} * rowFloats);
      for (uint32_t s = lo; s <= hi; ++s) {
        source(s, sourceRow.data());
        FilterRow(sourceRow.data(), filtered.data() + size_t{s - lo} * rowFloats, kx);
      }
      for (uint32_t y = y0; y < y1; ++y) {
        float* dst = out.Row(y);
        std::fill(dst, dst + rowFloats, 0.0f);
        for (uint32_t j = 0; j < ky.Window(); ++j) {
          const float w = ky.Weights(y)[j];
          const float* src = filtered.data() + size_t{ky.Indices(y)[j] - lo} * rowFloats;
          for (size_t k = 0; k < rowFloats; ++k) dst[k] += w * src[k];
        }
      }
    }
  });
  return out;
}

}  // namespace

FloatImage Resample(const Image& in, bool linear, const PolyphaseKernel& kx, const PolyphaseKernel& ky) {
  std::array<float, 256> colour{}, alpha{};
  for (size_t k = 0; k < 256; ++k) alpha[k] = static_cast<float>(k) / 255.0f;
  colour = linear ? SrgbToLinearTable() : alpha;
  return ResampleRows(
      in.width, in.height,
      [&](uint32_t y, float* row) {
        const uint8_t* t = in.Row(y);
        for (size_t k = 0; k < size_t{in.width} * 4; k += 4) {
          row[k] = colour[t[k]];
          row[k + 1] = colour[t[k + 1]];
          row[k + 2] = colour[t[k + 2]];
          row[k + 3] = alpha[t[k + 3]];
        }
      },
      kx, ky);
}

FloatImage Resample(const FloatImage& in, const PolyphaseKernel& kx, const PolyphaseKernel& ky) {
  return ResampleRows(
      in.width, in.height,
      [&](uint32_t y, float* row) { std::copy(in.Row(y), in.Row(y) + size_t{in.width} * 4, row); }, kx, ky);
}

Image Quantize(const FloatImage& in, bool linear, float alphaScale) {
  Image out;
  out.width = in.width;
  out.height = in.height;
  out.texels.resize(in.values.size());
  ParallelFor(in.height, size_t{in.width} * 16, [&](size_t y0, size_t y1) {
    for (size_t k = y0 * in.width * 4; k < y1 * in.width * 4; k += 4) {
      for (size_t c = 0; c < 3; ++c) {
        const float v = in.values[k + c];
        out.texels[k + c] = linear ? LinearToSrgb(v) : ScaledAlpha(v * 255.0f, 1.0f);
      }
      out.texels[k + 3] = ScaledAlpha(in.values[k + 3] * 255.0f, alphaScale);
    }
  });
  return out;
}

}  // namespace pelmor
