#include "stages/AlphaCoverage.h"

#include <cmath>

#include "stages/FloatImage.h"

namespace pelmor {
namespace {

size_t CountScaled(const std::vector<float>& alphas, uint8_t threshold, float scale) {
  size_t n = 0;
  for (const float a : alphas) n += ScaledAlpha(a, scale) >= threshold;
  return n;
}

}  // namespace

uint8_t CoverageThreshold(double reference) {
  // A reference meant as a whole code (0.2 x 255 = 51) is not pushed past it by rounding.
  const double t = std::ceil(reference * 255.0 - 1e-9);
  return static_cast<uint8_t>(std::fmin(std::fmax(t, 1.0), 255.0));
}

size_t CountCovered(const uint8_t* first, size_t count, size_t stride, uint8_t threshold) {
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) n += first[i * stride] >= threshold;
  return n;
}

float CoverageScale(const std::vector<float>& alphas, uint8_t threshold, double target) {
  const auto miss = [&](float scale) { return std::fabs(static_cast<double>(CountScaled(alphas, threshold, scale)) - target); };
  // The count only grows with the scale: bracket the target, then halve the bracket.
  float lo = 0.0f, hi = 1.0f;
  while (static_cast<double>(CountScaled(alphas, threshold, hi)) < target && hi < 65536.0f) {
    lo = hi;
    hi *= 2.0f;
  }
  for (int step = 0; step < 32; ++step) {
    const float mid = 0.5f * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    if (static_cast<double>(CountScaled(alphas, threshold, mid)) < target)
      lo = mid;
    else
      hi = mid;
  }
  float best = 1.0f;
  for (const float s : {lo, hi})
    if (miss(s) < miss(best)) best = s;
  return best;
}

}  // namespace pelmor
