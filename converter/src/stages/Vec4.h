// Four floats, one texel's channels, as one SSE register where the target has SSE.
#pragma once

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define PELMOR_VEC4_SSE 1
#endif

namespace pelmor {

#ifdef PELMOR_VEC4_SSE
struct Vec4 {
  __m128 v;
  static Vec4 Zero() { return {_mm_setzero_ps()}; }
  // The unaligned load takes any float address, but four floats must be readable there.
  static Vec4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
  void Store(float* p) const { _mm_storeu_ps(p, v); }
  void AddScaled(float w, Vec4 x) { v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w), x.v)); }
};
#else
struct Vec4 {
  float v[4];
  static Vec4 Zero() { return {{0, 0, 0, 0}}; }
  static Vec4 Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
  void Store(float* p) const {
    for (int c = 0; c < 4; ++c) p[c] = v[c];
  }
  // One step of a weighted sum that starts from Zero(): adding 8 with weight 0.25 and then 4 with
  // weight 0.75 leaves 5 in that channel. The SSE form above must keep giving the same sum.
  void AddScaled(float w, Vec4 x) {
    for (int c = 0; c < 4; ++c) v[c] += w * x.v[c];
  }
};
#endif

}  // namespace pelmor
