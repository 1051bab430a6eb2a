// Figures of one level against another of the same size, and the library's box rule as
// a check of a stored chain.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Image.h"
#include "raw/RawFile.h"

namespace pelmor::raw {

struct LevelDifference {
  std::array<uint8_t, 4> maxDiff{};  // B, G, R, A
  // dB over the B, G, R bytes, each texel weighted by the larger of its two alphas, so
  // that the colour of texels nobody sees counts for nothing: MSE = sum a d^2 / (3 sum a).
  // None when no visible colour differs.
  std::optional<double> psnrColor;
  std::optional<double> psnrColorUnweighted;  // dB over the B, G, R bytes; none when they are equal
  std::optional<double> psnrAlpha;            // dB over the alpha bytes; none when they are equal
  bool Identical() const { return !psnrColorUnweighted && !psnrAlpha; }
};

// a and b must have the same size.
LevelDifference CompareLevels(const Image& a, const Image& b);

// For each level of a sound texture, whether it is what the box rule makes from level 0
// (level 0 always is): the levels a conversion of the exported level 0 gives back
// unchanged. Levels are read one at a time. False with a reason when one cannot be read.
bool FollowsBoxRule(RawFile& texture, std::vector<bool>& follows, std::string& error);

}  // namespace pelmor::raw
