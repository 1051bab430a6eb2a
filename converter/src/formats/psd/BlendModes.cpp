#include "formats/psd/BlendModes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelmor::psd {
namespace {

struct ModeKey {
  char key[5];
  const char* name;
};

// In the order of BlendMode.
constexpr ModeKey kModes[kBlendModeCount] = {
    {"norm", "normal"},       {"diss", "dissolve"},    {"dark", "darken"},       {"mul ", "multiply"},
    {"idiv", "color burn"},   {"lbrn", "linear burn"}, {"dkCl", "darker color"}, {"lite", "lighten"},
    {"scrn", "screen"},       {"div ", "color dodge"}, {"lddg", "linear dodge"}, {"lgCl", "lighter color"},
    {"over", "overlay"},      {"sLit", "soft light"},  {"hLit", "hard light"},   {"vLit", "vivid light"},
    {"lLit", "linear light"}, {"pLit", "pin light"},   {"hMix", "hard mix"},     {"diff", "difference"},
    {"smud", "exclusion"},    {"fsub", "subtract"},    {"fdiv", "divide"},       {"hue ", "hue"},
    {"sat ", "saturation"},   {"colr", "color"},       {"lum ", "luminosity"},   {"pass", "pass through"},
};

// ---- separable blend functions: b the backdrop's value, s the source's ----

float Normal(float, float s) { return s; }
float Darken(float b, float s) { return std::min(b, s); }
float Multiply(float b, float s) { return b * s; }
float Lighten(float b, float s) { return std::max(b, s); }
float Screen(float b, float s) { return b + s - b * s; }
float LinearBurn(float b, float s) { return std::max(0.0f, b + s - 1.0f); }
float LinearDodge(float b, float s) { return std::min(1.0f, b + s); }
float Difference(float b, float s) { return std::fabs(b - s); }
float Exclusion(float b, float s) { return b + s - 2.0f * b * s; }
float Subtract(float b, float s) { return std::max(0.0f, b - s); }

// Float rounding must not move a value off the ends, where these modes jump: within this
// of 0 or 1 a value counts as there (well under a 16-bit code).
constexpr float kEnd = 1.0f / (1 << 19);

float ColorBurn(float b, float s) {
  if (b >= 1.0f - kEnd) return 1.0f;
  if (s <= kEnd) return 0.0f;
  return 1.0f - std::min(1.0f, (1.0f - b) / s);
}

float ColorDodge(float b, float s) {
  if (b <= kEnd) return 0.0f;
  if (s >= 1.0f - kEnd) return 1.0f;
  return std::min(1.0f, b / (1.0f - s));
}

float HardLight(float b, float s) { return s <= 0.5f ? b * (2.0f * s) : Screen(b, 2.0f * s - 1.0f); }
float Overlay(float b, float s) { return HardLight(s, b); }

// The cubic for dark backdrops, as in the W3C model: Photoshop's flattened images follow it
// (to a mean of 0.2 codes over a gradient against a photograph), not the square-law
// formula often given as Photoshop's, which is off by up to 20 codes there.
float SoftLight(float b, float s) {
  if (s <= 0.5f) return b - (1.0f - 2.0f * s) * b * (1.0f - b);
  const float d = b <= 0.25f ? ((16.0f * b - 12.0f) * b + 4.0f) * b : std::sqrt(b);
  return b + (2.0f * s - 1.0f) * (d - b);
}

// Burn below half, dodge above, with 2s; but where the source is black or white it wins
// over the backdrop (unlike in color burn and dodge themselves), as Photoshop renders it.
float VividLight(float b, float s) {
  if (s <= kEnd) return 0.0f;
  if (s >= 1.0f - kEnd) return 1.0f;
  if (s <= 0.5f) return std::max(0.0f, 1.0f - (1.0f - b) / (2.0f * s));
  return std::min(1.0f, b / (2.0f * (1.0f - s)));
}

float LinearLight(float b, float s) { return std::clamp(b + 2.0f * s - 1.0f, 0.0f, 1.0f); }

float PinLight(float b, float s) { return s <= 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f); }

