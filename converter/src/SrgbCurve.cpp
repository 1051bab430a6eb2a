#include "SrgbCurve.h"

#include <cstdlib>
#include <limits>

// The curve's values are constants: one C runtime's pow differs from another's in its
// last bits, and a texture's bytes must not.
#include "SrgbTables.h"

namespace pelmor {

const std::array<float, 256>& SrgbToLinearTable() { return kSrgbLinear; }

SrgbEncoder::SrgbEncoder() {
  for (size_t k = 0; k < 255; ++k) halfway_[k] = kSrgbHalfway[k];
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
