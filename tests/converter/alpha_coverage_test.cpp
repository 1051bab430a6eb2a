#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "StageImages.h"
#include "stages/AlphaCoverage.h"
#include "stages/MipChain.h"

namespace pelmor {
namespace {

using test::MakeImage;
using test::Texel;
using test::TexelAt;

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

// Alpha-tested leaves: hard-edged ellipses at 255 on 0, a few texels across.
Image MakeFoliage() {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> place(0.0, 256.0), radius(1.0, 4.0);
  struct Leaf {
    double x, y, rx, ry;
  };
  std::vector<Leaf> leaves(400);
  for (Leaf& l : leaves) l = {place(random), place(random), radius(random), radius(random)};
  return MakeImage(256, 256, [&](uint32_t x, uint32_t y) {
    for (const Leaf& l : leaves) {
      const double dx = (x + 0.5 - l.x) / l.rx, dy = (y + 0.5 - l.y) / l.ry;
      if (dx * dx + dy * dy <= 1.0) return Texel{30, 150, 50, 255};
    }
    return Texel{30, 150, 50, 0};
  });
}
const Image& Foliage() {
  static const Image foliage = MakeFoliage();
  return foliage;
}

// A solid sheet with a hole of 3 x 3 texels somewhere in each square of 16: the filters
// close the holes, so coverage must come down, and the sheet must stay opaque where no
// hole reaches.
Image MakeMesh() {
  std::mt19937 random(8);
  std::vector<uint32_t> offsets(2 * 16 * 16);
  for (uint32_t& o : offsets) o = random() % 13;
  return MakeImage(256, 256, [&](uint32_t x, uint32_t y) {
    const uint32_t cell = 2 * ((y / 16) * 16 + x / 16);
    const bool hole = x % 16 - offsets[cell] < 3 && y % 16 - offsets[cell + 1] < 3;  // unsigned: below wraps
    return Texel{120, 120, 120, hole ? uint8_t{0} : uint8_t{255}};
  });
}
const Image& Mesh() {
  static const Image mesh = MakeMesh();
  return mesh;
}

// The source texels that level n's texel i reaches along one side, from the one above.
std::pair<uint32_t, uint32_t> Footprint(MipFilter filter, uint32_t i, uint32_t sideAbove) {
  const int64_t half = filter == MipFilter::Box ? 0 : filter == MipFilter::Triangle ? 1 : 5;
  const int64_t first = std::max<int64_t>(0, int64_t{2} * i - half);
  const int64_t last = std::min<int64_t>(sideAbove - 1, int64_t{2} * i + 1 + half);
  return {static_cast<uint32_t>(first), static_cast<uint32_t>(last)};
}

// Per filter, on alpha-tested art: a level that keeps its share without help is left
// exactly as made; a texel whose whole footprint in the level above (as made) is opaque
// stays opaque; and on the leaves with kaiser, whose levels hold many alphas, every level
// down to 4 x 4 keeps the share (the mesh's holes give too few alphas for that).
TEST(AlphaCoverage, AlphaTestedArtKeepsItsShareAndItsOpaqueTexels) {
  for (const bool mesh : {false, true})
    for (const MipFilter filter : {MipFilter::Box, MipFilter::Triangle, MipFilter::Kaiser})
      for (const bool weighted : {false, true}) {
        SCOPED_TRACE(testing::Message() << (mesh ? "mesh " : "foliage ") << static_cast<int>(filter) << " weighted "
                                        << weighted);
        const Image& level0 = mesh ? Mesh() : Foliage();
        const double share0 = Share(level0);
        const std::vector<Image> plain = MakeLowerLevels(level0, filter, true, 0.0, weighted);
        const std::vector<Image> covered = MakeLowerLevels(level0, filter, true, kReference, weighted);
        ASSERT_EQ(plain.size(), covered.size());
        bool changed = false;
        for (size_t n = 0; n < plain.size() && plain[n].width >= 4; ++n) {
          const Image& level = covered[n];
          if (Excess(plain[n], share0) <= 0.0) {
            EXPECT_EQ(level.texels, plain[n].texels) << "level " << n + 1 << " is within the tolerance as made";
          } else {
            changed = true;
          }
          if (filter == MipFilter::Kaiser && !mesh) {
            EXPECT_LE(Excess(level, share0), 0.0) << level.width << ": " << Share(level) << " against " << share0;
          }
          const Image& above = n == 0 ? level0 : plain[n - 1];
          size_t solid = 0;
          for (uint32_t y = 0; y < level.height; ++y)
            for (uint32_t x = 0; x < level.width; ++x) {
              const auto [x0, x1] = Footprint(filter, x, above.width);
              const auto [y0, y1] = Footprint(filter, y, above.height);
              bool opaque = true;
              for (uint32_t v = y0; v <= y1 && opaque; ++v)
                for (uint32_t u = x0; u <= x1 && opaque; ++u) opaque = TexelAt(above, u, v)[kAlpha] == 255;
              if (!opaque) continue;
              ++solid;
              ASSERT_EQ(TexelAt(level, x, y)[kAlpha], 255) << "level " << n + 1 << " at " << x << ", " << y;
            }
          if (mesh && n == 0) {
            EXPECT_GT(solid, 0u);
          }
        }
        if (mesh) {
          EXPECT_TRUE(changed) << "the mesh's holes close: its coverage must be brought down";
        }
      }
}

TEST(AlphaCoverage, SoftAlphaIsToldFromTestedAlpha) {
  struct Case {
    const char* name;
    std::vector<uint8_t> alphas;
    bool soft;
  };
  std::vector<uint8_t> ramp(256), mostlySolid(100, 255), halfSolid(100, 255);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  for (size_t i = 0; i < 39; ++i) mostlySolid[i] = static_cast<uint8_t>(1 + i);  // 61 % of the visible at 255
  for (size_t i = 0; i < 41; ++i) halfSolid[i] = static_cast<uint8_t>(1 + i);    // 59 %
  const Case cases[] = {
      {"a ramp", ramp, true},
      {"61 % opaque", mostlySolid, false},
      {"59 % opaque", halfSolid, true},
      {"0 and 255 only", {0, 0, 0, 255, 255, 0}, false},
      {"nothing visible", {0, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSoftAlpha(c.alphas.data(), c.alphas.size(), 1), c.soft) << c.name;
  EXPECT_FALSE(IsSoftAlpha(SoftDisk().texels.data() + 3, size_t{256} * 256, 4));
}

}  // namespace
}  // namespace pelmor
