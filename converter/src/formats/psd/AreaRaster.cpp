#include "formats/psd/AreaRaster.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelmor::psd {
namespace {

// A piece of edge within one texel's column: the texel gets dy times the part of it that
// lies right of the piece, the next texel the rest of dy, so that through the running sum
// every texel after it gets the whole dy.
void Put(float* cells, double cell, double middle, double dy) {
  const size_t c = static_cast<size_t>(cell);
  const double right = middle - cell;
  cells[c] += static_cast<float>(dy * (1 - right));
  cells[c + 1] += static_cast<float>(dy * right);
}

}  // namespace

AreaRaster::AreaRaster(size_t width, size_t rows)
    : width_(width), rows_(rows), stride_(width + 2), cells_(stride_ * rows) {}

void AreaRaster::Clear() { std::fill(cells_.begin(), cells_.end(), 0.0f); }

void AreaRaster::Line(double x0, double y0, double x1, double y1) {
  if (y0 == y1) return;
  double direction = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    direction = -1;
  }
  const double bottom = static_cast<double>(rows_);
  if (y1 <= 0 || y0 >= bottom) return;
  const double dxdy = (x1 - x0) / (y1 - y0);
  const double top = std::max(y0, 0.0);
  const double end = std::min(y1, bottom);
  for (size_t row = static_cast<size_t>(top); static_cast<double>(row) < end; ++row) {
    const double ya = std::max(top, static_cast<double>(row));
    const double yb = std::min(end, static_cast<double>(row + 1));
    const double xa = x0 + (ya - y0) * dxdy;
    const double xb = yb == y1 ? x1 : x0 + (yb - y0) * dxdy;
    AddToRow(row, xa, xb, direction * (yb - ya));
  }
}

// The piece of an edge within one row, dy its signed height there.
void AreaRaster::AddToRow(size_t row, double xa, double xb, double dy) {
  if (xa > xb) std::swap(xa, xb);
  const double width = static_cast<double>(width_);
  if (xa >= width) return;
  float* cells = &cells_[row * stride_];
  if (xb <= 0) {
    cells[0] += static_cast<float>(dy);
    return;
  }
  // What lies left of the band counts as if it ran down the band's left side.
  if (xa < 0) {
    const double left = dy * -xa / (xb - xa);
    cells[0] += static_cast<float>(left);
    dy -= left;
    xa = 0;
  }
  if (xb > width) {
    dy *= (width - xa) / (xb - xa);
    xb = width;
  }
  AddWithinRow(cells, xa, xb, dy);
}

// 0 <= xa <= xb <= width: the piece split where it crosses from one texel to the next.
void AreaRaster::AddWithinRow(float* cells, double xa, double xb, double dy) {
  const double first = std::floor(xa);
  if (xb <= first + 1) {
    Put(cells, first, (xa + xb) / 2, dy);
    return;
  }
  const double dyPerX = dy / (xb - xa);
  double x = xa;
  for (double edge = first + 1; x < xb; edge += 1) {
    const double to = std::min(edge, xb);
    Put(cells, edge - 1, (x + to) / 2, dyPerX * (to - x));
    x = to;
  }
}

void AreaRaster::Resolve(size_t row, FillRule rule, float* coverage) const {
  const float* cells = &cells_[row * stride_];
  double winding = 0;
  for (size_t x = 0; x < width_; ++x) {
    winding += cells[x];
    double v = std::fabs(winding);
    if (rule == FillRule::NonZero) {
      v = std::min(v, 1.0);
    } else if (v > 1) {
      v = std::fmod(v, 2.0);
      if (v > 1) v = 2 - v;
    }
    coverage[x] = static_cast<float>(v);
  }
}

}  // namespace pelmor::psd
