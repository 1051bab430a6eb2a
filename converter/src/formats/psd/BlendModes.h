// Photoshop's blend modes: the four-character keys of a layer record, the blend function
// of each, and source-over compositing of a row of texels with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pelmor::psd {

enum class BlendMode : uint8_t {
  Normal,
  Dissolve,
  Darken,
  Multiply,
  ColorBurn,
  LinearBurn,
  DarkerColor,
  Lighten,
  Screen,
  ColorDodge,
  LinearDodge,
  LighterColor,
  Overlay,
  SoftLight,
  HardLight,
  VividLight,
  LinearLight,
  PinLight,
  HardMix,
  Difference,
  Exclusion,
  Subtract,
  Divide,
  Hue,
  Saturation,
  Color,
  Luminosity,
  PassThrough,  // groups only; a layer that names it is taken as normal
};

inline constexpr size_t kBlendModeCount = static_cast<size_t>(BlendMode::PassThrough) + 1;

// The mode a layer record's key names ("norm", "mul ", "idiv", ...), or none for a key
// Photoshop does not write.
std::optional<BlendMode> BlendModeFromKey(const char key[4]);

// The key as the file holds it (four characters, not terminated) and a name for messages
// ("color burn").
const char* BlendModeKey(BlendMode mode);
const char* BlendModeName(BlendMode mode);

// Where a row of texels lies in the document, for dissolve's pattern.
struct RowPlace {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t seed = 0;
};

// Composites n source texels onto n backdrop texels in place, source-over with the mode's
// blend function B (the W3C general formula): the colour is
//   ((1 - ab) as Cs + as ab B(Cb, Cs) + (1 - as) ab Cb) / ar,  ar = as + ab - as ab.
// Both are straight R, G, B, A in [0, 1]; a source alpha of 0 leaves its texel alone.
// Dissolve makes each source alpha 0 or 1, where a hash of the texel's place and the seed
// falls below it, and then composites as normal.
using BlendRow = void (*)(float* backdrop, const float* source, size_t n, RowPlace place);

BlendRow BlendRowFor(BlendMode mode);

// B(Cb, Cs) of one texel (R, G, B), dissolve's as normal's: what BlendRowFor's rows mix.
void BlendColour(BlendMode mode, const float backdrop[3], const float source[3], float out[3]);

// Dissolve's threshold at a texel, in [0, 1): the same on every run and platform.
float DissolveThreshold(int32_t x, int32_t y, uint32_t seed);

}  // namespace pelmor::psd
