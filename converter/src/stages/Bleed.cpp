#include "stages/Bleed.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/FileAccess.h"
#include "stages/Parallel.h"

namespace pelmor {
namespace {

// For each texel, the row of the nearest visible texel of its own column (the texel's own
// row when it is visible), with kTie set when another lies as near on the other side (at
// 2y - row). Rows fit 15 bits, as no side exceeds 32768.
constexpr uint16_t kTie = 0x8000;
constexpr uint16_t kRowBits = 0x7FFF;

struct BufferDeleter {
  void operator()(uint16_t* p) const { platform::FreeBuffer(reinterpret_cast<uint8_t*>(p)); }
};

struct ColumnSites {
  std::unique_ptr<uint16_t[], BufferDeleter> site;  // width x height, as the image; the pass down fills it
  std::vector<uint8_t> empty;   // per column: it holds no visible texel at all
};

// A pass down and a pass up each column.
ColumnSites FindColumnSites(const Image& image, bool& anyVisible) {
  const uint32_t w = image.width;
  const uint32_t h = image.height;
  ColumnSites cs;
  // In huge pages: the pass down touches it from every thread at once, and faults on
  // small pages would queue up behind one another.
  cs.site.reset(reinterpret_cast<uint16_t*>(platform::AllocateBuffer(size_t{w} * h * sizeof(uint16_t))));
  if (!cs.site) throw std::bad_alloc();
  cs.empty.assign(w, 0);
  std::atomic<bool> visible{false};
  // One block of columns per core, each a whole number of cache lines of every row: a
  // pass is one long walk down the rows, so a core left with a second block would double
  // the time.
  const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
  const uint32_t block = std::max(16u, ((w + cores - 1) / cores + 15) / 16 * 16);
  ParallelFor((w + block - 1) / block, size_t{h} * block, [&](size_t begin, size_t end) {
    const uint32_t x0 = static_cast<uint32_t>(begin) * block;
    const uint32_t x1 = std::min(w, static_cast<uint32_t>(end) * block);
    // Pass down: the nearest visible row at or below y in the buffer, or kTie for none.
    // Written as selects, so that the compiler takes many columns at once.
    std::vector<uint16_t> last(x1 - x0, kTie);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* __restrict alpha = image.Row(y) + 4 * size_t{x0} + kAlpha;
      uint16_t* __restrict out = cs.site.get() + size_t{y} * w + x0;
      uint16_t* __restrict l = last.data();
      const uint16_t row = static_cast<uint16_t>(y);
      for (uint32_t i = 0; i < x1 - x0; ++i) {
        l[i] = alpha[4 * size_t{i}] != 0 ? row : l[i];
        out[i] = l[i];
      }
    }
    bool seen = false;
    for (uint32_t x = x0; x < x1; ++x) {
      cs.empty[x] = last[x - x0] == kTie;
      seen = seen || !cs.empty[x];
    }
    if (seen) visible = true;
    // Pass up: the nearest visible row at or above y (kNoRow for none), against the one
    // found below.
    constexpr int32_t kNoRow = 0x10000;
    std::vector<int32_t> above(x1 - x0, kNoRow);
    // A texel is visible exactly where the pass down found its own row, so this pass
    // reads the sites alone, not the image again.
    for (uint32_t y = h; y-- > 0;) {
      uint16_t* __restrict out = cs.site.get() + size_t{y} * w + x0;
      int32_t* __restrict a = above.data();
      const int32_t row = static_cast<int32_t>(y);
      for (uint32_t i = 0; i < x1 - x0; ++i) {
        int32_t& l = a[i];
        const int32_t below = out[i];
        l = below == row ? row : l;
        const int32_t up = l - row;                                  // huge when there is none
        const int32_t down = below == kTie ? kNoRow : row - below;  // likewise
        const int32_t site = up < down ? l : up == down && up != 0 ? (below | kTie) : below;
        out[i] = l == kNoRow ? static_cast<uint16_t>(below) : static_cast<uint16_t>(site);
      }
    }
  });
  anyVisible = visible;
  return cs;
}

struct RowScratch {
  std::vector<uint32_t> site;  // columns of the envelope's parabolas, left to right
  std::vector<double> lift;    // each one's g^2 + i^2
  std::vector<double> num;     // where each begins: num / den, den > 0 (den 0: from the start)
  std::vector<double> den;
};

// The parabolas (x - i)^2 + g_i^2 have whole coefficients: where two meet is a fraction
// of a numerator below 2^32 and a denominator below 2^17, so products of two such stay
// below 2^53 and every comparison in doubles is exact.
void BleedRow(Image& image, const ColumnSites& cs, uint32_t y, RowScratch& s) {
  const uint32_t w = image.width;
  uint8_t* row = image.Row(y);
  const uint16_t* sites = cs.site.get() + size_t{y} * w;

  bool anyEmpty = false;
  for (uint32_t x = 0; x < w && !anyEmpty; ++x) anyEmpty = row[4 * size_t{x} + kAlpha] == 0;
  if (!anyEmpty) return;

  // The lower envelope. A parabola that only touches it at one point is kept, so that
  // every texel finds all the columns that are equally near.
  // A visible texel between two visible ones of its row is farther from every empty texel
  // of the row's columns than one of those two, so its parabola never reaches the envelope
  // where an empty texel lies: it is left out.
  const auto visible = [&](uint32_t x) { return row[4 * size_t{x} + kAlpha] != 0; };
  size_t k = 0;
  for (uint32_t q = 0; q < w; ++q) {
    if (cs.empty[q]) continue;
    if (q > 0 && q + 1 < w && visible(q - 1) && visible(q) && visible(q + 1)) continue;
    const uint32_t siteRow = sites[q] & kRowBits;
    const double gq = siteRow > y ? siteRow - y : y - siteRow, dq = q;
    const double lift = gq * gq + dq * dq;
    double num = 0, den = 0;
    while (k > 0) {
      num = lift - s.lift[k - 1];
      den = 2.0 * (dq - s.site[k - 1]);
      if (k > 1 && num * s.den[k - 1] < s.num[k - 1] * den) {  // meets before the last one begins
        --k;
        continue;
      }
      break;
    }
    s.site[k] = q;
    s.lift[k] = lift;
    s.num[k] = k == 0 ? 0 : num;
    s.den[k] = k == 0 ? 0 : den;
    ++k;
  }

  size_t at = 0;
  for (uint32_t x = 0; x < w; ++x) {
    uint8_t* texel = row + 4 * size_t{x};
    const double dx = x;
    while (at + 1 < k && s.num[at + 1] < dx * s.den[at + 1]) ++at;
    if (texel[kAlpha] != 0) continue;
    uint32_t sum[3] = {0, 0, 0};
    uint32_t count = 0;
    for (size_t j = at; j < k && (j == at || s.num[j] == dx * s.den[j]); ++j) {
      const uint32_t column = s.site[j];
      const uint16_t site = sites[column];
      const uint32_t first = site & kRowBits;
      const uint8_t* source = image.Row(first) + 4 * size_t{column};
      for (size_t c = 0; c < 3; ++c) sum[c] += source[c];
      ++count;
      if (site & kTie) {
        // The other lies as far on the other side of this row.
        source = image.Row(2 * y - first) + 4 * size_t{column};
        for (size_t c = 0; c < 3; ++c) sum[c] += source[c];
        ++count;
      }
    }
    if (count == 1) {
      for (size_t c = 0; c < 3; ++c) texel[c] = static_cast<uint8_t>(sum[c]);
    } else if (count == 2) {
      for (size_t c = 0; c < 3; ++c) texel[c] = static_cast<uint8_t>((sum[c] + 1) >> 1);
    } else {
      for (size_t c = 0; c < 3; ++c) texel[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  }
}

}  // namespace

void Bleed(Image& image) {
  if (image.width == 0 || image.height == 0) return;
  bool anyVisible = false;
  const ColumnSites sites = FindColumnSites(image, anyVisible);
  if (!anyVisible) return;
  // A row costs its envelope and its empty texels' look-ups: some tens of operations each.
  ParallelFor(image.height, size_t{image.width} * 32, [&](size_t first, size_t last) {
    RowScratch s;
    s.site.resize(image.width);
    s.lift.resize(image.width);
    s.num.resize(image.width);
    s.den.resize(image.width);
    for (size_t y = first; y < last; ++y) BleedRow(image, sites, static_cast<uint32_t>(y), s);
  });
}

}  // namespace pelmor
