/*
 * Checks that scaling alpha in the mip chain keeps the share of texels passing an alpha test the
 * same from level to level. Two synthetic pictures, a large soft disk and many tiny soft dots, go
 * through MakeLowerLevels with several filters, and each lower level is measured against level 0.
 * Runs with a reference of 0.0 serve as the unscaled counterpart: they show that the dots drift
 * without scaling and that colour does not depend on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "StageImages.h"
#include "stages/MipChain.h"

namespace pelmor {
namespace {

using test::MakeImage;
using test::Texel;

constexpr double kReference = 0.5;

// Alpha is the fourth byte of a texel, hence the start at 3. The cut at 128 matches kReference:
// 128 / 255 lies just above 0.5 and 127 / 255 just below.
double Share(const Image& level) {
  size_t passed = 0;
  for (size_t i = 3; i < level.texels.size(); i += 4) passed += level.texels[i] >= 128;
  return static_cast<double>(passed) / (level.width * level.height);
}

// How far a level's covered texel count lies from level 0's share, beyond the tolerance
// of 2 texels + 0.5 % (<= 0: within it).
double Excess(const Image& level, double share0) {
  const double texels = static_cast<double>(level.width) * level.height;
  // At 128 x 128 the tolerance is 2 + 81.92 texels, at 4 x 4 it is 2.08, so small levels are
  // allowed their rounding.
  return std::fabs(Share(level) - share0) * texels - (2.0 + 0.005 * texels);
}

uint8_t Soft(double distance, double radius) {
  // Opaque inside, fading over 3 texels to nothing.
  return static_cast<uint8_t>(std::lround(255.0 * std::clamp((radius - distance) / 3.0 + 0.5, 0.0, 1.0)));
}

const Image& SoftDisk() {
  static const Image disk = MakeImage(256, 256, [](uint32_t x, uint32_t y) {
    return Texel{40, 160, 60, Soft(std::hypot(x + 0.5 - 128.0, y + 0.5 - 128.0), 70.0)};
  });
  return disk;
}

// Dots of about 2 texels' radius at random places: the filters wash them out level by
// level, so without scaling their coverage shrinks.
Image MakeSoftDots() {
  // The fixed seed gives the same dots on each run of a build.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> place(0.0, 256.0), size(1.5, 3.5);
  struct Dot {
    double x, y, r;
  };
  std::vector<Dot> dots(300);
  for (Dot& d : dots) d = {place(random), place(random), size(random)};
  return MakeImage(256, 256, [&](uint32_t x, uint32_t y) {
    uint8_t a = 0;
    // The strongest dot wins where several overlap, so alpha never sums past 255.
    for (const Dot& d : dots) a = std::max(a, Soft(std::hypot(x + 0.5 - d.x, y + 0.5 - d.y), d.r));
    return Texel{90, 90, 90, a};
  });
}
const Image& SoftDots() {
  static const Image dots = MakeSoftDots();
  return dots;
}

TEST(AlphaCoverage, EveryLevelKeepsLevelZerosShare) {
  for (const bool dots : {false, true})
    for (const MipFilter filter : {MipFilter::Box, MipFilter::Triangle, MipFilter::Kaiser})
      for (const bool linear : {false, true}) {
        SCOPED_TRACE(testing::Message() << (dots ? "dots " : "disk ") << static_cast<int>(filter) << " " << linear);
        const Image& level0 = dots ? SoftDots() : SoftDisk();
        const double share0 = Share(level0);
        const std::vector<Image> levels = MakeLowerLevels(level0, filter, linear, kReference);
        for (const Image& level : levels) {
          // Below 4 x 4 the tolerance of 2 texels would cover half the level or more. Levels only
          // get smaller, so the loop can stop.
          if (level.width < 4) break;
          EXPECT_LE(Excess(level, share0), 0.0) << level.width << ": " << Share(level) << " against " << share0;
        }
      }
}

TEST(AlphaCoverage, WithoutItTheDotsDrift) {
  const Image& level0 = SoftDots();
  const double share0 = Share(level0);
  for (const MipFilter filter : {MipFilter::Box, MipFilter::Triangle, MipFilter::Kaiser}) {
    // Lower than any real excess, whose smallest value is minus the tolerance, about -84 at 128 x
    // 128.
    double worst = -1e9;
    for (const Image& level : MakeLowerLevels(level0, filter, false, 0.0))
      if (level.width >= 4) worst = std::max(worst, Excess(level, share0));
    EXPECT_GT(worst, 0.0) << static_cast<int>(filter);
  }
}

TEST(AlphaCoverage, ColourIsUntouched) {
  const Image& level0 = SoftDots();
  for (const MipFilter filter : {MipFilter::Box, MipFilter::Kaiser}) {
    const std::vector<Image> plain = MakeLowerLevels(level0, filter, true, 0.0);
    const std::vector<Image> scaled = MakeLowerLevels(level0, filter, true, kReference);
    ASSERT_EQ(plain.size(), scaled.size());
    bool alphaChanged = false;
    for (size_t n = 0; n < plain.size(); ++n)
      for (size_t i = 0; i < plain[n].texels.size(); ++i) {
        if (i % 4 == 3) {
          // Without a change in alpha somewhere, equal colours would prove nothing about the
          // scaling.
          alphaChanged |= plain[n].texels[i] != scaled[n].texels[i];
          continue;
        }
        ASSERT_EQ(plain[n].texels[i], scaled[n].texels[i]) << n << " " << i;
      }
    EXPECT_TRUE(alphaChanged);
  }
}

// A picture whose alpha already keeps its share (fully opaque) is left as it is.
TEST(AlphaCoverage, OpaquePictureUnchanged) {
  // With sides of 32 the largest product is 31 x 8 = 248, which fits a byte.
  const Image level0 = MakeImage(32, 32, [](uint32_t x, uint32_t y) {
    return Texel{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), 7, 255};
  });
  for (const MipFilter filter : {MipFilter::Box, MipFilter::Triangle, MipFilter::Kaiser})
    EXPECT_EQ(MakeLowerLevels(level0, filter, false, 0.3)[0].texels,
              MakeLowerLevels(level0, filter, false, 0.0)[0].texels);
}

}  // namespace
}  // namespace pelmor
