#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "StageImages.h"
#include "stages/Kernels.h"
#include "stages/Resize.h"

namespace pelmor {
namespace {

using test::Constant;
using test::MakeImage;
using test::Texel;
using test::TexelAt;

// The kernel computes its sine itself (a C runtime's own differs in the last bits); it
// must still be the sine.
TEST(Resize, LanczosIsTheSincWindowedBySinc) {
  constexpr double kPi = 3.14159265358979323846;
  const auto sinc = [&](double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); };
  for (const double x : {0.0, 1e-12, 0.1, 0.25, 0.3, 0.5, 0.75, 1.0, 1.2, 1.5, 2.0, 2.25, 2.5, 2.99, 3.0, 4.0}) {
    for (const double sign : {1.0, -1.0}) {
      SCOPED_TRACE(sign * x);
      const double expected = std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
      EXPECT_NEAR(EvaluateFilter(FilterShape::Lanczos3, sign * x), expected, 1e-14);
    }
  }
}

TEST(Resize, PowerOfTwoSideByRule) {
  struct Case {
    uint32_t side, nearest, up, down;
  };
  const Case cases[] = {
      {1, 1, 1, 1},          {2, 2, 2, 2},          {3, 4, 4, 2},
      {23, 32, 32, 16},      {45, 32, 64, 32},      {46, 64, 64, 32},
      {75, 64, 128, 64},     {100, 128, 128, 64},   {256, 256, 256, 256},
      {32767, 32768, 32768, 16384}, {32768, 32768, 32768, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    EXPECT_EQ(PowerOfTwoSide(c.side, ResizeRule::Nearest), c.nearest);
    EXPECT_EQ(PowerOfTwoSide(c.side, ResizeRule::Up), c.up);
    EXPECT_EQ(PowerOfTwoSide(c.side, ResizeRule::Down), c.down);
    EXPECT_EQ(PowerOfTwoSide(c.side, ResizeRule::None), c.side);
  }
}

// Sides 1, 3, 100 and 32767 to their powers of two, both ways, in linear light or not: the
// size is the one asked for and a constant picture stays constant.
TEST(Resize, ConstantStaysConstant) {
  const Texel t{200, 13, 90, 77};
  const std::tuple<uint32_t, uint32_t, uint32_t, uint32_t> cases[] = {
      {1, 1, 1, 1},     {3, 3, 4, 2},     {3, 100, 2, 128}, {100, 75, 128, 64},
      {100, 75, 64, 64}, {32767, 1, 32768, 1}, {1, 32767, 1, 16384}, {100, 3, 1, 1},
  };
  for (const bool linear : {false, true})
    for (const auto& [w, h, tw, th] : cases) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " to " << tw << "x" << th << " linear " << linear);
      const Image out = ResizeImage(Constant(w, h, t), tw, th, linear);
      ASSERT_EQ(out.width, tw);
      ASSERT_EQ(out.height, th);
      ASSERT_EQ(out.texels.size(), size_t{tw} * th * 4);
      for (size_t i = 0; i < out.texels.size(); i += 4)
        ASSERT_TRUE(out.texels[i] == t.b && out.texels[i + 1] == t.g && out.texels[i + 2] == t.r &&
                    out.texels[i + 3] == t.a)
            << i / 4;
    }
}

// A side that stays as it is is not filtered: each column of a 1 x N picture keeps its own
// values when only the other side changes.
TEST(Resize, UnchangedSideIsNotFiltered) {
  const Image in = MakeImage(3, 8, [](uint32_t x, uint32_t) {
    const uint8_t v = static_cast<uint8_t>(x * 100);
    return Texel{v, v, v, 255};
  });
  const Image out = ResizeImage(in, 3, 5, false);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(TexelAt(out, x, y)[0], x * 100) << x << "," << y;
}

// A slow ramp goes through Lanczos-3 nearly unchanged (away from the clamped edges).
TEST(Resize, RampIsResampled) {
  const Image in = MakeImage(100, 1, [](uint32_t x, uint32_t) {
    const uint8_t v = static_cast<uint8_t>(20 + 2 * x);
    return Texel{v, v, v, 255};
  });
  const Image out = ResizeImage(in, 128, 1, false);
  for (uint32_t x = 8; x < 120; ++x) {
    const double sourceX = (x + 0.5) * 100.0 / 128.0 - 0.5;
    EXPECT_NEAR(TexelAt(out, x, 0)[0], 20 + 2 * sourceX, 0.75) << x;
  }
}

TEST(Resize, EmptyPictureGivesTransparentBlack) {
  const Image out = ResizeImage(Image{}, 4, 2, false);
  EXPECT_EQ(out.width, 4u);
  EXPECT_EQ(out.height, 2u);
  EXPECT_EQ(out.texels, Texels(32, 0));
}

TEST(Resize, SameSizeIsACopy) {
  const Image in = MakeImage(5, 7, [](uint32_t x, uint32_t y) {
    return Texel{static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 30), 1, 2};
  });
  EXPECT_EQ(ResizeImage(in, 5, 7, true).texels, in.texels);
}

}  // namespace
}  // namespace pelmor
