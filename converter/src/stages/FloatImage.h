// A picture in float for filtering: four values per texel in the texels' byte order
// (blue, green, red, alpha), 0 to 1 (a filter's lobes may overshoot; storing clamps);
// colour in linear light or as coded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Image.h"
#include "platform/BatchBuffers.h"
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
// 8-bit form as Quantize(..., linear, 1) gives it, or both.
struct ResampleTarget {
  FloatImage* keep = nullptr;
  Image* store = nullptr;
  bool linear = false;
};

// in resampled to kx.Length() x ky.Length() (kx along rows, ky along columns). An 8-bit
// source has its colour taken into linear light when linear.
void Resample(const Image& in, bool linear, const PolyphaseKernel& kx, const PolyphaseKernel& ky,
              const ResampleTarget& target);
void Resample(const FloatImage& in, const PolyphaseKernel& kx, const PolyphaseKernel& ky,
              const ResampleTarget& target);

// Stored as 8 bits, rounded to nearest: colour through the curve when linear; alpha
// multiplied by alphaScale first.
Image Quantize(const FloatImage& in, bool linear, float alphaScale);

// The stored alpha of an unscaled alpha a (0..255) under scale s: the one rounding that
// Quantize and the coverage search share.
inline uint8_t ScaledAlpha(float a, float s) {
  const float v = a * s;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}

}  // namespace pelmor
