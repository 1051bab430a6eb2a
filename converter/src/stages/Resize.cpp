/*
 * Chooses power-of-two sides in integer arithmetic and resamples pictures with one kernel per
 * axis. The two functions do not call each other. ResizeImage carries the matted flag over on
 * every path.
 */
#include "stages/Resize.h"

#include "stages/FloatImage.h"
#include "stages/Kernels.h"

namespace pelmor {

uint32_t PowerOfTwoSide(uint32_t side, ResizeRule rule) {
  if (rule == ResizeRule::None || side == 0) return side;
  uint64_t down = 1;
  while (down * 2 <= side) down *= 2;
  // A power of two is its own upper neighbour. Side 75 lies between 64 and 128; 75 * 75 = 5625 is
  // below 64 * 128 = 8192, so Nearest keeps 64.
  const uint64_t up = down == side ? down : down * 2;
  uint64_t chosen = down;
  if (rule == ResizeRule::Up) chosen = up;
  // Nearer in log2: above the geometric mean of the two powers (never equal to it).
  if (rule == ResizeRule::Nearest && uint64_t{side} * side > down * up) chosen = up;
  // Above 2^31, up is 2^32, which would turn into 0 in 32 bits.
  return chosen > 0x80000000u ? 0x80000000u : static_cast<uint32_t>(chosen);
}

Image ResizeImage(const Image& in, uint32_t width, uint32_t height, bool linear, bool weighted) {
  if (width == in.width && height == in.height) return in;
  if (in.width == 0 || in.height == 0) {
    // Nothing to resample from: transparent black.
    Image out;
    out.width = width;
    out.height = height;
    out.texels.assign(size_t{width} * height * 4, 0);
    out.matted = in.matted;
    return out;
  }
  const PolyphaseKernel kx(FilterShape::Lanczos3, in.width, width, false);
  const PolyphaseKernel ky(FilterShape::Lanczos3, in.height, height, false);
  Image out;
  Resample(in, linear, kx, ky, ResampleTarget{nullptr, &out, linear, weighted});
  out.matted = in.matted;
  return out;
}

}  // namespace pelmor
