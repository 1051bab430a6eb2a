#include "stages/Kernels.h"

#include <algorithm>
#include <cmath>

namespace pelmor {
namespace {

constexpr double kPi = 3.14159265358979323846;

// sin(pi x) from exact steps and a series alone: one C runtime's sin differs from
// another's in its last bits, and a texture's bytes must not.
double SinPi(double x) {
  const double n = std::round(x);
  double r = x - n;  // exact, within [-0.5, 0.5]
  const bool odd = std::fmod(n, 2.0) != 0.0;
  const bool negative = r < 0.0;
  if (negative) r = -r;
  // sin or cos of an angle of at most pi / 4, where 11 terms of the series reach the
  // double's precision.
  const bool nearPeak = r > 0.25;
  const double t = kPi * (nearPeak ? 0.5 - r : r);
  const double t2 = t * t;
  double term = nearPeak ? 1.0 : t;
  double sum = 0.0;
  for (int j = 0; j < 11; ++j) {
    sum += term;
    const double a = nearPeak ? 2 * j + 1 : 2 * j + 2;
    term *= -t2 / (a * (a + 1));
  }
  return (odd != negative) ? -sum : sum;
}

double Sinc(double x) {
  if (std::fabs(x) < 1e-9) return 1.0;
  return SinPi(x) / (kPi * x);
}

// The modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  const double half = 0.5 * x;
  for (int k = 1; k < 100; ++k) {
    term *= half / k;
    const double ds = term * term;
    sum += ds;
    if (ds < sum * 1e-17) break;
  }
  return sum;
}

constexpr double kKaiserWidth = 3.0, kKaiserAlpha = 4.0, kKaiserStretch = 1.0;

}  // namespace

double FilterWidth(FilterShape shape) { return shape == FilterShape::Triangle ? 1.0 : 3.0; }

double EvaluateFilter(FilterShape shape, double x) {
  switch (shape) {
    case FilterShape::Triangle:
      return std::max(0.0, 1.0 - std::fabs(x));
    case FilterShape::Kaiser: {
      const double t = x / kKaiserWidth;
      const double inside = 1.0 - t * t;
      if (inside < 0.0) return 0.0;
      static const double scale = 1.0 / BesselI0(kKaiserAlpha);
      return Sinc(x * kKaiserStretch) * BesselI0(kKaiserAlpha * std::sqrt(inside)) * scale;
    }
    case FilterShape::Lanczos3:
      return std::fabs(x) < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
  }
  return 0.0;
}

PolyphaseKernel::PolyphaseKernel(FilterShape shape, uint32_t srcLength, uint32_t dstLength, bool integrated)
    : dstLength_(dstLength) {
  if (srcLength == dstLength || srcLength == 0 || dstLength == 0) {
    window_ = 1;
    weights_.assign(dstLength, 1.0f);
    indices_.resize(dstLength);
    for (uint32_t i = 0; i < dstLength; ++i) indices_[i] = std::min(i, srcLength > 0 ? srcLength - 1 : 0);
    return;
  }
  // In source texels: the filter is stretched when shrinking, kept when enlarging.
  const double ratio = static_cast<double>(srcLength) / dstLength;
  const double stretch = std::max(ratio, 1.0);
  const double halfWidth = FilterWidth(shape) * stretch;
  const int samples = integrated && ratio > 1.0 ? 32 : 1;
  window_ = static_cast<uint32_t>(std::ceil(2.0 * halfWidth)) + 1;
  weights_.resize(size_t{dstLength} * window_);
  indices_.resize(size_t{dstLength} * window_);
  // The weights of a sample whose window starts `start` texels before its centre: the
  // source texel j spans [j - start, j - start + 1) around the centre.
  std::vector<double> w(window_);
  const auto weigh = [&](double start) {
    double total = 0.0;
    for (uint32_t j = 0; j < window_; ++j) {
      double sum = 0.0;
      for (int s = 0; s < samples; ++s) sum += EvaluateFilter(shape, (j - start + (s + 0.5) / samples) / stretch);
      w[j] = sum / samples;
      total += w[j];
    }
    for (double& v : w) v /= total;
  };
  const int64_t last = int64_t{srcLength} - 1;
  double phase = -1.0;
  for (uint32_t i = 0; i < dstLength; ++i) {
    const double centre = (i + 0.5) * ratio;
    const int64_t left = static_cast<int64_t>(std::floor(centre - halfWidth));
    // Samples of one phase (every sample, when halving) share their weights.
    if (const double start = centre - static_cast<double>(left); std::fabs(start - phase) > 1e-12) {
      weigh(start);
      phase = start;
    }
    for (uint32_t j = 0; j < window_; ++j) {
      const size_t at = size_t{i} * window_ + j;
      weights_[at] = static_cast<float>(w[j]);
      indices_[at] = static_cast<uint32_t>(std::clamp<int64_t>(left + j, 0, last));
    }
  }
  // The window's last tap often falls outside the filter for every sample (when halving,
  // always): it is left out.
  uint32_t used = 1;
  for (uint32_t i = 0; i < dstLength; ++i)
    for (uint32_t j = used; j < window_; ++j)
      if (Weights(i)[j] != 0.0f) used = j + 1;
  if (used < window_) {
    for (uint32_t i = 0; i < dstLength; ++i)
      for (uint32_t j = 0; j < used; ++j) {
        weights_[size_t{i} * used + j] = weights_[size_t{i} * window_ + j];
        indices_[size_t{i} * used + j] = indices_[size_t{i} * window_ + j];
      }
    window_ = used;
    weights_.resize(size_t{dstLength} * used);
    indices_.resize(size_t{dstLength} * used);
  }
}

}  // namespace pelmor
