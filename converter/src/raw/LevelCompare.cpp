/*
 * Measures how far two levels differ, and tests a stored chain against the one BoxReduce makes.
 * CompareLevels gathers sums of squares in one pass and turns them into decibels through Psnr;
 * FollowsBoxRule pulls levels from a RawFile in order, because each expected level is reduced from
 * the one before.
 */
#include "raw/LevelCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "raw/BoxReduce.h"

namespace pelmor::raw {
namespace {

std::optional<double> Psnr(uint64_t squaredError, uint64_t samples) {
  // No error would divide by zero below, so it gives no figure. An error of 300 over 3 samples is
  // an MSE of 100, or about 28.1 dB.
  if (squaredError == 0 || samples == 0) return std::nullopt;
  const double mse = static_cast<double>(squaredError) / static_cast<double>(samples);
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

LevelDifference CompareLevels(const Image& a, const Image& b) {
  LevelDifference d;
  uint64_t colour = 0, alpha = 0, weightedColour = 0, weights = 0;
  // Whole texels present in both images only; texels past the shorter one are not compared.
  const size_t n = std::min(a.texels.size(), b.texels.size()) / 4 * 4;
  for (size_t t = 0; t < n; t += 4) {
    const uint64_t weight = std::max(a.texels[t + kAlpha], b.texels[t + kAlpha]);
    weights += weight;
    for (size_t c = 0; c < 4; ++c) {
      const int diff = std::abs(int{a.texels[t + c]} - int{b.texels[t + c]});
      if (diff > d.maxDiff[c]) d.maxDiff[c] = static_cast<uint8_t>(diff);
      const auto squared = static_cast<uint64_t>(diff * diff);
      if (c == kAlpha) {
        alpha += squared;
      } else {
        colour += squared;
        weightedColour += weight * squared;
      }
    }
  }
  d.psnrColorUnweighted = Psnr(colour, n / 4 * 3);
  // The weight sits in both sums, so it cancels where all texels weigh the same. If all weights
  // are 0 there is no figure, even where hidden colours differ; Identical therefore looks at the
  // unweighted one.
  d.psnrColor = Psnr(weightedColour, weights * 3);
  d.psnrAlpha = Psnr(alpha, n / 4);
  return d;
}

bool FollowsBoxRule(RawFile& texture, std::vector<bool>& follows, std::string& error) {
  follows.clear();
  Image expected, stored;
  try {
    for (size_t n = 0; n < texture.GetLayout().levels.size(); ++n) {
      if (!texture.ReadLevel(n, stored, error)) return false;
      if (n == 0) {
        expected = std::move(stored);
        follows.push_back(true);
        continue;
      }
      // Reduced from the expected level, not the stored one: if only level 1 was altered, the
      // result is true, false, true.
      expected = BoxReduce(expected);
      follows.push_back(expected.width == stored.width && expected.height == stored.height &&
                        expected.texels == stored.texels);
    }
  } catch (const std::bad_alloc&) {
    error = "not enough memory";
    return false;
  }
  return true;
}

}  // namespace pelmor::raw
