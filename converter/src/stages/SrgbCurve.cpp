#include "stages/SrgbCurve.h"

#include <cmath>
#include <vector>

namespace pelmor {
namespace {

// The linear value halfway (in encoded terms) between code k and k + 1, as the smallest
// float at or above it, so that comparing a float against it is exact.
struct Thresholds {
  std::array<float, 255> above{};
  // The code of the start of each of kBins equal slices of [0, 1]: a first guess that the
  // thresholds then correct by a step or two.
  static constexpr int kBins = 8192;
  std::vector<uint8_t> guess = std::vector<uint8_t>(kBins + 1);

  Thresholds() {
    for (int k = 0; k < 255; ++k) {
      const double t = SrgbDecode((k + 0.5) / 255.0);
      float f = static_cast<float>(t);
      if (static_cast<double>(f) < t) f = std::nextafter(f, 2.0f);
      above[static_cast<size_t>(k)] = f;
    }
    int code = 0;
    for (int b = 0; b <= kBins; ++b) {
      const float x = static_cast<float>(b) / kBins;
      while (code < 255 && x >= above[static_cast<size_t>(code)]) ++code;
      guess[static_cast<size_t>(b)] = static_cast<uint8_t>(code);
    }
  }
};

const Thresholds& GetThresholds() {
  static const Thresholds t;
  return t;
}

}  // namespace

double SrgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double SrgbEncode(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

const std::array<float, 256>& SrgbToLinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (size_t k = 0; k < 256; ++k) t[k] = static_cast<float>(SrgbDecode(static_cast<double>(k) / 255.0));
    return t;
  }();
  return table;
}

uint8_t LinearToSrgb(float linear) {
  if (!(linear > 0.0f)) return 0;
  if (linear >= 1.0f) return 255;
  const Thresholds& t = GetThresholds();
  unsigned code = t.guess[static_cast<size_t>(linear * Thresholds::kBins)];
  while (code < 255 && linear >= t.above[code]) ++code;
  return static_cast<uint8_t>(code);
}

}  // namespace pelmor
