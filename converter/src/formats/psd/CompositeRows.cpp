/*
 * Brings plane samples, stored as plain vectors or as encoded rows, to floats in [0, 1], scales
 * them by masks and blends backdrop states by weight. Encoded planes are read through the row
 * cache that `current` points to on this thread; the loaders and ApplyMask put a temporary one
 * there when none is held. LoadTexels takes a one-pass route for matching 8-bit encoded planes and
 * otherwise calls LoadSamples once per channel. MixTowards and AtFullCoverage do their arithmetic
 * on premultiplied colour, but take and leave straight texels.
 */
#include "formats/psd/CompositeRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "formats/psd/PackBits.h"

namespace pelmor::psd {
namespace {

// Integers are scaled by their type's largest value, so a byte of 128 gives about 0.502; floats
// are cut to the range instead.
template <class T>
float Value(T v) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return static_cast<float>(v) * (1.0f / 255.0f);
  } else if constexpr (std::is_same_v<T, uint16_t>) {
    return static_cast<float>(v) * (1.0f / 65535.0f);
  } else {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN too is 0
  }
}

// The cache the innermost holder on this thread keeps; a plain pointer, which needs no
// destruction when the thread ends.
thread_local EncodedRowCache* current = nullptr;

// Encoded samples are big-endian: at depth 16 the bytes 0x80 0x00 make 32768, about 0.5. Any depth
// other than 8 or 16 is read as a four-byte float.
float EncodedValue(const uint8_t* p, unsigned depth) {
  if (depth == 8) return Value(p[0]);
  if (depth == 16) return Value(static_cast<uint16_t>(p[0] << 8 | p[1]));
  const uint32_t bits = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  float f;
  std::memcpy(&f, &bits, 4);
  return Value(f);
}

// The range may cross row ends, so it is split by row: with width 100, first 250 and n 120, it
// takes 50 samples from column 50 of row 2, then 70 from the start of row 3.
void LoadEncoded(const EncodedPlane& e, size_t first, size_t n, size_t stride, float* out) {
  const size_t bytes = e.depth / 8u;
  std::optional<EncodedRowCache> own;
  // The constructor sets `current`, so the reference below must be taken after this; when `own`
  // goes out of scope `current` is null again.
  if (!current) own.emplace();
  EncodedRowCache& cache = *current;
  while (n > 0) {
    const size_t y = first / e.width, x = first % e.width;
    const size_t count = std::min(n, size_t{e.width} - x);
    const uint8_t* row = cache.Row(e, y) + x * bytes;
    if (e.depth == 8) {
      for (size_t i = 0; i < count; ++i) out[i * stride] = Value(row[i]);
    } else {
      for (size_t i = 0; i < count; ++i) out[i * stride] = EncodedValue(row + i * bytes, e.depth);
    }
    out += count * stride;
    first += count;
    n -= count;
  }
}

}  // namespace

// Caches nest as a stack through outer_, so they must be destroyed on the same thread in the
// reverse order of their construction.
EncodedRowCache::EncodedRowCache() : outer_(current) { current = this; }

EncodedRowCache::~EncodedRowCache() { current = outer_; }

// The pointer returned for a decoded row lasts only until its slot is reused or the cache ends;
// raw planes bypass the slots and point into their own data.
const uint8_t* EncodedRowCache::Row(const EncodedPlane& e, size_t y) {
  const size_t rowBytes = size_t{e.width} * e.depth / 8;
  if (e.raw) return e.raw + y * rowBytes;
  // The size check also keeps an unused slot, whose id and y are 0 but whose bytes are empty, from
  // passing for row 0 of a plane with id 0.
  for (CachedRow& c : rows_)
    if (c.id == e.id && c.y == y && c.bytes.size() == rowBytes) return c.bytes.data();
  CachedRow& c = rows_[next_];
  // Slots are replaced in turn, oldest decoded first, whatever was read since.
  next_ = (next_ + 1) % rows_.size();
  c.bytes.resize(rowBytes);
  c.id = e.id;
  c.y = y;
  const std::vector<const uint8_t*>& rows = *e.rows;
  // A row's packed length is the distance to the next row's start, so `rows` needs one more
  // pointer after the last row.
  DecodePackBitsRow(c.bytes.data(), rows[y], static_cast<size_t>(rows[y + 1] - rows[y]), rowBytes);
  return c.bytes.data();
}