// 1 where b + s exceeds 1, and for a white backdrop; 0 elsewhere, the line b + s = 1
// included (psd-tools' reading; Photoshop's images agree within their own rounding).
float HardMix(float b, float s) { return b + s > 1.0f + kEnd || b >= 1.0f - kEnd ? 1.0f : 0.0f; }

float Divide(float b, float s) {
  if (b <= kEnd) return 0.0f;
  if (s <= kEnd) return 1.0f;
  return std::min(1.0f, b / s);
}

// ---- non-separable ones, with the W3C helpers ----

float Lum(const float* c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

void ClipColour(float* c) {
  const float l = Lum(c);
  const float n = std::min({c[0], c[1], c[2]});
  const float x = std::max({c[0], c[1], c[2]});
  if (n < 0.0f)
    for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * l / (l - n);
  if (x > 1.0f)
    for (int i = 0; i < 3; ++i) c[i] = l + (c[i] - l) * (1.0f - l) / (x - l);
}

void SetLum(const float* c, float l, float* out) {
  const float d = l - Lum(c);
  for (int i = 0; i < 3; ++i) out[i] = c[i] + d;
  ClipColour(out);
}

float Sat(const float* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

void SetSat(const float* c, float s, float* out) {
  int hi = 0, lo = 0;
  for (int i = 1; i < 3; ++i) {
    if (c[i] > c[hi]) hi = i;
    if (c[i] < c[lo]) lo = i;
  }
  if (hi == lo) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const int mid = 3 - hi - lo;
  const float range = c[hi] - c[lo];
  if (range > 0.0f) {
    out[mid] = (c[mid] - c[lo]) * s / range;
    out[hi] = s;
  } else {
    out[mid] = out[hi] = 0.0f;
  }
  out[lo] = 0.0f;
}

void Hue(const float* b, const float* s, float* out) {
  float t[3];
  SetSat(s, Sat(b), t);
  SetLum(t, Lum(b), out);
}

void Saturation(const float* b, const float* s, float* out) {
  float t[3];
  SetSat(b, Sat(s), t);
  SetLum(t, Lum(b), out);
}

void Color(const float* b, const float* s, float* out) { SetLum(s, Lum(b), out); }
void Luminosity(const float* b, const float* s, float* out) { SetLum(b, Lum(s), out); }

void DarkerColor(const float* b, const float* s, float* out) {
  const float* pick = Lum(s) < Lum(b) ? s : b;
  std::memcpy(out, pick, 3 * sizeof(float));
}

void LighterColor(const float* b, const float* s, float* out) {
  const float* pick = Lum(s) > Lum(b) ? s : b;
  std::memcpy(out, pick, 3 * sizeof(float));
}

// ---- rows ----

// The W3C weights of source, blended and backdrop colour, already divided by the result
// alpha, which is stored. An opaque backdrop keeps an alpha of exactly 1.
struct Weights {
  float source, blended, backdrop;
};

inline Weights Mix(float* b, float as) {
  const float ab = b[3];
  if (ab == 1.0f) return {0.0f, as, 1.0f - as};  // the common case, without a division
  if (ab == 0.0f) {
    b[3] = as;
    return {1.0f, 0.0f, 0.0f};  // exactly the source's colour
  }
  const float ar = ab + as * (1.0f - ab);
  const float inv = 1.0f / ar;
  b[3] = ar;
  return {(1.0f - ab) * as * inv, as * ab * inv, (1.0f - as) * ab * inv};
}

void NormalRow(float* b, const float* s, size_t n, RowPlace) {
  for (size_t i = 0; i < n; ++i, b += 4, s += 4) {
    const float as = s[3];
    if (!(as > 0.0f)) continue;
    const Weights w = Mix(b, as);
    const float ws = w.source + w.blended;
    for (int c = 0; c < 3; ++c) b[c] = ws * s[c] + w.backdrop * b[c];
  }
}

void DissolveRow(float* b, const float* s, size_t n, RowPlace place) {
  for (size_t i = 0; i < n; ++i, b += 4, s += 4) {
    const float as = s[3];
    if (!(as > 0.0f) || !(DissolveThreshold(place.x + static_cast<int32_t>(i), place.y, place.seed) < as)) continue;
    std::memcpy(b, s, 3 * sizeof(float));
    b[3] = 1.0f;
  }
}

template <float (*F)(float, float)>
void SeparableRow(float* b, const float* s, size_t n, RowPlace) {
  for (size_t i = 0; i < n; ++i, b += 4, s += 4) {
    const float as = s[3];
    if (!(as > 0.0f)) continue;
    const Weights w = Mix(b, as);
    for (int c = 0; c < 3; ++c) b[c] = w.source * s[c] + w.blended * F(b[c], s[c]) + w.backdrop * b[c];
  }
}

template <void (*F)(const float*, const float*, float*)>
void NonSeparableRow(float* b, const float* s, size_t n, RowPlace) {
  for (size_t i = 0; i < n; ++i, b += 4, s += 4) {
    const float as = s[3];
    if (!(as > 0.0f)) continue;
    float blended[3];
    F(b, s, blended);
    const Weights w = Mix(b, as);
    for (int c = 0; c < 3; ++c) b[c] = w.source * s[c] + w.blended * blended[c] + w.backdrop * b[c];
  }
}

template <float (*F)(float, float)>
void SeparableColour(const float* b, const float* s, float* out) {
  for (int c = 0; c < 3; ++c) out[c] = F(b[c], s[c]);
}

struct ModeFunctions {
  BlendRow row;
  void (*colour)(const float*, const float*, float*);
};

template <float (*F)(float, float)>
constexpr ModeFunctions Separable() {
  return {SeparableRow<F>, SeparableColour<F>};
}

template <void (*F)(const float*, const float*, float*)>
constexpr ModeFunctions NonSeparable() {
  return {NonSeparableRow<F>, F};
}

// In the order of BlendMode.
constexpr ModeFunctions kFunctions[kBlendModeCount] = {
    {NormalRow, SeparableColour<Normal>},
    {DissolveRow, SeparableColour<Normal>},
    Separable<Darken>(),
    Separable<Multiply>(),
    Separable<ColorBurn>(),
    Separable<LinearBurn>(),
    NonSeparable<DarkerColor>(),
    Separable<Lighten>(),
    Separable<Screen>(),
    Separable<ColorDodge>(),
    Separable<LinearDodge>(),
    NonSeparable<LighterColor>(),
    Separable<Overlay>(),
    Separable<SoftLight>(),
    Separable<HardLight>(),
    Separable<VividLight>(),
    Separable<LinearLight>(),
    Separable<PinLight>(),
    Separable<HardMix>(),
    Separable<Difference>(),
    Separable<Exclusion>(),
    Separable<Subtract>(),
    Separable<Divide>(),
    NonSeparable<Hue>(),
    NonSeparable<Saturation>(),
    NonSeparable<Color>(),
    NonSeparable<Luminosity>(),
    {NormalRow, SeparableColour<Normal>},
};

uint32_t Scramble(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

size_t Index(BlendMode mode) { return std::min(static_cast<size_t>(mode), kBlendModeCount - 1); }

}  // namespace

std::optional<BlendMode> BlendModeFromKey(const char key[4]) {
  for (size_t i = 0; i < kBlendModeCount; ++i)
    if (std::memcmp(kModes[i].key, key, 4) == 0) return static_cast<BlendMode>(i);
  return std::nullopt;
}

const char* BlendModeKey(BlendMode mode) { return kModes[Index(mode)].key; }
const char* BlendModeName(BlendMode mode) { return kModes[Index(mode)].name; }

BlendRow BlendRowFor(BlendMode mode) { return kFunctions[Index(mode)].row; }

void BlendColour(BlendMode mode, const float backdrop[3], const float source[3], float out[3]) {
  kFunctions[Index(mode)].colour(backdrop, source, out);
}

float DissolveThreshold(int32_t x, int32_t y, uint32_t seed) {
  const uint32_t h = Scramble(Scramble(Scramble(seed) ^ static_cast<uint32_t>(x)) ^ static_cast<uint32_t>(y));
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

}  // namespace pelmor::psd
