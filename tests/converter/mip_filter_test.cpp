#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <tuple>
#include <vector>

#include "raw/RawFormat.h"
#include "StageImages.h"
#include "stages/Kernels.h"
#include "stages/MipChain.h"

namespace pelmor {
namespace {

using test::Constant;
using test::MakeImage;
using test::Texel;
using test::TexelAt;

// Halving weights of the first sample, from numpy (np.sinc, np.i0, 1000 points per texel;
// tests/converter/stages_reference.py prints them): the filter integrated over each source
// texel, edges clamped.
TEST(MipFilterKernel, HalvingWeightsMatchTheIntegratedFilter) {
  struct Case {
    FilterShape shape;
    std::vector<double> weights;  // on source texels -1... (triangle), -5... (kaiser)
  };
  const Case cases[] = {
      {FilterShape::Triangle, {0.125, 0.375, 0.375, 0.125}},
      {FilterShape::Kaiser,
       {0.0067298, 0.0132491, -0.0338840, -0.0548294, 0.1399338, 0.4288007, 0.4288007, 0.1399338, -0.0548294,
        -0.0338840, 0.0132491, 0.0067298}},
  };
  for (const Case& c : cases) {
    const PolyphaseKernel k(c.shape, 64, 32, true);
    ASSERT_EQ(k.Window(), c.weights.size());
    // Sample 8 lies away from the edges: its window is centred on 2 x 8 + 1.
    const uint32_t first = 17 - static_cast<uint32_t>(c.weights.size() / 2);
    for (uint32_t j = 0; j < k.Window(); ++j) {
      SCOPED_TRACE(j);
      EXPECT_NEAR(k.Weights(8)[j], c.weights[j], 5e-5);  // 32 points per texel, as nvcompress takes
      EXPECT_EQ(k.Indices(8)[j], first + j);
    }
    // At the edge the indices are clamped, not mirrored.
    EXPECT_EQ(k.Indices(0)[0], 0u);
  }
}

// A row of 100 with one texel of 180 (rows alike, so only the horizontal filter acts):
// level 1 is 100 + 80 x the weight that falls on it, rounded.
TEST(MipFilterChain, ImpulseGivesTheFiltersTaps) {
  struct Case {
    MipFilter filter;
    std::vector<int> level1;
  };
  const Case cases[] = {
      {MipFilter::Triangle, {100, 100, 100, 100, 110, 130, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
      {MipFilter::Kaiser, {100, 100, 101, 97, 111, 134, 96, 101, 100, 100, 100, 100, 100, 100, 100, 100}},
      {MipFilter::Box, {100, 100, 100, 100, 100, 140, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
  };
  const Image level0 = MakeImage(32, 2, [](uint32_t x, uint32_t) {
    const uint8_t v = x == 10 ? 180 : 100;
    return Texel{v, v, v, v};
  });
  for (const Case& c : cases) {
    const std::vector<Image> levels = MakeLowerLevels(level0, c.filter, false, 0.0);
    ASSERT_EQ(levels.size(), 1u);
    ASSERT_EQ(levels[0].width, 16u);
    ASSERT_EQ(levels[0].height, 1u);
    for (uint32_t x = 0; x < 16; ++x)
      for (size_t ch = 0; ch < 4; ++ch) EXPECT_EQ(TexelAt(levels[0], x, 0)[ch], c.level1[x]) << x << " " << ch;
  }
}

// Every filter, in linear light or not, keeps a constant picture constant at every level
// of the library's own sizes, also on shapes that end in a 1 x N or N x 1 level.
TEST(MipFilterChain, ConstantStaysConstantAtEveryLevel) {
  const Texel t{13, 200, 77, 140};
  const std::tuple<uint32_t, uint32_t> shapes[] = {{64, 64}, {256, 64}, {8, 128}, {37, 19}, {2, 2}, {1, 8}, {1, 1}};
  for (const MipFilter filter : {MipFilter::Box, MipFilter::Triangle, MipFilter::Kaiser})
    for (const bool linear : {false, true})
      for (const auto& [w, h] : shapes) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(filter) << " linear " << linear << " " << w << "x" << h);
        const std::vector<Image> levels = MakeLowerLevels(Constant(w, h, t), filter, linear, 0.0);
        ASSERT_EQ(levels.size() + 1, MipLevelCount(w, h));
        for (size_t n = 0; n < levels.size(); ++n) {
          ASSERT_EQ(levels[n].width, w >> (n + 1));
          ASSERT_EQ(levels[n].height, h >> (n + 1));
          for (size_t i = 0; i < levels[n].texels.size(); i += 4)
            ASSERT_TRUE(levels[n].texels[i] == t.b && levels[n].texels[i + 1] == t.g &&
                        levels[n].texels[i + 2] == t.r && levels[n].texels[i + 3] == t.a)
                << "level " << n + 1 << " texel " << i / 4;
        }
      }
}

TEST(MipFilterChain, CheckerboardInLinearLight) {
  const Image board = MakeImage(2, 2, [](uint32_t x, uint32_t y) {
    const uint8_t v = (x + y) % 2 ? 255 : 0;
    return Texel{v, v, v, 255};
  });
  struct Case {
    MipFilter filter;
    bool linear;
    uint8_t grey;
  };
  for (const Case c : {Case{MipFilter::Box, false, 127}, Case{MipFilter::Box, true, 188},
                       Case{MipFilter::Triangle, true, 188}, Case{MipFilter::Kaiser, true, 188}}) {
    const std::vector<Image> levels = MakeLowerLevels(board, c.filter, c.linear, 0.0);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].texels, (Texels{c.grey, c.grey, c.grey, 255}));
  }
}

// Box without linear light is the library's own chain, byte for byte.
TEST(MipFilterChain, BoxIsTheLibrarysTruncatingMean) {
  std::mt19937 random(3);
  const Image level0 = MakeImage(64, 16, [&](uint32_t, uint32_t) {
    return Texel{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                 static_cast<uint8_t>(random())};
  });
  Texels above = level0.texels;
  uint32_t w = 64, h = 16;
  for (const Image& level : MakeLowerLevels(level0, MipFilter::Box, false, 0.0)) {
    Texels expected(size_t{w / 2} * (h / 2) * 4);
    for (uint32_t y = 0; y < h / 2; ++y)
      for (uint32_t x = 0; x < w / 2; ++x)
        for (size_t c = 0; c < 4; ++c) {
          const auto at = [&](uint32_t xx, uint32_t yy) { return above[(size_t{yy} * w + xx) * 4 + c]; };
          expected[(size_t{y} * (w / 2) + x) * 4 + c] = static_cast<uint8_t>(
              (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4);
        }
    ASSERT_EQ(level.texels, expected);
    above = expected;
    w /= 2;
    h /= 2;
  }
  EXPECT_EQ(w, 4u);  // the last level, 4 x 1
  EXPECT_EQ(h, 1u);
}

// Linear light applies to colour only: alpha is filtered as it is.
TEST(MipFilterChain, AlphaIsNotTakenIntoLinearLight) {
  const Image level0 = MakeImage(2, 2, [](uint32_t x, uint32_t) { return Texel{0, 0, 0, x ? uint8_t{255} : uint8_t{0}}; });
  for (const MipFilter filter : {MipFilter::Box, MipFilter::Triangle, MipFilter::Kaiser}) {
    const std::vector<Image> levels = MakeLowerLevels(level0, filter, true, 0.0);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_NEAR(levels[0].texels[3], 127.5, 0.5) << static_cast<int>(filter);
  }
}

// Weighted by alpha, a checker of opaque red and blue at alpha 16 stays nearly red: the
// blue texels pull by their alpha, not at full weight. Alpha is filtered as without it.
TEST(MipFilterChain, CheckerWeightedByAlpha) {
  const Image checker = MakeImage(64, 64, [](uint32_t x, uint32_t y) {
    return (x + y) % 2 ? Texel{255, 0, 0, 16} : Texel{0, 0, 255, 255};
  });
  struct Case {
    MipFilter filter;
    bool linear, weighted;
    uint8_t r, b, a;
  };
  const Case cases[] = {
      {MipFilter::Kaiser, true, true, 248, 69, 135},  {MipFilter::Triangle, true, true, 248, 69, 135},
      {MipFilter::Box, true, true, 248, 69, 135},     {MipFilter::Box, false, true, 239, 15, 135},
      {MipFilter::Kaiser, false, true, 240, 15, 135}, {MipFilter::Kaiser, true, false, 188, 188, 135},
      {MipFilter::Box, false, false, 127, 127, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.filter) << " linear " << c.linear << " weighted "
                                    << c.weighted);
    const Image level1 = MakeLowerLevels(checker, c.filter, c.linear, 0.0, c.weighted)[0];
    const uint8_t* t = TexelAt(level1, 13, 9);  // away from the clamped edges
    EXPECT_NEAR(t[kRed], c.r, 1);
    EXPECT_EQ(t[kGreen], 0);
    EXPECT_NEAR(t[kBlue], c.b, 1);
    EXPECT_NEAR(t[kAlpha], c.a, 1);
  }
}

// Where the filtered alpha is 0 the colour is the unweighted filter's: a transparent
// area keeps the colour a bleed gave it instead of turning black, also beside opaque
// texels whose lobes leave a little alpha.
TEST(MipFilterChain, WeightedKeepsTheColourOfTransparentTexels) {
  const Image level0 = MakeImage(64, 64, [](uint32_t x, uint32_t) {
    return x < 32 ? Texel{30, 140, 200, 255} : Texel{30, 140, 200, 0};
  });
  for (const MipFilter filter : {MipFilter::Box, MipFilter::Triangle, MipFilter::Kaiser})
    for (const bool linear : {false, true}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(filter) << " linear " << linear);
      for (const Image& level : MakeLowerLevels(level0, filter, linear, 0.0, true))
        for (size_t i = 0; i < level.texels.size(); i += 4)
          ASSERT_TRUE(std::abs(level.texels[i] - 30) <= 1 && std::abs(level.texels[i + 1] - 140) <= 1 &&
                      std::abs(level.texels[i + 2] - 200) <= 1)
              << level.width << ": texel " << i / 4 << " alpha " << int{level.texels[i + 3]};
    }
}

}  // namespace
}  // namespace pelmor
