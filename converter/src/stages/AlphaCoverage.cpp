#include "stages/AlphaCoverage.h"

#include <algorithm>
#include <cmath>

#include "stages/FloatImage.h"

namespace pelmor {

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

float CoverageScale(std::vector<float> alphas, uint8_t threshold, double target) {
  // Bisection on the scale between lo and hi. The count only grows with the scale, so an
  // alpha that passes at lo passes above it and one that fails at hi fails below it: only
  // the alphas between (undecided) are counted again at each step.
  float lo = 0.0f, hi = 0.0f;
  size_t atLo = 0;  // alphas that pass at lo; the undecided ones all pass at hi (once set)
  auto undecided = alphas.begin(), end = alphas.end();
  size_t atOne = 0;
  const auto step = [&](float scale) {
    const auto failing = std::partition(undecided, end, [&](float a) { return ScaledAlpha(a, scale) >= threshold; });
    const size_t count = atLo + static_cast<size_t>(failing - undecided);
    if (static_cast<double>(count) < target) {
      lo = scale;
      atLo = count;
      undecided = failing;
    } else {
      hi = scale;
      end = failing;
    }
    return count;
  };
  atOne = step(1.0f);
  for (float scale = 2.0f; hi == 0.0f && scale <= 65536.0f; scale *= 2.0f) step(scale);
  if (hi == 0.0f) return 1.0f;  // no scale reaches the target (too few alphas above 0)
  for (int i = 0; i < 40 && undecided != end; ++i) {
    const float mid = 0.5f * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    step(mid);
  }
  const size_t atHi = atLo + static_cast<size_t>(end - undecided);
  const auto miss = [&](size_t count) { return std::fabs(static_cast<double>(count) - target); };
  if (miss(atOne) <= std::min(miss(atLo), miss(atHi))) return 1.0f;
  return miss(atLo) <= miss(atHi) ? lo : hi;
}

}  // namespace pelmor