void LoadSamples(const Samples& samples, size_t first, size_t n, size_t stride, float* out) {
  std::visit(
      [&](const auto& plane) {
        if constexpr (std::is_same_v<std::decay_t<decltype(plane)>, EncodedPlane>) {
          LoadEncoded(plane, first, n, stride, out);
        } else {
          const auto* p = plane.data() + first;
          for (size_t i = 0; i < n; ++i) out[i * stride] = Value(p[i]);
        }
      },
      samples);
}

namespace {

const EncodedPlane* Bytes(const Samples* samples) {
  const EncodedPlane* e = samples ? std::get_if<EncodedPlane>(samples) : nullptr;
  return e && e->depth == 8 ? e : nullptr;
}

// The four planes' rows interleaved in one pass, rather than one strided pass each.
void LoadByteTexels(const EncodedPlane* const planes[4], size_t first, size_t n, float* rgba) {
  std::optional<EncodedRowCache> own;
  if (!current) own.emplace();
  EncodedRowCache& cache = *current;
  const size_t width = planes[0]->width;
  while (n > 0) {
    const size_t y = first / width, x = first % width;
    const size_t count = std::min(n, width - x);
    const uint8_t* rows[4];
    for (int c = 0; c < 4; ++c) rows[c] = planes[c] ? cache.Row(*planes[c], y) + x : nullptr;
    const uint8_t *r = rows[0], *g = rows[1], *b = rows[2], *a = rows[3];
    if (a) {
      for (size_t i = 0; i < count; ++i, rgba += 4) {
        rgba[0] = Value(r[i]);
        rgba[1] = Value(g[i]);
        rgba[2] = Value(b[i]);
        rgba[3] = Value(a[i]);
      }
    } else {
      for (size_t i = 0; i < count; ++i, rgba += 4) {
        rgba[0] = Value(r[i]);
        rgba[1] = Value(g[i]);
        rgba[2] = Value(b[i]);
        rgba[3] = 1.0f;
      }
    }
    first += count;
    n -= count;
  }
}

}  // namespace

void LoadTexels(const Samples* const colour[3], const Samples* alpha, size_t first, size_t n, float* rgba) {
  const EncodedPlane* planes[4] = {Bytes(colour[0]), Bytes(colour[1]), Bytes(colour[2]), Bytes(alpha)};
  // The one-pass route splits rows by the first plane's width, so the others must share it.
  // `planes[3] || !alpha` tells a missing alpha, which becomes 1, from one in another format,
  // which needs the general route.
  const bool bytes = planes[0] && planes[1] && planes[2] && (planes[3] || !alpha) &&
                     planes[1]->width == planes[0]->width && planes[2]->width == planes[0]->width &&
                     (!planes[3] || planes[3]->width == planes[0]->width);
  if (bytes) return LoadByteTexels(planes, first, n, rgba);
  for (size_t c = 0; c < 3; ++c) LoadSamples(*colour[c], first, n, 4, rgba + c);
  if (alpha)
    LoadSamples(*alpha, first, n, 4, rgba + 3);
  else
    for (size_t i = 0; i < n; ++i) rgba[4 * i + 3] = 1.0f;
}

