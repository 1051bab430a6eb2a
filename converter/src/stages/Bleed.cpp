#include "stages/Bleed.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "stages/ParallelRows.h"

namespace pelmor {
namespace {

// No visible texel in the column at all.
constexpr uint16_t kNone = 0xFFFF;

// Distance from each texel to the nearest visible texel of its own column (0 for a
// visible one), from a pass down and a pass up each column.
std::vector<uint16_t> ColumnDistances(const Image& image, bool& anyVisible) {
  const uint32_t w = image.width;
  const uint32_t h = image.height;
  std::vector<uint16_t> g(size_t{w} * h);
  std::atomic<bool> visible{false};
  ParallelRows(w, [&](uint32_t x0, uint32_t x1) {
    std::vector<uint32_t> run(x1 - x0, kNone);
    bool seen = false;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = image.Row(y);
      uint16_t* out = g.data() + size_t{y} * w;
      for (uint32_t x = x0; x < x1; ++x) {
        uint32_t& r = run[x - x0];
        if (row[4 * size_t{x} + kAlpha] != 0) {
          r = 0;
          seen = true;
        } else if (r != kNone) {
          ++r;
        }
        out[x] = static_cast<uint16_t>(r);
      }
    }
    std::fill(run.begin(), run.end(), kNone);
    for (uint32_t y = h; y-- > 0;) {
      const uint8_t* row = image.Row(y);
      uint16_t* out = g.data() + size_t{y} * w;
      for (uint32_t x = x0; x < x1; ++x) {
        uint32_t& r = run[x - x0];
        if (row[4 * size_t{x} + kAlpha] != 0) r = 0;
        else if (r != kNone) ++r;
        if (r < out[x]) out[x] = static_cast<uint16_t>(r);
      }
    }
    if (seen) visible = true;
  }, h);
  anyVisible = visible;
  return g;
}

// Where a parabola of the lower envelope begins: the exact fraction num / den (den > 0).
struct Boundary {
  int64_t num = 0;
  int64_t den = 1;
  bool minusInfinity = true;
};

bool Before(const Boundary& b, int64_t x) { return !b.minusInfinity && b.num < x * b.den; }  // b < x
bool At(const Boundary& b, int64_t x) { return !b.minusInfinity && b.num == x * b.den; }     // b == x
bool Less(const Boundary& a, const Boundary& b) {                                            // a < b
  if (b.minusInfinity) return false;
  if (a.minusInfinity) return true;
  return a.num * b.den < b.num * a.den;
}

// Where the parabolas of columns p < q, (x - i)^2 + g_i^2, meet.
Boundary Meet(int64_t p, int64_t gp, int64_t q, int64_t gq) {
  return {(gq * gq + q * q) - (gp * gp + p * p), 2 * (q - p), false};
}

struct RowScratch {
  std::vector<uint32_t> site;  // columns of the envelope's parabolas, left to right
  std::vector<Boundary> from;  // where each begins
};

void BleedRow(Image& image, const std::vector<uint16_t>& g, uint32_t y, RowScratch& s) {
  const uint32_t w = image.width;
  const uint32_t h = image.height;
  uint8_t* row = image.Row(y);
  const uint16_t* gy = g.data() + size_t{y} * w;

  bool anyEmpty = false;
  for (uint32_t x = 0; x < w && !anyEmpty; ++x) anyEmpty = row[4 * size_t{x} + kAlpha] == 0;
  if (!anyEmpty) return;

  // The lower envelope. A parabola that only touches it at one point is kept, so that
  // every texel finds all the columns that are equally near.
  size_t k = 0;
  for (uint32_t q = 0; q < w; ++q) {
    if (gy[q] == kNone) continue;
    Boundary b;
    while (k > 0) {
      const uint32_t p = s.site[k - 1];
      b = Meet(p, gy[p], q, gy[q]);
      if (k > 1 && Less(b, s.from[k - 1])) {
        --k;
        continue;
      }
      break;
    }
    if (k == 0) b = Boundary{};
    s.site[k] = q;
    s.from[k] = b;
    ++k;
  }

  size_t at = 0;
  for (uint32_t x = 0; x < w; ++x) {
    uint8_t* texel = row + 4 * size_t{x};
    while (at + 1 < k && Before(s.from[at + 1], x)) ++at;
    if (texel[kAlpha] != 0) continue;
    uint32_t sum[3] = {0, 0, 0};
    uint32_t count = 0;
    for (size_t j = at; j < k && (j == at || At(s.from[j], x)); ++j) {
      const uint32_t column = s.site[j];
      const uint32_t d = gy[column];
      // The nearest visible texels of that column lie d rows above or below, or both.
      for (const int64_t r : {int64_t{y} - d, int64_t{y} + d}) {
        if (r < 0 || r >= int64_t{h}) continue;
        const uint8_t* source = image.Row(static_cast<uint32_t>(r)) + 4 * size_t{column};
        if (source[kAlpha] == 0) continue;
        for (size_t c = 0; c < 3; ++c) sum[c] += source[c];
        ++count;
        if (d == 0) break;
      }
    }
    for (size_t c = 0; c < 3; ++c) texel[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
  }
}

}  // namespace

void Bleed(Image& image) {
  if (image.width == 0 || image.height == 0) return;
  bool anyVisible = false;
  const std::vector<uint16_t> g = ColumnDistances(image, anyVisible);
  if (!anyVisible) return;
  ParallelRows(image.height, [&](uint32_t first, uint32_t last) {
    RowScratch s;
    s.site.resize(image.width);
    s.from.resize(image.width);
    for (uint32_t y = first; y < last; ++y) BleedRow(image, g, y, s);
  }, image.width);
}

}  // namespace pelmor
