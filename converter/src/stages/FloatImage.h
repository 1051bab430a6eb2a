// A picture in float for filtering: four values per texel in the texels' byte order
// (blue, green, red, alpha), 0 to 1 (a filter's lobes may overshoot; storing clamps);
// colour in linear light or as coded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "platform/BatchBuffers.h"
#include "stages/AlphaCoverage.h"
#include "stages/Kernels.h"

namespace pelmor {

struct FloatImage {
  uint32_t width = 0;
  uint32_t height = 0;
  platform::Buffer<float> values;  // width * height * 4

  float* Row(uint32_t y) { return values.get() + size_t{y} * width * 4; }
  const float* Row(uint32_t y) const { return values.get() + size_t{y} * width * 4; }
};

// What a resampling makes: the float picture (kept to make the next level from), its
// 8-bit form as Quantize(..., linear, identity) gives it, or both. weighted: colour is
// filtered multiplied by alpha and divided by the filtered alpha; where that alpha stores
// as 0, the colour is the same filter's unweighted one.
struct ResampleTarget {
  FloatImage* keep = nullptr;
  Image* store = nullptr;
  bool linear = false;
  bool weighted = false;
};

// in resampled to kx.Length() x ky.Length() (kx along rows, ky along columns). An 8-bit
// source has its colour taken into linear light when linear.
void Resample(const Image& in, bool linear, const PolyphaseKernel& kx, const PolyphaseKernel& ky,
              const ResampleTarget& target);
void Resample(const FloatImage& in, const PolyphaseKernel& kx, const PolyphaseKernel& ky,
              const ResampleTarget& target);

// Stored as 8 bits, rounded to nearest: colour through the curve when linear; alpha
// (x 255) through alpha, the remap the coverage search chose.
Image Quantize(const FloatImage& in, bool linear, const AlphaRemap& alpha);

}  // namespace pelmor
