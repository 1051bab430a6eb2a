// The compositor's work on one row of texels: samples to float, masks, and mixing two
// states of a backdrop. Texels are straight R, G, B, A floats.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/psd/LayerTree.h"

namespace pelmor::psd {

// The rows of encoded planes this thread decoded last, while it is held: a band of the
// compositor holds one, since it reads each plane's row in pieces. Without one each
// LoadSamples call decodes its rows anew. Held on the stack, not in the thread's own
// storage, whose destruction at a thread's end some C runtimes get wrong.
class EncodedRowCache {
 public:
  EncodedRowCache();
  ~EncodedRowCache();
  EncodedRowCache(const EncodedRowCache&) = delete;
  EncodedRowCache& operator=(const EncodedRowCache&) = delete;
  const uint8_t* Row(const EncodedPlane& plane, size_t y);

 private:
  struct CachedRow {
    uint64_t id = 0;
    size_t y = 0;
    std::vector<uint8_t> bytes;
  };
  std::array<CachedRow, 8> rows_;
  size_t next_ = 0;
  EncodedRowCache* outer_;
};

// n values of a plane from sample `first` on, in [0, 1], into out[0], out[stride], ...
void LoadSamples(const Samples& samples, size_t first, size_t n, size_t stride, float* out);

// n texels of a layer's planes from sample `first` on into rgba (R, G, B, A), each value as
// LoadSamples makes it; alpha 1 without an alpha plane.
void LoadTexels(const Samples* const colour[3], const Samples* alpha, size_t first, size_t n, float* rgba);

// Columns [begin, end) of the document.
struct Span {
  int32_t begin = 0;
  int32_t end = 0;
  bool Empty() const { return end <= begin; }
  size_t Size() const { return Empty() ? 0 : static_cast<size_t>(end - begin); }
};

Span Intersect(Span a, Span b);

// A rectangle's columns, and whether row y lies in it.
inline Span Columns(const Rect& r) { return {r.left, r.right}; }
inline bool HasRow(const Rect& r, int32_t y) { return y >= r.top && y < r.bottom; }

// Whether a mask takes part: present and not disabled.
inline bool Active(const std::optional<Mask>& mask) { return mask && !mask->disabled; }

// The columns of row y where the mask can be above 0 (all of `within` when its outside is).
Span MaskReach(const Mask& mask, int32_t y, Span within);

// Multiplies values[0], values[stride], ... (texels span.begin... of row y) by the mask.
void ApplyMask(const Mask& mask, int32_t y, Span span, size_t stride, float* values);

// backdrop moved towards after by weight[i] (1: after, 0: as it was), premultiplied, so
// that what after added fades as a whole: a pass-through group's opacity and mask.
void MixTowards(float* backdrop, const float* after, const float* weight, size_t n);

// The texel `after` would be had what made it from `before` covered it fully instead of
// by `coverage` (the inverse of MixTowards), clamped; left alone where coverage is about 0.
void AtFullCoverage(const float* before, float coverage, float* after);

}  // namespace pelmor::psd
