// The filters of the mip chain and of resizing, and their polyphase weights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmor {

enum class FilterShape {
  Triangle,  // width 1
  Kaiser,    // width 3, alpha 4, stretch 1
  Lanczos3,  // width 3
};

double FilterWidth(FilterShape shape);
double EvaluateFilter(FilterShape shape, double x);

// Weights that make dstLength samples of a line from srcLength: sample i is the sum over
// j < window of weight(i, j) x source[SourceIndex(i, j)], the indices clamped to the line.
// Downsampling widens the filter by srcLength / dstLength. integrated: each weight is the
// filter's mean over the source texel's extent (32 points); else its value at the texel's
// centre. Each sample's weights sum to 1; equal lengths give the identity.
class PolyphaseKernel {
 public:
  PolyphaseKernel(FilterShape shape, uint32_t srcLength, uint32_t dstLength, bool integrated);

  uint32_t Window() const { return window_; }
  uint32_t Length() const { return dstLength_; }
  const float* Weights(uint32_t i) const { return weights_.data() + size_t{i} * window_; }
  const uint32_t* Indices(uint32_t i) const { return indices_.data() + size_t{i} * window_; }
  bool IsIdentity() const { return identity_; }

 private:
  uint32_t window_ = 1;
  uint32_t dstLength_ = 0;
  bool identity_ = false;
  std::vector<float> weights_;
  std::vector<uint32_t> indices_;
};

}  // namespace pelmor
