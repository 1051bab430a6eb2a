#include "formats/psd/PathCoverage.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "raw/RawFormat.h"
#include "formats/psd/AreaRaster.h"

namespace pelmor::psd {
namespace {

constexpr size_t kBandRows = 64;
// How far a flattened curve may stray inside the true one, in texels. Photoshop's own
// outlines lie about as far inside: a finer flattening moves edges away from its pixels.
constexpr double kFlatness = 1.0 / 16;
// Halving a curve divides its bend by four; 20 halvings flatten any curve a document can
// hold, so this only bounds the work.
constexpr int kMaxDepth = 20;
// Photoshop fills a shape's outlines even-odd: where an outline crosses itself, the part
// it encloses twice stays open.
constexpr FillRule kShapeRule = FillRule::EvenOdd;

struct Point {
  double x;
  double y;
};

Point Mid(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// The path's fractions in texels of one band.
struct Placement {
  double documentWidth;
  double documentHeight;
  double left;  // the band's top-left corner, in document texels
  double top;
  Point operator()(const PathPoint& p) const { return {p.x * documentWidth - left, p.y * documentHeight - top}; }
};

// Adaptive flattening: a curve is halved until it lies within kFlatness of its chord (by
// the bound 3/4 of its largest second difference). Parts that miss the band are dropped
// and parts wholly left of it drawn as their chord, which adds the same winding there.
void AddCubic(AreaRaster& raster, Point p0, Point p1, Point p2, Point p3, int depth) {
  const double minY = std::min({p0.y, p1.y, p2.y, p3.y});
  const double maxY = std::max({p0.y, p1.y, p2.y, p3.y});
  const double minX = std::min({p0.x, p1.x, p2.x, p3.x});
  const double maxX = std::max({p0.x, p1.x, p2.x, p3.x});
  if (maxY <= 0 || minY >= static_cast<double>(raster.Rows()) || minX >= static_cast<double>(raster.Width())) return;
  const double ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
  const double bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
  const double bend = std::max(ax * ax + ay * ay, bx * bx + by * by) * (9.0 / 16);
  if (maxX <= 0 || depth == kMaxDepth || bend <= kFlatness * kFlatness) {
    raster.Line(p0.x, p0.y, p3.x, p3.y);
    return;
  }
  const Point p01 = Mid(p0, p1), p12 = Mid(p1, p2), p23 = Mid(p2, p3);
  const Point p012 = Mid(p01, p12), p123 = Mid(p12, p23);
  const Point half = Mid(p012, p123);
  AddCubic(raster, p0, p01, p012, half, depth + 1);
  AddCubic(raster, half, p123, p23, p3, depth + 1);
}

void AddSubpath(AreaRaster& raster, const Subpath& subpath, const Placement& at) {
  const std::vector<PathKnot>& knots = subpath.knots;
  for (size_t i = 0; i < knots.size(); ++i) {
    const PathKnot& from = knots[i];
    const PathKnot& to = knots[(i + 1) % knots.size()];
    if (i + 1 == knots.size() && !subpath.closed) {
      const Point a = at(from.anchor), b = at(to.anchor);
      raster.Line(a.x, a.y, b.x, b.y);
    } else {
      AddCubic(raster, at(from.anchor), at(from.leaving), at(to.preceding), at(to.anchor), 0);
    }
  }
}

// A run of subpaths filled as one shape, and how it joins the shapes before it.
struct Shape {
  size_t first;
  size_t end;
  PathOperation operation;
  double top;  // the rows its knots span, in document texels (none: top > bottom)
  double bottom;
};

std::vector<Shape> ShapesOf(const VectorPath& path, double documentHeight) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  std::vector<Shape> shapes;
  for (size_t i = 0; i < path.subpaths.size(); ++i) {
    const Subpath& subpath = path.subpaths[i];
    if (subpath.operation != PathOperation::WithPrevious || shapes.empty()) {
      const PathOperation op =
          subpath.operation == PathOperation::WithPrevious ? PathOperation::Combine : subpath.operation;
      shapes.push_back({i, i, op, kNone, -kNone});
    }
    Shape& shape = shapes.back();
    shape.end = i + 1;
    for (const PathKnot& k : subpath.knots)
      for (const PathPoint& p : {k.preceding, k.anchor, k.leaving}) {
        shape.top = std::min(shape.top, p.y * documentHeight);
        shape.bottom = std::max(shape.bottom, p.y * documentHeight);
      }
  }
  return shapes;
}

float Join(PathOperation op, float a, float b) {
  switch (op) {
    case PathOperation::Exclude: return a + b - 2 * a * b;
    case PathOperation::Subtract: return a * (1 - b);
    case PathOperation::Intersect: return a * b;
    default: return a + b - a * b;
  }
}

// One band of rows: every shape drawn and joined into out (rows x raster.Width()).
void DrawBand(const VectorPath& path, const std::vector<Shape>& shapes, const Placement& at, size_t rows,
              AreaRaster& raster, std::vector<float>& row, float* out) {
  const size_t width = raster.Width();
  for (const Shape& shape : shapes) {
    // A shape that misses the band covers none of it.
    if (shape.bottom <= at.top || shape.top >= at.top + static_cast<double>(rows)) {
      if (shape.operation == PathOperation::Intersect) std::fill(out, out + rows * width, 0.0f);
      continue;
    }
    raster.Clear();
    for (size_t i = shape.first; i < shape.end; ++i) AddSubpath(raster, path.subpaths[i], at);
    for (size_t r = 0; r < rows; ++r) {
      raster.Resolve(r, kShapeRule, row.data());
      float* dst = out + r * width;
      for (size_t x = 0; x < width; ++x) dst[x] = Join(shape.operation, dst[x], row[x]);
    }
  }
}

}  // namespace

ConvertResult RasterisePath(const VectorPath& path, uint32_t documentWidth, uint32_t documentHeight,
                            const TexelArea& area, float* coverage) {
  if (!documentWidth || !documentHeight || documentWidth > kMaxSide || documentHeight > kMaxSide ||
      area.width > kMaxSide || area.height > kMaxSide)
    return PELMOR_ERROR_INVALID_DATA;
  const size_t width = area.width, height = area.height;
  if (!width || !height) return PELMOR_OK;
  try {
    const std::vector<Shape> shapes = ShapesOf(path, documentHeight);
    float start = shapes.empty() && path.startsFilled ? 1.0f : 0.0f;
    if (!shapes.empty() && (shapes[0].operation == PathOperation::Subtract ||
                            shapes[0].operation == PathOperation::Intersect))
      start = 1.0f;
    AreaRaster raster(width, std::min(height, kBandRows));
    std::vector<float> row(width);
    for (size_t top = 0; top < height; top += kBandRows) {
      const size_t rows = std::min(kBandRows, height - top);
      float* out = coverage + top * width;
      std::fill(out, out + rows * width, start);
      const Placement at{static_cast<double>(documentWidth), static_cast<double>(documentHeight),
                         static_cast<double>(area.left), static_cast<double>(area.top) + static_cast<double>(top)};
      DrawBand(path, shapes, at, rows, raster, row, out);
      if (path.invert)
        for (float* v = out; v != out + rows * width; ++v) *v = 1 - *v;
    }
  } catch (const std::bad_alloc&) {
    return PELMOR_ERROR_NOT_ENOUGH_MEMORY;
  }
  return PELMOR_OK;
}

}  // namespace pelmor::psd
