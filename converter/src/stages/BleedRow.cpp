#include "stages/BleedRow.h"

#include <cstddef>

#include "stages/BleedColumns.h"

namespace pelmor {

BleedRowScratch::BleedRowScratch(uint32_t width) : site(width), lift(width), num(width), den(width) {}

namespace {

// The sum of a site's colour, one texel or two equally near in its column.
struct Colour {
  uint32_t sum[3];
  uint32_t count;
};

Colour SiteColour(const Image& image, uint32_t y, uint32_t column, uint16_t site) {
  const uint32_t first = site & kSiteRow;
  const uint8_t* source = image.Row(first) + 4 * size_t{column};
  Colour c{{source[0], source[1], source[2]}, 1};
  if (site & kSiteTie) {  // the other lies as far on the other side of this row
    source = image.Row(2 * y - first) + 4 * size_t{column};
    for (size_t i = 0; i < 3; ++i) c.sum[i] += source[i];
    c.count = 2;
  }
  return c;
}

}  // namespace

// The parabolas (x - i)^2 + g_i^2 have whole coefficients: where two meet is a fraction of
// a numerator below 2^31 in magnitude and a denominator below 2^16, so products of two
// such are exact in 64 bits.
void BleedRow(Image& image, uint32_t y, const uint16_t* sites, const uint8_t* columnEmpty,
              BleedRowScratch& s) {
  const uint32_t w = image.width;
  uint8_t* row = image.Row(y);

  // The lower envelope. A parabola that only touches it at one point is kept, so that
  // every texel finds all the columns that are equally near.
  // A visible texel between two visible ones of its row is farther from every empty texel
  // of the row than one of those two, so its parabola never reaches the envelope where an
  // empty texel lies: it is left out.
  const auto visible = [&](uint32_t x) { return row[4 * size_t{x} + kAlpha] != 0; };
  uint32_t* __restrict site = s.site.data();
  int32_t* __restrict lift = s.lift.data();
  int32_t* __restrict num = s.num.data();
  int32_t* __restrict den = s.den.data();
  size_t k = 0;
  for (uint32_t q = 0; q < w; ++q) {
    if (columnEmpty[q]) continue;
    if (q > 0 && q + 1 < w && visible(q - 1) && visible(q) && visible(q + 1)) continue;
    const int32_t siteRow = sites[q] & kSiteRow;
    const int32_t g = siteRow - static_cast<int32_t>(y), dq = static_cast<int32_t>(q);
    const int32_t qLift = g * g + dq * dq;
    int32_t qNum = 0, qDen = 0;
    while (k > 0) {
      qNum = qLift - lift[k - 1];
      qDen = 2 * (dq - static_cast<int32_t>(site[k - 1]));
      if (k > 1 && int64_t{qNum} * den[k - 1] < int64_t{num[k - 1]} * qDen) {  // meets before the last one begins
        --k;
        continue;
      }
      break;
    }
    site[k] = q;
    lift[k] = qLift;
    num[k] = k == 0 ? 0 : qNum;
    den[k] = k == 0 ? 0 : qDen;
    ++k;
  }

  // Each parabola's colour is fetched once, for the run of texels it is nearest to.
  size_t at = 0;
  size_t fetched = k;
  uint8_t colour[3] = {0, 0, 0};
  for (uint32_t x = 0; x < w; ++x) {
    uint8_t* texel = row + 4 * size_t{x};
    if (texel[kAlpha] != 0) continue;
    const int64_t dx = x;
    while (at + 1 < k && num[at + 1] < dx * den[at + 1]) ++at;
    if (at + 1 < k && num[at + 1] == dx * den[at + 1]) {
      // Several columns are as near: the rounded average of all their sites.
      uint32_t sum[3] = {0, 0, 0};
      uint32_t count = 0;
      for (size_t j = at; j < k && (j == at || num[j] == dx * den[j]); ++j) {
        const Colour c = SiteColour(image, y, site[j], sites[site[j]]);
        for (size_t i = 0; i < 3; ++i) sum[i] += c.sum[i];
        count += c.count;
      }
      for (size_t i = 0; i < 3; ++i) texel[i] = static_cast<uint8_t>((sum[i] + count / 2) / count);
      continue;
    }
    if (fetched != at) {
      const Colour c = SiteColour(image, y, site[at], sites[site[at]]);
      for (size_t i = 0; i < 3; ++i) colour[i] = static_cast<uint8_t>(c.count == 1 ? c.sum[i] : (c.sum[i] + 1) >> 1);
      fetched = at;
    }
    for (size_t i = 0; i < 3; ++i) texel[i] = colour[i];
  }
}

}  // namespace pelmor
