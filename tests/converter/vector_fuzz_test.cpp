// Thousands of mutated 'vmsk' blocks through the fuzz entry's rules (VectorPathFuzz.h):
// the corpus blocks and hand-made ones with bits flipped, counts and selectors changed,
// records repeated, dropped or cut short. Under native-asan this is the sanitizers' run.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "PathBlocks.h"
#include "TestFiles.h"
#include "VectorPathFuzz.h"

namespace {

using pelmor_test::Bytes;
using pelmor_test::PathBlock;

std::vector<Bytes> Seeds() {
  using P = PathBlock;
  std::vector<Bytes> seeds = {
      P(64, 64).FillRuleRecord().InitialFill(0).Rect(3, 4, 50.5, 40.25).bytes(),
      P(64, 64, 1).Ellipse({30, 30}, 20, 12).Ellipse({30, 30}, 8, 8, P::kWithPrevious).bytes(),
      P(64, 64).Polygon({{1, 1}, {60, 9}, {12, 55}}, P::kCombine, false).Rect(10, 10, 30, 30, P::kSubtract).bytes(),
      P(64, 64).Rect(0, 0, 40, 40, P::kIntersect).Ellipse({40, 40}, 30, 30, P::kExclude).bytes(),
      P(64, 64).InitialFill(1).bytes(),
  };
  for (const char* stem : {"psdtools-combine-group", "psdtools-subtract-all", "psdtools-open-path"}) {
    const auto block = pelmor_test::ReadBytes(std::string(PELMOR_VECTOR_FIXTURE_DIR) + "/" + stem + ".vmsk");
    if (block) seeds.push_back(*block);
  }
  return seeds;
}

// One to four changes of the kinds that break a reader: bits, the fields of a record
// (selector, count, operation) set to edge values, whole records repeated or dropped,
// and the block cut.
void Mutate(Bytes& b, std::mt19937& random) {
  auto below = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(random) : 0; };
  const uint8_t edges[] = {0x00, 0x01, 0x03, 0x08, 0x09, 0x7F, 0x80, 0xFF};
  for (size_t changes = 1 + below(4); changes-- && !b.empty();) {
    const size_t record = 8 + 26 * below(b.size() > 8 ? (b.size() - 8) / 26 + 1 : 1);
    const bool whole = record + 26 <= b.size();
    switch (below(6)) {
      case 0: b[below(b.size())] ^= static_cast<uint8_t>(1u << below(8)); break;
      case 1: b[below(b.size())] = edges[below(std::size(edges))]; break;
      case 2:  // a selector, count or operation byte of a record
        if (record + 6 <= b.size()) b[record + below(6)] = edges[below(std::size(edges))];
        break;
      case 3:
        if (whole) {
          const Bytes copy(b.begin() + static_cast<ptrdiff_t>(record), b.begin() + static_cast<ptrdiff_t>(record + 26));
          b.insert(b.begin() + static_cast<ptrdiff_t>(record), copy.begin(), copy.end());
        }
        break;
      case 4:
        if (whole) b.erase(b.begin() + static_cast<ptrdiff_t>(record), b.begin() + static_cast<ptrdiff_t>(record + 26));
        break;
      default: b.resize(below(b.size() + 1)); break;
    }
  }
}

TEST(VectorPathFuzz, MutatedBlocksKeepTheRules) {
  const std::vector<Bytes> seeds = Seeds();
  ASSERT_EQ(seeds.size(), 8u);
  std::mt19937 random(20);
  size_t drawn = 0, runs = 0;
  for (int n = 0; n < 20000; ++n) {
    Bytes block = seeds[static_cast<size_t>(n) % seeds.size()];
    if (n >= static_cast<int>(seeds.size())) Mutate(block, random);
    // A document up to 256 texels a side and an area of up to 64 x 64 around it.
    Bytes input(pelmor_check::kVectorPathHead);
    for (uint8_t& v : input) v = static_cast<uint8_t>(random());
    input.insert(input.end(), block.begin(), block.end());
    bool wasDrawn = false;
    const std::string wrong = pelmor_check::CheckVectorPath(input.data(), input.size(), &wasDrawn);
    ASSERT_EQ(wrong, "") << "input " << n;
    pelmor_check::FuzzVectorPath(input.data(), input.size());
    drawn += wasDrawn;
    ++runs;
  }
  std::printf("%zu inputs: %zu read and drawn, %zu refused\n", runs, drawn, runs - drawn);
  // Both sides are exercised: many blocks refused, many read and drawn.
  EXPECT_GT(drawn, runs / 10);
  EXPECT_LT(drawn, runs * 9 / 10);
}

}  // namespace
