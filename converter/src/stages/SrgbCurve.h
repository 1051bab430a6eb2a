// The sRGB transfer curve of IEC 61966-2-1, both ways.
#pragma once

#include <array>
#include <cstdint>

namespace pelmor {

// The curve itself, on values in [0, 1].
double SrgbDecode(double encoded);
double SrgbEncode(double linear);

// Linear light of every 8-bit code.
const std::array<float, 256>& SrgbToLinearTable();

// The 8-bit code whose encoded value lies nearest to the encoding of linear (below 0 and
// NaN give 0, above 1 gives 255).
uint8_t LinearToSrgb(float linear);

}  // namespace pelmor
