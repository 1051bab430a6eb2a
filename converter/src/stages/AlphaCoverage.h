// Alpha remapped so that an alpha-tested texture keeps its coverage at every level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace pelmor {

// The lowest alpha byte that passes the test alpha >= reference x 255.
uint8_t CoverageThreshold(double reference);

// How many of the alphas (bytes, every stride-th from first) pass threshold.
size_t CountCovered(const uint8_t* first, size_t count, size_t stride, uint8_t threshold);

// Whether alpha is soft rather than tested: fewer than 60 % of the visible texels (alpha
// above 0; every stride-th byte from first) are opaque. Coverage rewrites such alpha heavily.
bool IsSoftAlpha(const uint8_t* first, size_t count, size_t stride);

// How a level's filtered alphas (0..255, unrounded) become its stored bytes: a x scale
// below the knee, a straight line from (knee, ref) to (255, 255) above it. The identity
// and a plain scale have no knee; a curve with one keeps 0 at 0 and 255 at 255.
class AlphaRemap {
 public:
  static AlphaRemap Scale(float s) { return AlphaRemap(std::numeric_limits<float>::infinity(), s, 0.0f, 0.0f); }
  // Monotone through (0, 0), (knee, ref) and (255, 255), for ref < knee < 255.
  static AlphaRemap Curve(float knee, float ref) {
    return AlphaRemap(knee, ref / knee, ref, (255.0f - ref) / (255.0f - knee));
  }

  uint8_t operator()(float a) const {
    const float v = a < knee_ ? a * below_ : ref_ + (a - knee_) * above_;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v + 0.5f);
  }

 private:
  AlphaRemap(float knee, float below, float ref, float above) : knee_(knee), below_(below), ref_(ref), above_(above) {}
  float knee_, below_, ref_, above_;
};

// The remap of a level's alphas (unremapped, 0..255) that brings the number passing
// threshold nearest to target. A level already within 2 texels + 0.5 % of its texels of
// target keeps its alphas (the identity); one with too many is remapped by a curve through
// (0, 0), (t, reference x 255), (255, 255), t searched, so that opaque texels stay opaque;
// one with too few is scaled up (clamped at 255).
AlphaRemap CoverageRemap(std::vector<float> alphas, double reference, double target);

}  // namespace pelmor
