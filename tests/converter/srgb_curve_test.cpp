#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "SrgbCurve.h"

namespace pelmor {
namespace {

// The curve as IEC 61966-2-1 writes it, kept apart from the converter's.
double Encode(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

TEST(SrgbCurve, TableHoldsTheCurveAtKnownCodes) {
  struct Case {
    int code;
    double linear;
  };
  // 10 lies on the straight part, 11 on the power part.
  for (const Case c : {Case{0, 0.0}, Case{10, 0.0030352698}, Case{11, 0.0033465358}, Case{128, 0.2158605001},
                       Case{188, 0.5028864580}, Case{255, 1.0}}) {
    SCOPED_TRACE(c.code);
    EXPECT_NEAR(SrgbToLinearTable()[static_cast<size_t>(c.code)], c.linear, 1e-7);
  }
}

TEST(SrgbCurve, EveryCodeComesBackFromItsLinearValue) {
  for (size_t code = 0; code < 256; ++code) EXPECT_EQ(LinearToSrgb(SrgbToLinearTable()[code]), code);
}

TEST(SrgbCurve, RoundsToTheNearestCode) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> linear(0.0f, 1.0f);
  for (int i = 0; i < 100000; ++i) {
    const float x = i < 1000 ? linear(random) * 0.01f : linear(random);
    const double e = Encode(x) * 255.0;
    const uint8_t code = LinearToSrgb(x);
    // Nearest, up to the float's own precision at a halfway point.
    EXPECT_LE(std::fabs(e - code), 0.5 + 1e-4) << x;
  }
}

TEST(SrgbCurve, ValuesOutsideTheRangeAreClamped) {
  EXPECT_EQ(LinearToSrgb(-0.5f), 0);
  EXPECT_EQ(LinearToSrgb(std::nanf("")), 0);
  EXPECT_EQ(LinearToSrgb(1.0f), 255);
  EXPECT_EQ(LinearToSrgb(7.0f), 255);
  EXPECT_EQ(LinearToSrgb(0.5f), 188);
}

}  // namespace
}  // namespace pelmor
