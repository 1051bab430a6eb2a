// The sRGB transfer curve of IEC 61966-2-1, both ways.
#pragma once

#include <array>
#include <cstdint>

namespace pelmor {

// Linear light of every 8-bit code.
const std::array<float, 256>& SrgbToLinearTable();

// Linear light back to the 8-bit code whose encoded value lies nearest to its encoding
// (below 0 and NaN give 0, above 1 gives 255), exactly and fast: a table gives the code
// at the start of a small slice of [0, 1], the halfway points correct it.
class SrgbEncoder {
 public:
  static const SrgbEncoder& Get();

  uint8_t operator()(float linear) const {
    if (!(linear > 0.0f)) return 0;
    if (linear >= 1.0f) return 255;
    // A slice holds at most one halfway point, so one step corrects the guess.
    unsigned code = guess_[static_cast<uint32_t>(static_cast<int32_t>(linear * kSlices))];
    code += linear >= halfway_[code];
    return static_cast<uint8_t>(code);
  }

 private:
  SrgbEncoder();
  static constexpr int kSlices = 8192;  // a power of two: linear x kSlices is exact
  // The smallest float at or above the linear value halfway (encoded) between code k and
  // k + 1; above 255 nothing is.
  std::array<float, 256> halfway_{};
  std::array<uint8_t, kSlices + 1> guess_{};
};

inline uint8_t LinearToSrgb(float linear) { return SrgbEncoder::Get()(linear); }

}  // namespace pelmor