Span Intersect(Span a, Span b) { return {std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

// The result may have its end before its begin when the columns don't meet; Span::Empty counts
// that as empty.
Span MaskReach(const Mask& mask, int32_t y, Span within) {
  if (mask.outside > 0.0f) return within;
  if (!HasRow(mask.rect, y)) return {within.begin, within.begin};
  return Intersect(within, Columns(mask.rect));
}

void ApplyMask(const Mask& mask, int32_t y, Span span, size_t stride, float* values) {
  Span inside = HasRow(mask.rect, y) ? Intersect(span, Columns(mask.rect)) : Span{span.begin, span.begin};
  // An empty overlap is moved to the span's start so that the second loop below covers the whole
  // span. For span [0, 10) and mask columns [20, 30) the overlap is {20, 10}, and the first loop
  // would otherwise run on to column 19, past the values.
  if (inside.Empty()) inside = {span.begin, span.begin};
  if (mask.outside != 1.0f) {
    for (int32_t x = span.begin; x < inside.begin; ++x)
      values[static_cast<size_t>(x - span.begin) * stride] *= mask.outside;
    for (int32_t x = inside.end; x < span.end; ++x)
      values[static_cast<size_t>(x - span.begin) * stride] *= mask.outside;
  }
  if (inside.Empty()) return;
  const size_t width = static_cast<size_t>(mask.rect.Width());
  const size_t rowStart =
      static_cast<size_t>(y - mask.rect.top) * width + static_cast<size_t>(inside.begin - mask.rect.left);
  float* v = values + static_cast<size_t>(inside.begin - span.begin) * stride;
  if (const EncodedPlane* e = Bytes(&mask.samples)) {
    // Straight from the decoded row, which lies whole within the mask's row.
    std::optional<EncodedRowCache> own;
    if (!current) own.emplace();
    // Dividing by the rectangle's width gives the row, which relies on the plane being exactly as
    // wide as the rectangle.
    const uint8_t* m = current->Row(*e, rowStart / width) + rowStart % width;
    for (size_t i = 0, n = inside.Size(); i < n; ++i, v += stride) *v *= Value(m[i]);
    return;
  }
  // Loaded in pieces so that a long row needs no buffer of its own.
  constexpr size_t kPiece = 256;
  float piece[kPiece];
  for (size_t done = 0, n = inside.Size(); done < n;) {
    const size_t count = std::min(kPiece, n - done);
    LoadSamples(mask.samples, rowStart + done, count, 1, piece);
    for (size_t i = 0; i < count; ++i, v += stride) *v *= piece[i];
    done += count;
  }
}

// Weighting colour by alpha keeps a faint texel from counting as much as a solid one. From alpha
// 0.5, colour 0.2 towards alpha 1, colour 0.8 at weight 0.5, alpha becomes 0.75 and colour (0.1 +
// 0.5 * (0.8 - 0.1)) / 0.75 = 0.6, not the plain mean 0.5.
void MixTowards(float* backdrop, const float* after, const float* weight, size_t n) {
  for (size_t i = 0; i < n; ++i, backdrop += 4, after += 4) {
    const float w = weight[i];
    if (!(w > 0.0f)) continue;
    const float a0 = backdrop[3], a1 = after[3];
    const float a = a0 + w * (a1 - a0);
    // No alpha is left to divide by, so the texel becomes transparent black.
    if (!(a > 0.0f)) {
      backdrop[0] = backdrop[1] = backdrop[2] = backdrop[3] = 0.0f;
      continue;
    }
    const float inv = 1.0f / a;
    for (int c = 0; c < 3; ++c) {
      const float p0 = a0 * backdrop[c];
      backdrop[c] = (p0 + w * (a1 * after[c] - p0)) * inv;
    }
    backdrop[3] = a;
  }
}

// Solves MixTowards's equation for its `after`: with before at alpha 0.5, colour 0.2, a result of
// alpha 0.75, colour 0.6 and coverage 0.5, alpha is (0.75 - 0.25) * 2 = 1 and colour (0.45 - 0.05)
// * 2 = 0.8.
void AtFullCoverage(const float* before, float coverage, float* after) {
  // Dividing by a smaller coverage would magnify rounding errors more than a thousandfold.
  if (!(coverage > 1.0f / 1024)) return;
  const float keep = 1.0f - coverage, inv = 1.0f / coverage;
  const float a = std::clamp((after[3] - keep * before[3]) * inv, 0.0f, 1.0f);
  if (!(a > 0.0f)) {
    after[0] = after[1] = after[2] = after[3] = 0.0f;
    return;
  }
  for (int c = 0; c < 3; ++c) {
    const float p = (after[3] * after[c] - keep * before[3] * before[c]) * inv;
    after[c] = std::clamp(p / a, 0.0f, 1.0f);
  }
  // Stored last, because the colour loop still needs the old alpha to premultiply.
  after[3] = a;
}

}  // namespace pelmor::psd
