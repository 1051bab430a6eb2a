#include "stages/AlphaCoverage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace pelmor {
namespace {

// Bisection on the parameter of a family of remaps under which the number of alphas that
// pass only shrinks or only grows. `few` holds a parameter under which fewer than the
// target pass, `many` one under which at least the target do; the pass sets nest, so an
// alpha that passes under few passes between the two and one that fails under many fails
// between: only the alphas between (undecided) are counted again at each step.
class Bisection {
 public:
  Bisection(std::vector<float> alphas, uint8_t threshold, double target, std::function<AlphaRemap(float)> remap)
      : alphas_(std::move(alphas)),
        threshold_(threshold),
        target_(target),
        remap_(std::move(remap)),
        undecided_(alphas_.begin()),
        end_(alphas_.end()) {}

  // The count under p, which must lie between few and many (once they are set).
  size_t Step(float p) {
    const AlphaRemap r = remap_(p);
    const auto failing = std::partition(undecided_, end_, [&](float a) { return r(a) >= threshold_; });
    const size_t count = atFew_ + static_cast<size_t>(failing - undecided_);
    if (static_cast<double>(count) < target_) {
      few_ = p;
      atFew_ = count;
      undecided_ = failing;
    } else {
      many_ = p;
      end_ = failing;
    }
    return count;
  }
  bool HasFew() const { return few_.has_value(); }
  bool HasMany() const { return many_.has_value(); }

  void Narrow() {
    for (int i = 0; i < 40 && undecided_ != end_; ++i) {
      const float mid = 0.5f * (*few_ + *many_);
      if (mid == *few_ || mid == *many_) break;
      Step(mid);
    }
  }

  // The parameter of the two whose count lies nearer the target, and its miss.
  float Nearest(double& miss) const {
    const double missFew = target_ - static_cast<double>(atFew_);
    const double missMany = static_cast<double>(atFew_ + static_cast<size_t>(end_ - undecided_)) - target_;
    if (!few_ || (many_ && missMany < missFew)) {
      miss = missMany;
      return *many_;
    }
    miss = missFew;
    return *few_;
  }

 private:
  std::vector<float> alphas_;
  uint8_t threshold_;
  double target_;
  std::function<AlphaRemap(float)> remap_;
  std::vector<float>::iterator undecided_, end_;
  size_t atFew_ = 0;  // alphas that pass under few; the undecided ones all pass under many
  std::optional<float> few_, many_;
};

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

bool IsSoftAlpha(const uint8_t* first, size_t count, size_t stride) {
  size_t visible = 0, opaque = 0;
  for (size_t i = 0; i < count; ++i) {
    visible += first[i * stride] != 0;
    opaque += first[i * stride] == 255;
  }
  return static_cast<double>(opaque) < 0.6 * static_cast<double>(visible);
}

AlphaRemap CoverageRemap(std::vector<float> alphas, double reference, double target) {
  const AlphaRemap identity = AlphaRemap::Scale(1.0f);
  const uint8_t threshold = CoverageThreshold(reference);
  const double tolerance = 2.0 + 0.005 * static_cast<double>(alphas.size());
  size_t asMade = 0;
  for (const float a : alphas) asMade += identity(a) >= threshold;
  const double missAsMade = std::fabs(static_cast<double>(asMade) - target);
  if (missAsMade <= tolerance) return identity;

  double miss = 0.0;
  if (static_cast<double>(asMade) > target) {
    // Too many pass: the knee moves up from ref (the identity) towards 255. Texels opaque
    // as made (the highest knee and above) pass under every knee: the count cannot fall
    // below theirs.
    const float ref = static_cast<float>(reference * 255.0);
    constexpr float kHighestKnee = 254.9f;
    Bisection search(std::move(alphas), threshold, target, [ref](float knee) { return AlphaRemap::Curve(knee, ref); });
    search.Step(ref);
    if (static_cast<double>(search.Step(kHighestKnee)) >= target) return AlphaRemap::Curve(kHighestKnee, ref);
    search.Narrow();
    const float knee = search.Nearest(miss);
    return miss < missAsMade ? AlphaRemap::Curve(knee, ref) : identity;
  }
  // Too few pass: a scale above 1, doubled until enough pass.
  Bisection search(std::move(alphas), threshold, target, [](float s) { return AlphaRemap::Scale(s); });
  search.Step(1.0f);
  for (float s = 2.0f; !search.HasMany() && s <= 65536.0f; s *= 2.0f) search.Step(s);
  if (!search.HasMany()) return identity;  // no scale reaches the target (too few alphas above 0)
  search.Narrow();
  const float scale = search.Nearest(miss);
  return miss < missAsMade ? AlphaRemap::Scale(scale) : identity;
}

}  // namespace pelmor
