// Vector paths: the records of hand-made 'vmsk' blocks, and their coverage against exact
// areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "PathBlocks.h"
#include "formats/psd/PathCoverage.h"
#include "formats/psd/VectorPath.h"

namespace pelmor::psd {
namespace {

using pelmor_test::Bytes;
using pelmor_test::PathBlock;
using pelmor_test::Texels;

// Checks two stages: ReadVectorPath, which parses bytes into subpaths and flags, and
// RasterisePath, which turns those into one share of coverage per texel. PathBlock writes the
// input from texel coordinates, so the expected values can be worked out in the same units. The
// record tests inspect the parsed path directly. The coverage tests parse through Read first, so a
// broken reader shows up in both groups and the record tests are the ones to look at first. In
// most coverage tests Rasterise then fills a Plane, and ExpectPlane compares it with a formula
// computed apart from the rasteriser. The tests share no mutable state, so their order does not
// matter.
constexpr ConvertResult kInvalid = PELMOR_ERROR_INVALID_DATA;

// For blocks that must be readable. A refusal is recorded as a failure but does not stop the test,
// since a fatal gtest assertion cannot be used in a function that returns a value. Callers that
// index into the subpaths should therefore check their count first.
VectorPath Read(const Bytes& block) {
  VectorPath path;
  EXPECT_EQ(ReadVectorPath(block.data(), block.size(), path), PELMOR_OK);
  return path;
}

// --- records -----------------------------------------------------------------------------

struct Outline {
  // The parts of a subpath that can be compared without its coordinates; KnotPoints checks those.
  bool closed;
  PathOperation operation;
  size_t knots;
  // Memberwise equality lets EXPECT_EQ compare whole lists, so a missing, extra or reordered
  // subpath fails as well.
  bool operator==(const Outline&) const = default;
};

// Keeps the subpaths in file order, which matters because their operations are applied in that
// order.
std::vector<Outline> OutlinesOf(const VectorPath& path) {
  std::vector<Outline> out;
  for (const Subpath& s : path.subpaths) out.push_back({s.closed, s.operation, s.knots.size()});
  return out;
}

TEST(VectorPathRecords, SubpathsFlagsAndOperations) {
  using P = PathBlock;
  using Op = PathOperation;
  // What one block must parse to: its subpaths, then the three flags from the header and the
  // initial fill.
  struct Case {
    const char* name;
    Bytes block;
    std::vector<Outline> outlines;
    bool invert, notLinked, disabled, startsFilled;
  };
  // The rows also pin some lenient readings: fill rule, clipboard and initial fill records add no
  // subpath, the unknown operation 7 is read as Combine, and a length record with count 0 still
  // yields a subpath with no knots. Header flags of 7 set all three booleans, while 1 sets only
  // the inversion. The two zero bytes round 8 + 5 * 26 = 138 up to 140 and are accepted as
  // padding.
  const Case cases[] = {
      {"rectangle", P(16, 16).FillRuleRecord().InitialFill(0).Rect(1, 2, 9, 7).bytes(), {{true, Op::Combine, 4}},
       false, false, false, false},
      {"ellipse", P(16, 16).Clipboard().Ellipse({8, 8}, 5, 3).bytes(), {{true, Op::Combine, 4}}, false, false,
       false, false},
      {"open path", P(16, 16).Polygon({{1, 1}, {9, 2}, {4, 8}}, P::kCombine, false).bytes(),
       {{false, Op::Combine, 3}}, false, false, false, false},
      {"each operation",
       P(16, 16)
           .Rect(0, 0, 4, 4, P::kCombine)
           .Rect(1, 1, 5, 5, P::kSubtract)
           .Rect(2, 2, 6, 6, P::kIntersect)
           .Rect(3, 3, 7, 7, P::kExclude)
           .Rect(4, 4, 8, 8, P::kWithPrevious)
           .Rect(5, 5, 9, 9, 7)
           .bytes(),
       {{true, Op::Combine, 4},
        {true, Op::Subtract, 4},
        {true, Op::Intersect, 4},
        {true, Op::Exclude, 4},
        {true, Op::WithPrevious, 4},
        {true, Op::Combine, 4}},
       false, false, false, false},
      {"flags and initial fill", P(16, 16, 7).FillRuleRecord().InitialFill(1).bytes(), {}, true, true, true, true},
      {"invert only", P(16, 16, 1).InitialFill(0).bytes(), {}, true, false, false, false},
      {"an empty subpath", P(16, 16).Length(true, 0).Rect(1, 1, 2, 2).bytes(),
       {{true, Op::Combine, 0}, {true, Op::Combine, 4}}, false, false, false, false},
      {"padding to 4 bytes", P(16, 16).Rect(1, 1, 2, 2).Zeros(2).bytes(), {{true, Op::Combine, 4}}, false, false,
       false, false},
  };
  for (const Case& c : cases) {
    // Names the row in failure messages, as the expectations below are shared by all rows.
    SCOPED_TRACE(c.name);
    const VectorPath path = Read(c.block);
    EXPECT_EQ(OutlinesOf(path), c.outlines);
    EXPECT_EQ(path.invert, c.invert);
    EXPECT_EQ(path.notLinked, c.notLinked);
    EXPECT_EQ(path.disabled, c.disabled);
    EXPECT_EQ(path.startsFilled, c.startsFilled);
  }
}

// Fixed point read as fractions of the document, vertical before horizontal in the file.
TEST(VectorPathRecords, KnotPoints) {
  // The document is deliberately not square, so swapping the axes or dividing by the wrong side
  // gives wrong numbers. The rectangle reaches outside the document to cover fractions below 0 and
  // above 1.
  const VectorPath path = Read(PathBlock(16, 8).Ellipse({8, 4}, 4, 2).Rect(-16, -8, 32, 4).bytes());
  ASSERT_EQ(path.subpaths.size(), 2u);
  const PathKnot& top = path.subpaths[0].knots[0];
  // The ellipse's top is at texel (8, 2), so the fractions are 8 / 16 = 0.5 and 2 / 8 = 0.25. Both
  // are exact in binary fixed point, hence no tolerance beyond that of the double comparison.
  EXPECT_DOUBLE_EQ(top.anchor.x, 0.5);
  EXPECT_DOUBLE_EQ(top.anchor.y, 0.25);
  // 0.5522847498 is the usual handle length for a quarter circle drawn as one cubic Bézier, scaled
  // here by the horizontal radius of 4. The result, about 0.3619, has no exact fixed-point form,
  // so one step of 2^-24 is allowed.
  EXPECT_NEAR(top.preceding.x, (8 - 0.5522847498 * 4) / 16, 1.0 / (1 << 24));
  EXPECT_NEAR(top.leaving.x, (8 + 0.5522847498 * 4) / 16, 1.0 / (1 << 24));
  EXPECT_DOUBLE_EQ(top.leaving.y, 0.25);
  EXPECT_TRUE(top.linked);
  const PathKnot& corner = path.subpaths[1].knots[0];
  EXPECT_DOUBLE_EQ(corner.anchor.x, -1.0);
  EXPECT_DOUBLE_EQ(corner.anchor.y, -1.0);
  EXPECT_FALSE(corner.linked);
  // 32 / 16 = 2: a whole document width beyond the right edge, kept as it is and not clamped.
  EXPECT_DOUBLE_EQ(path.subpaths[1].knots[2].anchor.x, 2.0);
}

TEST(VectorPathRecords, RefusedBlocks) {
  using P = PathBlock;
  struct Case {
    const char* name;
    Bytes block;
  };
  // The rule behind most rows is that a length record must be followed by exactly as many knots as
  // it announces, with no other record between them. The rest cover a block too short for its
  // header, another version, an unknown selector, and a remainder of 4 bytes, which is too long to
  // be padding.
  const Case cases[] = {
      {"empty", {}},
      {"no flags", Bytes{0, 0, 0, 3}},
      {"version 2", P(16, 16, 0, 2).Rect(1, 1, 2, 2).bytes()},
      {"unknown record", P(16, 16).U16(9).Zeros(24).bytes()},
      {"knot outside a subpath", P(16, 16).Corner(true, {1, 1}).bytes()},
      {"count beyond the block", P(16, 16).Length(true, 5).Corner(true, {1, 1}).Corner(true, {2, 1}).bytes()},
      {"count of 65535 in a short block", P(16, 16).Length(true, 65535).Corner(true, {1, 1}).bytes()},
      {"count short of its knots", P(16, 16).Length(true, 1).Corner(true, {1, 1}).Corner(true, {2, 1}).bytes()},
      {"a length record among the knots",
       P(16, 16).Length(true, 2).Corner(true, {1, 1}).Length(true, 0).Corner(true, {2, 1}).bytes()},
      {"a fill record among the knots", P(16, 16).Length(false, 2).Corner(false, {1, 1}).FillRuleRecord().bytes()},
      {"4 bytes left over", P(16, 16).Rect(1, 1, 2, 2).Zeros(4).bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorPath path;
    // Leftovers from an earlier use of the path. A refused read has to clear them, or a caller
    // could go on to draw stale or half-read subpaths.
    path.subpaths.resize(3);
    EXPECT_EQ(ReadVectorPath(c.block.data(), c.block.size(), path), kInvalid);
    EXPECT_TRUE(path.subpaths.empty());
  }
}

// A block cut anywhere is refused, except where the cut falls between whole records
// outside any subpath (give or take the padding): that is a shorter path, read as such.
TEST(VectorPathRecords, EveryCutPoint) {
  const Bytes whole = PathBlock(16, 16).FillRuleRecord().InitialFill(1).Rect(1, 1, 9, 9).Ellipse({8, 8}, 4, 4).bytes();
  const VectorPath full = Read(whole);
  // The header takes 8 bytes and each record 26, so the two fill records end at 34 and 60. A
  // subpath is one length record and four knots, 5 * 26 = 130 bytes, which gives 190 and 320.
  const size_t ends[] = {8, 34, 60, 190, 320};  // header, fill rule, initial fill, subpaths
  for (size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    // Up to three bytes after a boundary count as padding: a cut at 37 still belongs to 34, one at
    // 38 to nothing. The test n >= e has to come first, because n - e is unsigned and would wrap
    // around.
    const size_t* end = std::find_if(std::begin(ends), std::end(ends), [&](size_t e) { return n >= e && n - e < 4; });
    VectorPath path;
    const ConvertResult r = ReadVectorPath(whole.data(), n, path);
    if (end == std::end(ends)) {
      EXPECT_EQ(r, kInvalid);
      continue;
    }
    // Fatal, because the lines below describe a path that was read; the same goes for the subpath
    // count, which guards the indexing.
    ASSERT_EQ(r, PELMOR_OK);
    const size_t subpaths = *end == 320 ? 2 : *end == 190 ? 1 : 0;
    ASSERT_EQ(path.subpaths.size(), subpaths);
    for (size_t i = 0; i < subpaths; ++i) EXPECT_EQ(path.subpaths[i].knots.size(), full.subpaths[i].knots.size());
    // The initial fill record is complete only from byte 60 on, so shorter cuts must keep the
    // default of not filled.
    EXPECT_EQ(path.startsFilled, *end >= 60);
  }
}

// --- coverage ----------------------------------------------------------------------------

struct Plane {
  // May begin at negative coordinates or reach past the canvas, since texels are numbered from the
  // canvas's top left corner.
  TexelArea area;
  std::vector<float> values;
  // Rows are stored top to bottom without gaps. With the area {-6, -4, 24, 28}, texel (0, 0) is at
  // 4 * 24 + 6 = 102. Nothing checks the range, so x and y must lie within the area.
  float At(int32_t x, int32_t y) const {
    return values[static_cast<size_t>(y - area.top) * area.width + static_cast<size_t>(x - area.left)];
  }
};

Plane Rasterise(const Bytes& block, uint32_t width, uint32_t height, TexelArea area) {
  const VectorPath path = Read(block);
  // Starts at -1, which is no valid share, so a texel the rasteriser leaves unwritten fails the
  // comparison instead of passing as uncovered.
  Plane plane{area, std::vector<float>(size_t{area.width} * area.height, -1.0f)};
  EXPECT_EQ(RasterisePath(path, width, height, area, plane.values.data()), PELMOR_OK);
  return plane;
}

// Draws exactly the canvas, for tests that don't look beyond its edges.
Plane Rasterise(const Bytes& block, uint32_t width, uint32_t height) {
  return Rasterise(block, width, height, {0, 0, width, height});
}

// Length shared by two intervals. Disjoint ones would give a negative length, which is cut to 0;
// otherwise two negative lengths could multiply into a positive area in RectShare.
double Overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

// How much of texel (x, y) the rectangle covers.
double RectShare(double left, double top, double right, double bottom, int32_t x, int32_t y) {
  // The sides run along the axes, so the shared area is the product of the shared width and
  // height. For the rectangle from (2.25, 1.5) to (9.75, 6.125), texel (2, 1) gets 0.75 * 0.5 =
  // 0.375.
  return Overlap(left, right, x, x + 1.0) * Overlap(top, bottom, y, y + 1.0);
}

// Visits every texel but describes only the first five that are off, so that a wholly wrong plane
// does not flood the log. The counter goes on past five, and the final check reports the full
// number.
void ExpectPlane(const Plane& plane, const std::function<double(int32_t, int32_t)>& expected, double tolerance) {
  int wrong = 0;
  for (int32_t y = plane.area.top; y < plane.area.top + static_cast<int32_t>(plane.area.height); ++y)
    for (int32_t x = plane.area.left; x < plane.area.left + static_cast<int32_t>(plane.area.width); ++x)
      if (std::fabs(plane.At(x, y) - expected(x, y)) > tolerance && ++wrong <= 5)
        ADD_FAILURE() << "texel " << x << "," << y << ": " << plane.At(x, y) << ", expected " << expected(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST(VectorPathCoverage, RectanglesByExactArea) {
  struct Case {
    const char* name;
    double left, top, right, bottom;
    bool reversed;
    TexelArea area;
  };
  // The tiny rectangle covers 0.5 * 0.125 = 0.0625 of texel (3, 2) and nothing else. The last two
  // rows draw areas that leave the 16 x 8 canvas and expect the same formula there, so coverage is
  // not clipped to the canvas.
  const Case cases[] = {
      {"fractional edges", 2.25, 1.5, 9.75, 6.125, false, {0, 0, 16, 8}},
      {"drawn the other way round", 2.25, 1.5, 9.75, 6.125, true, {0, 0, 16, 8}},
      {"within one texel", 3.25, 2.5, 3.75, 2.625, false, {0, 0, 16, 8}},
      {"beyond the canvas", -3.5, -2.0, 5.25, 20.0, false, {-6, -4, 24, 28}},
      {"an area off the canvas", 2.25, 1.5, 9.75, 6.125, false, {7, 5, 9, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Texels> corners = {{c.left, c.top}, {c.right, c.top}, {c.right, c.bottom}, {c.left, c.bottom}};
    // Reversing the corners turns the winding round; the coverage must stay positive and
    // unchanged.
    if (c.reversed) std::reverse(corners.begin(), corners.end());
    const Plane plane = Rasterise(PathBlock(16, 8).Polygon(corners).bytes(), 16, 8, c.area);
    ExpectPlane(plane, [&](int32_t x, int32_t y) { return RectShare(c.left, c.top, c.right, c.bottom, x, y); }, 1e-5);
  }
}

// Any area is the same crop of one plane, however it falls on the bands and the canvas.
TEST(VectorPathCoverage, AreasAreCropsOfOnePlane) {
  const Bytes block = PathBlock(48, 200)
                          .Ellipse({20, 100}, 30, 90)
                          .Polygon({{-10, 30}, {40, 5}, {25, 170}})
                          .Rect(5, 60, 44, 130, PathBlock::kExclude)
                          .bytes();
  // Every area below lies within this one, as the comparison reads this plane at the same
  // coordinates and At does not check them.
  const Plane whole = Rasterise(block, 48, 200, {-16, -8, 100, 240});
  const TexelArea areas[] = {{0, 0, 48, 200}, {-16, -8, 7, 5}, {3, 37, 40, 100}, {30, 60, 50, 70}, {-5, 150, 9, 66}};
  for (const TexelArea& a : areas) {
    SCOPED_TRACE(testing::Message() << a.left << "," << a.top << " " << a.width << "x" << a.height);
    const Plane part = Rasterise(block, 48, 200, a);
    // A small tolerance and not equality, because the sums behind a texel may round differently
    // when the area starts elsewhere.
    ExpectPlane(part, [&](int32_t x, int32_t y) { return whole.At(x, y); }, 2e-5);
  }
}

// Four Béziers of radius 20: the area within 0.5 %; wholly inside is 1, wholly outside 0,
// and each edge texel within 8 codes of the true circle's share of it (the flattening's
// chords lie up to 1/16 texel inside, as Photoshop's own do).
TEST(VectorPathCoverage, CircleByArea) {
  // A centre off the texel grid, so the four quarters cut their texels differently and an error
  // cannot hide behind symmetry.
  const double cx = 31.3, cy = 32.6, r = 20;
  const Plane plane = Rasterise(PathBlock(64, 64).Ellipse({cx, cy}, r, r).bytes(), 64, 64);
  double sum = 0;
  for (float v : plane.values) sum += v;
  // The area is about 1256.6 texels, so the sum may be off by about 6.3.
  EXPECT_NEAR(sum, std::numbers::pi * r * r, 0.005 * std::numbers::pi * r * r);
  ExpectPlane(
      plane,
      [&](int32_t x, int32_t y) {
        // Estimates the circle's share of the texel from 32 x 32 sample points at the centres of
        // its subcells, hence the division by 1024.
        int inside = 0;
        for (int i = 0; i < 32; ++i)
          for (int j = 0; j < 32; ++j)
            inside += std::hypot(x + (i + 0.5) / 32 - cx, y + (j + 0.5) / 32 - cy) < r;
        return inside / 1024.0;
      },
      8.0 / 255);
}

// Whether a ray from (x, y) to the right crosses the polygon's edges an odd number of times.
bool OddCrossings(const std::vector<Texels>& corners, double x, double y) {
  bool odd = false;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Texels& p = corners[i];
    const Texels& q = corners[(i + 1) % corners.size()];
    // An edge counts only if its ends lie on different sides of the ray's height. That skips
    // horizontal edges, so the division is never by zero, and counts a corner shared by two edges
    // consistently.
    if ((p.y > y) != (q.y > y) && x < p.x + (y - p.y) / (q.y - p.y) * (q.x - p.x)) odd = !odd;
  }
  return odd;
}

// One shape's outlines are filled even-odd: overlaps and nested outlines are holes,
// whichever way they run; separate shapes combine as a union.
TEST(VectorPathCoverage, FillRule) {
  using P = PathBlock;
  // Half-open ranges: a rectangle from 1 to 9 holds texels 1 to 8. With whole-number corners each
  // texel is entirely in or out, so a yes or no is an exact expectation.
  auto in = [](double l, double t, double r, double b, int32_t x, int32_t y) {
    return x >= l && x < r && y >= t && y < b;
  };
  // Crosses itself at (10, 7). From the centre of texel (8, 5) a ray to the right meets the edges
  // at x = 10 and x = 13, an even number, so that texel is a hole; from texel (11, 5) it meets
  // only x = 13, so that one is filled.
  const std::vector<Texels> loop = {{1, 1}, {13, 1}, {13, 7}, {7, 7}, {7, 13}, {10, 13}, {10, 4}, {1, 4}};
  struct Case {
    const char* name;
    Bytes block;
    std::function<bool(int32_t, int32_t)> covered;
  };
  // WithPrevious makes the second outline part of the first one's shape, so texel (6, 6), inside
  // both, is a hole. The same two rectangles as separate shapes cover it.
  const Case cases[] = {
      {"overlapping outlines of one shape", P(16, 16).Rect(1, 1, 9, 9).Rect(5, 5, 13, 13, P::kWithPrevious).bytes(),
       [&](int32_t x, int32_t y) { return in(1, 1, 9, 9, x, y) != in(5, 5, 13, 13, x, y); }},
      {"the second drawn the other way round",
       P(16, 16).Rect(1, 1, 9, 9).Polygon({{5, 5}, {5, 13}, {13, 13}, {13, 5}}, P::kWithPrevious).bytes(),
       [&](int32_t x, int32_t y) { return in(1, 1, 9, 9, x, y) != in(5, 5, 13, 13, x, y); }},
      {"a nested outline", P(16, 16).Rect(1, 1, 15, 15).Rect(4, 4, 12, 12, P::kWithPrevious).bytes(),
       [&](int32_t x, int32_t y) { return in(1, 1, 15, 15, x, y) && !in(4, 4, 12, 12, x, y); }},
      {"two shapes combined", P(16, 16).Rect(1, 1, 9, 9).Rect(5, 5, 13, 13).bytes(),
       [&](int32_t x, int32_t y) { return in(1, 1, 9, 9, x, y) || in(5, 5, 13, 13, x, y); }},
      {"an outline crossing itself", P(16, 16).Polygon(loop).bytes(),
       [&](int32_t x, int32_t y) { return OddCrossings(loop, x + 0.5, y + 0.5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPlane(Rasterise(c.block, 16, 16), [&](int32_t x, int32_t y) { return c.covered(x, y) ? 1.0 : 0.0; }, 1e-5);
  }
}

// Shapes joined in order, texel by texel: a and b are the shares A and B cover.
TEST(VectorPathCoverage, Operations) {
  using P = PathBlock;
  // Edges through texels so that partial shares meet: A's right edge covers half a
  // column, B's left edge three quarters of one, B's bottom a quarter of a row.
  auto a = [](int32_t x, int32_t y) { return RectShare(1, 1, 9.5, 9, x, y); };
  auto b = [](int32_t x, int32_t y) { return RectShare(5.25, 3, 13, 11.25, x, y); };
  auto c = [](int32_t x, int32_t y) { return RectShare(0, 6, 16, 8, x, y); };
  struct Case {
    const char* name;
    Bytes block;
    std::function<double(double, double, double)> expected;  // from a, b, c
  };
  // At texel (5, 4) a is 1 and b is 0.75: combine gives 1, subtract 0.25, intersect 0.75 and
  // exclude 0.25. At texel (9, 4) a is 0.5 and b is 1, giving 1, 0, 0.5 and 0.5. The rows with a
  // single shape fix what the first operation works on: only subtract shows a filled start,
  // leaving 1 - a, while the others leave a.
  const Case cases[] = {
      {"combine", P(16, 16).Rect(1, 1, 9.5, 9).Rect(5.25, 3, 13, 11.25, P::kCombine).bytes(),
       [](double a, double b, double) { return a + b - a * b; }},
      {"subtract", P(16, 16).Rect(1, 1, 9.5, 9).Rect(5.25, 3, 13, 11.25, P::kSubtract).bytes(),
       [](double a, double b, double) { return a * (1 - b); }},
      {"intersect", P(16, 16).Rect(1, 1, 9.5, 9).Rect(5.25, 3, 13, 11.25, P::kIntersect).bytes(),
       [](double a, double b, double) { return a * b; }},
      {"exclude", P(16, 16).Rect(1, 1, 9.5, 9).Rect(5.25, 3, 13, 11.25, P::kExclude).bytes(),
       [](double a, double b, double) { return a + b - 2 * a * b; }},
      {"in order", P(16, 16).Rect(1, 1, 9.5, 9).Rect(5.25, 3, 13, 11.25, P::kSubtract).Rect(0, 6, 16, 8).bytes(),
       [](double a, double b, double c) {
         // The result so far acts as the first operand of the next operation. Texel (5, 6) has
         // 0.25 left after the subtraction, and the third rectangle then fills it to 1.
         const double ab = a * (1 - b);
         return ab + c - ab * c;
       }},
      {"subtract first: from a filled canvas", P(16, 16).Rect(1, 1, 9.5, 9, P::kSubtract).bytes(),
       [](double a, double, double) { return 1 - a; }},
      {"intersect first", P(16, 16).Rect(1, 1, 9.5, 9, P::kIntersect).bytes(),
       [](double a, double, double) { return a; }},
      {"exclude first", P(16, 16).Rect(1, 1, 9.5, 9, P::kExclude).bytes(),
       [](double a, double, double) { return a; }},
      {"continuing nothing", P(16, 16).Rect(1, 1, 9.5, 9, P::kWithPrevious).bytes(),
       [](double a, double, double) { return a; }},
      {"intersect with an empty subpath", P(16, 16).Rect(1, 1, 9.5, 9).Length(true, 0, P::kIntersect).bytes(),
       [](double, double, double) { return 0.0; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ExpectPlane(Rasterise(k.block, 16, 16), [&](int32_t x, int32_t y) { return k.expected(a(x, y), b(x, y), c(x, y)); },
                1e-5);
  }
}

TEST(VectorPathCoverage, EmptyPathsAndInversion) {
  struct Case {
    const char* name;
    Bytes block;
    std::function<double(int32_t, int32_t)> expected;
  };
  // The initial fill counts only when there are no subpaths; with one, the result is the same as
  // without the record. Inversion comes last, so a filled empty path ends at 0. The disabled flag
  // does not change the drawing, so a caller has to check it on the path itself.
  const Case cases[] = {
      {"no subpaths", PathBlock(8, 8).InitialFill(0).bytes(), [](int32_t, int32_t) { return 0.0; }},
      {"no subpaths, starting filled", PathBlock(8, 8).InitialFill(1).bytes(), [](int32_t, int32_t) { return 1.0; }},
      {"starting filled, with a subpath", PathBlock(8, 8).InitialFill(1).Rect(1, 2, 5.5, 6).bytes(),
       [](int32_t x, int32_t y) { return RectShare(1, 2, 5.5, 6, x, y); }},
      {"inverted", PathBlock(8, 8, 1).Rect(1, 2, 5.5, 6).bytes(),
       [](int32_t x, int32_t y) { return 1 - RectShare(1, 2, 5.5, 6, x, y); }},
      {"inverted, starting filled", PathBlock(8, 8, 1).InitialFill(1).bytes(), [](int32_t, int32_t) { return 0.0; }},
      {"disabled: left to the caller", PathBlock(8, 8, 4).Rect(1, 2, 5.5, 6).bytes(),
       [](int32_t x, int32_t y) { return RectShare(1, 2, 5.5, 6, x, y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPlane(Rasterise(c.block, 8, 8), c.expected, 1e-5);
  }
}

// An open subpath is filled as if its ends were joined by a straight line.
TEST(VectorPathCoverage, OpenSubpathsCloseStraight) {
  const std::vector<Texels> corners = {{1.5, 1}, {14, 3.25}, {6, 13.5}, {2, 9}};
  const Plane open = Rasterise(PathBlock(16, 16).Polygon(corners, PathBlock::kCombine, false).bytes(), 16, 16);
  const Plane closed = Rasterise(PathBlock(16, 16).Polygon(corners).bytes(), 16, 16);
  // Compared exactly: both outlines have the same corners, so any difference would mean the
  // closing edge is built in another way.
  EXPECT_EQ(open.values, closed.values);
  double sum = 0;
  for (float v : open.values) sum += v;
  // The shoelace area of the quadrilateral.
  double twice = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Texels& p = corners[i];
    const Texels& q = corners[(i + 1) % corners.size()];
    // Twice the signed area, whose sign depends on the winding, hence the absolute value below.
    // Here it comes to 175.875, so the plane must sum to 87.9375; all corners lie on the canvas,
    // so no part of the area is missed.
    twice += p.x * q.y - q.x * p.y;
  }
  EXPECT_NEAR(sum, std::fabs(twice) / 2, 1e-3);
}

// Points up to 127 document sides away: the work stays within the area drawn.
TEST(VectorPathCoverage, HugeExtent) {
  using P = PathBlock;
  const double side = 64;
  struct Case {
    const char* name;
    Bytes block;
    std::function<double(int32_t, int32_t)> expected;
  };
  // The triangle's upright edge at x = 32.5 passes through the whole canvas, so column 32 is half
  // covered, while its slanted edges stay thousands of texels away. The last ellipse reaches right
  // only to -60 * 64 + 59 * 64 = -64, one canvas width short of the canvas.
  const Case cases[] = {
      {"a rectangle around everything", P(64, 64).Rect(-120 * side, -120 * side, 120 * side, 127 * side).bytes(),
       [](int32_t, int32_t) { return 1.0; }},
      {"a triangle whose one edge crosses the canvas",
       P(64, 64).Polygon({{32.5, -110 * side}, {32.5, 110 * side}, {-110 * side, 32}}).bytes(),
       [](int32_t x, int32_t) { return x < 32 ? 1.0 : x == 32 ? 0.5 : 0.0; }},
      {"an ellipse around everything", P(64, 64).Ellipse({32, 32}, 100 * side, 120 * side).bytes(),
       [](int32_t, int32_t) { return 1.0; }},
      {"an ellipse beside the canvas", P(64, 64).Ellipse({-60 * side, 32}, 59 * side, 100 * side).bytes(),
       [](int32_t, int32_t) { return 0.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPlane(Rasterise(c.block, 64, 64), c.expected, 1e-5);
  }
}

TEST(VectorPathCoverage, RefusedSizes) {
  const VectorPath path = Read(PathBlock(8, 8).Rect(1, 1, 5, 5).bytes());
  // Room for the 4 x 4 areas only. The area 32769 wide must be refused before anything is written,
  // or the write would run past the buffer.
  std::vector<float> plane(16, -1.0f);
  EXPECT_EQ(RasterisePath(path, 0, 8, {0, 0, 4, 4}, plane.data()), kInvalid);
  EXPECT_EQ(RasterisePath(path, 8, 32769, {0, 0, 4, 4}, plane.data()), kInvalid);
  EXPECT_EQ(RasterisePath(path, 8, 8, {0, 0, 32769, 1}, plane.data()), kInvalid);
  // An area without texels is valid and simply has nothing to draw, unlike a document side of 0,
  // which is refused.
  EXPECT_EQ(RasterisePath(path, 8, 8, {0, 0, 0, 4}, plane.data()), PELMOR_OK);
  // Still all -1: neither the refused calls nor the empty area touched the output.
  EXPECT_EQ(plane, std::vector<float>(16, -1.0f));
}

}  // namespace
}  // namespace pelmor::psd
