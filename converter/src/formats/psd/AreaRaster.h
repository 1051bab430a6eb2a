// Anti-aliased filling by exact area, the accumulation rasteriser of font renderers: each
// edge adds to the texels it crosses the signed area of the texel that lies to its right,
// and a running sum along each row turns those into the winding number averaged over each
// texel. Where no two edges cross within one texel, the coverage is the exact area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmor::psd {

enum class FillRule : uint8_t { NonZero, EvenOdd };

// A band of width x rows texels; coordinates are texels from its top-left corner. Edges
// may lie anywhere: above, below and right of the band they add nothing, left of it they
// add their winding to the whole row, as they would if the band went on.
class AreaRaster {
 public:
  // Throws std::bad_alloc when the band's cells cannot be had.
  AreaRaster(size_t width, size_t rows);

  size_t Width() const { return width_; }
  size_t Rows() const { return rows_; }

  void Clear();
  // One edge of a closed outline, in the outline's direction.
  void Line(double x0, double y0, double x1, double y1);
  // Row `row`'s coverage, Width() values in [0, 1].
  void Resolve(size_t row, FillRule rule, float* coverage) const;

 private:
  void AddToRow(size_t row, double xa, double xb, double dy);
  void AddWithinRow(float* cells, double xa, double xb, double dy);

  size_t width_;
  size_t rows_;
  size_t stride_;  // two cells beyond the width take what an edge on the right side adds
  std::vector<float> cells_;
};

}  // namespace pelmor::psd
