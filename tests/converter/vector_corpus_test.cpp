// Coverage against Photoshop's own, from psd-tools' corpus of Photoshop-written documents
// (tests/fixtures/vector, README.md there): shape layers whose pixels Photoshop rendered
// from the path (the layer's transparency), and shapes without pixels in documents whose
// flattened image shows them.
//
// Photoshop's anti-aliasing is its own (its edges land within 2 codes of the exact area
// on about half the edge texels, and up to some 50 codes off where an edge grazes a row),
// so each case is held to what a fault would break: the covered area within 0.5 %, the
// mean difference below 0.6 codes, nearly every texel within 2 codes, and almost none
// more than a quarter off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "formats/psd/PathCoverage.h"
#include "formats/psd/VectorPath.h"

namespace pelmor::psd {
namespace {

struct Reference {
  const char* stem;
  uint32_t width, height;  // the document
  TexelArea area;          // what <stem>.coverage holds
  double within2;          // the least share of texels within 2 codes
  std::vector<TexelArea> leaveOut;  // texels other layers paint in the flattened image
};

bool Inside(const TexelArea& a, int32_t x, int32_t y) {
  return x >= a.left && y >= a.top && x < a.left + static_cast<int32_t>(a.width) &&
         y < a.top + static_cast<int32_t>(a.height);
}

TEST(VectorPathCorpus, AgainstPhotoshop) {
  const Reference references[] = {
      // The layer's own pixels: every operation, a shape of many outlines with holes.
      {"psdtools-combine", 64, 64, {-2, -2, 67, 67}, 0.97, {}},
      {"psdtools-combine-group", 64, 64, {-2, -1, 68, 66}, 0.97, {}},
      {"psdtools-subtract-first", 64, 64, {-2, -1, 67, 66}, 0.97, {}},
      {"psdtools-subtract-second", 64, 64, {-2, -1, 67, 66}, 0.97, {}},
      {"psdtools-subtract-all", 64, 64, {-1, -1, 66, 66}, 0.97, {}},
      {"psdtools-subtract-group", 64, 64, {-2, -1, 68, 66}, 0.9, {}},
      {"psdtools-intersect-first", 64, 64, {-1, -1, 50, 50}, 0.97, {}},
      {"psdtools-intersect-all", 64, 64, {-1, -1, 66, 66}, 0.97, {}},
      {"psdtools-exclude", 64, 64, {-2, -2, 67, 67}, 0.95, {}},
      {"psdtools-exclude-first", 64, 64, {-1, -1, 50, 50}, 0.97, {}},
      {"psdtools-ellipse", 64, 64, {-1, -1, 50, 50}, 0.97, {}},
      // Shapes without pixels, against the flattened image.
      {"psdtools-transparent-ellipse", 100, 150, {0, 0, 100, 150}, 0.99, {}},
      {"psdtools-open-path", 300, 300, {43, 59, 166, 152}, 0.97,
       {{32, 2, 101, 102}, {34, 136, 77, 10}, {90, 208, 176, 28}}},
  };
  const std::string dir = PELMOR_VECTOR_FIXTURE_DIR;
  for (const Reference& ref : references) {
    SCOPED_TRACE(ref.stem);
    const auto block = pelmor_test::ReadBytes(dir + "/" + ref.stem + ".vmsk");
    const auto photoshop = pelmor_test::ReadBytes(dir + "/" + ref.stem + ".coverage");
    ASSERT_TRUE(block && photoshop);
    ASSERT_EQ(photoshop->size(), size_t{ref.area.width} * ref.area.height);
    VectorPath path;
    ASSERT_EQ(ReadVectorPath(block->data(), block->size(), path), PELMOR_OK);
    std::vector<float> mine(photoshop->size());
    ASSERT_EQ(RasterisePath(path, ref.width, ref.height, ref.area, mine.data()), PELMOR_OK);

    double ours = 0, theirs = 0, difference = 0;
    size_t compared = 0, close = 0, far = 0;
    for (uint32_t y = 0; y < ref.area.height; ++y)
      for (uint32_t x = 0; x < ref.area.width; ++x) {
        const int32_t dx = ref.area.left + static_cast<int32_t>(x), dy = ref.area.top + static_cast<int32_t>(y);
        bool left = false;
        for (const TexelArea& a : ref.leaveOut) left = left || Inside(a, dx, dy);
        if (left) continue;
        const size_t i = size_t{y} * ref.area.width + x;
        const double m = mine[i] * 255.0, p = (*photoshop)[i];
        ours += m;
        theirs += p;
        difference += std::fabs(m - p);
        ++compared;
        close += std::fabs(m - p) <= 2;
        far += std::fabs(m - p) > 64;
      }
    const double area = (ours - theirs) / theirs, mean = difference / compared;
    const double share = static_cast<double>(close) / compared;
    std::printf("%-30s %6zu texels: within 2 codes %.2f %%, mean %.3f codes, area %+.3f %%, >64 codes %zu\n",
                ref.stem, compared, 100 * share, mean, 100 * area, far);
    EXPECT_LT(std::fabs(area), 0.005);
    EXPECT_LT(mean, 0.6);
    EXPECT_GE(share, ref.within2);
    EXPECT_LE(far, compared / 2000);
  }
}

}  // namespace
}  // namespace pelmor::psd
