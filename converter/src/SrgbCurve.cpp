#include "SrgbCurve.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace pelmor {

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

SrgbEncoder::SrgbEncoder() {
  for (size_t k = 0; k < 255; ++k) {
    const double t = SrgbDecode((static_cast<double>(k) + 0.5) / 255.0);
    float f = static_cast<float>(t);
    if (static_cast<double>(f) < t) f = std::nextafter(f, 2.0f);
    halfway_[k] = f;
  }
  halfway_[255] = std::numeric_limits<float>::infinity();
  unsigned code = 0;
  for (size_t s = 0; s <= kSlices; ++s) {
    const float x = static_cast<float>(s) / kSlices;
    while (code < 255 && x >= halfway_[code]) ++code;
    guess_[s] = static_cast<uint8_t>(code);
    // One correction step suffices only while no slice holds two halfway points.
    if (s > 0 && code - guess_[s - 1] > 1) std::abort();
  }
}

const SrgbEncoder& SrgbEncoder::Get() {
  static const SrgbEncoder encoder;
  return encoder;
}

}  // namespace pelmor
