/*
 * Makes the smaller levels one after another, each from the level directly above it and not from
 * level 0. The box path halves 8-bit texels in 2 x 2 blocks; the other shapes filter in float and
 * store bytes as a separate result, so rounding does not build up down the chain. When coverage is
 * on, level 0's share is measured once before either path starts. Each level's alpha is then
 * remapped to that share for storing only, and the next level is made from the alpha before the
 * remap.
 */
#include "stages/MipChain.h"

#include <optional>

#include "SrgbCurve.h"
#include "raw/BoxReduce.h"
#include "raw/RawFormat.h"
#include "stages/AlphaCoverage.h"
#include "stages/FloatImage.h"
#include "stages/Kernels.h"
#include "threads/Parallel.h"

namespace pelmor {
namespace {

// The reducers write straight into this storage, so it must have its full size before they run.
Image EmptyLevel(uint32_t width, uint32_t height, bool matted) {
  Image level;
  level.width = width;
  level.height = height;
  level.texels.assign(size_t{width} * height * 4, 0);
  level.matted = matted;
  return level;
}

// The 2 x 2 mean with colour in linear light, alpha truncated as the library does.
void ReduceLinear(Image& dst, const Image& src) {
  const std::array<float, 256>& toLinear = SrgbToLinearTable();
  const SrgbEncoder& toCode = SrgbEncoder::Get();
  ParallelFor(dst.height, size_t{dst.width} * 16, [&](size_t y0, size_t y1) {
    for (size_t y = y0; y < y1; ++y) {
      // The destination has half the rows rounded down, so row 2y + 1 always exists; with an odd
      // height the last source row is not read.
      const uint8_t* a = src.Row(static_cast<uint32_t>(2 * y));
      const uint8_t* b = src.Row(static_cast<uint32_t>(2 * y + 1));
      uint8_t* out = dst.Row(static_cast<uint32_t>(y));
      for (size_t x = 0; x < dst.width; ++x) {
        const size_t l = 8 * x, r = 8 * x + 4;
        for (size_t c = 0; c < 3; ++c) {
          const float sum = toLinear[a[l + c]] + toLinear[a[r + c]] + toLinear[b[l + c]] + toLinear[b[r + c]];
          // The mean is taken in light, not in codes: two texels at 0 and two at 255 give 0.5,
          // which is stored as about 188, not 127.
          out[4 * x + c] = toCode(0.25f * sum);
        }
        out[4 * x + 3] = static_cast<uint8_t>((a[l + 3] + a[r + 3] + b[l + 3] + b[r + 3]) >> 2);
      }
    }
  });
}

// The 2 x 2 mean with colour weighted by alpha (in linear light when linear), alpha
// truncated as the library does; where that alpha is 0, the unweighted mean of either.
void ReduceWeighted(Image& dst, const Image& src, bool linear) {
  const std::array<float, 256>& toLinear = SrgbToLinearTable();
  const SrgbEncoder& toCode = SrgbEncoder::Get();
  ParallelFor(dst.height, size_t{dst.width} * 24, [&](size_t y0, size_t y1) {
    for (size_t y = y0; y < y1; ++y) {
      const uint8_t* a = src.Row(static_cast<uint32_t>(2 * y));
      const uint8_t* b = src.Row(static_cast<uint32_t>(2 * y + 1));
      uint8_t* out = dst.Row(static_cast<uint32_t>(y));
      for (size_t x = 0; x < dst.width; ++x) {
        const uint8_t* t[4] = {a + 8 * x, a + 8 * x + 4, b + 8 * x, b + 8 * x + 4};
        const unsigned alphaSum = unsigned{t[0][3]} + t[1][3] + t[2][3] + t[3][3];
        out[4 * x + 3] = static_cast<uint8_t>(alphaSum >> 2);
        // Tests the stored alpha, not the sum: alphas 1, 1, 1, 0 sum to 3, store as 0 and take the
        // plain mean. Weighted colour therefore divides by at least 4.
        const bool weighted = (alphaSum >> 2) != 0;
        for (size_t c = 0; c < 3; ++c) {
          if (linear) {
            float sum = 0.0f;
            if (weighted) {
              for (const uint8_t* p : t) sum += static_cast<float>(p[3]) * toLinear[p[c]];
              out[4 * x + c] = toCode(sum / static_cast<float>(alphaSum));
            } else {
              for (const uint8_t* p : t) sum += toLinear[p[c]];
              out[4 * x + c] = toCode(0.25f * sum);
            }
          } else if (weighted) {
            // One texel of alpha 255 and colour 200 beside three of alpha 0 gives 51000 / 255 =
            // 200, so clear texels do not darken the edge. The sum is at most 4 x 255 x 255, well
            // within range.
            unsigned sum = 0;
            for (const uint8_t* p : t) sum += unsigned{p[3]} * p[c];
            out[4 * x + c] = static_cast<uint8_t>(sum / alphaSum);
          } else {
            out[4 * x + c] = static_cast<uint8_t>((unsigned{t[0][c]} + t[1][c] + t[2][c] + t[3][c]) >> 2);
          }
        }
      }
    }
  });
}

// The alphas of a level as the coverage search takes them (0..255).
std::vector<float> AlphasOf(const Image& level) {
  std::vector<float> alphas(size_t{level.width} * level.height);
  for (size_t i = 0; i < alphas.size(); ++i) alphas[i] = level.texels[4 * i + 3];
  return alphas;
}
std::vector<float> AlphasOf(const FloatImage& level) {
  std::vector<float> alphas(size_t{level.width} * level.height);
  // Left unrounded, so a filter's overshoot can put values outside 0..255.
  for (size_t i = 0; i < alphas.size(); ++i) alphas[i] = level.values[4 * i + 3] * 255.0f;  // as Quantize takes it
  return alphas;
}

// Level 0's share of texels that pass the alpha test, and the test's reference.
struct Coverage {
  // Strictly between 0 and 1 whenever a Coverage exists; MakeLowerLevels makes none otherwise.
  double reference = 0.0;
  double share = 0.0;

  // The alpha remap that gives a level of width x height with these alphas that share.
  AlphaRemap RemapFor(std::vector<float> alphas, uint32_t width, uint32_t height) const {
    // The target is a number of texels and may be fractional: a share of 0.3 on 4 x 4 asks for
    // 4.8.
    return CoverageRemap(std::move(alphas), reference, share * width * height);
  }
};

std::vector<Image> BoxLevels(const Image& level0, bool linear, bool weighted, const std::optional<Coverage>& coverage) {
  std::vector<Image> levels;
  const uint16_t count = MipLevelCount(level0.width, level0.height);
  levels.reserve(count);
  const Image* above = &level0;
  Image unscaled;  // the level above, before its alpha was scaled
  // The count takes in level 0, so a count of 1 gives an empty list.
  for (uint16_t n = 1; n < count; ++n) {
    Image level = EmptyLevel(above->width / 2, above->height / 2, level0.matted);
    if (weighted)
      ReduceWeighted(level, *above, linear);
    else if (linear)
      ReduceLinear(level, *above);
    else
      raw::BoxReduceRows(level.texels.data(), above->texels.data(), above->width, above->height);
    if (coverage) {
      // Must be copied before the alpha is overwritten below; otherwise each level's remap would
      // act on top of the one before.
      unscaled = level;
      const std::vector<float> alphas = AlphasOf(level);
      const AlphaRemap remap = coverage->RemapFor(alphas, level.width, level.height);  // a copy: it is reordered
      for (size_t i = 0; i < alphas.size(); ++i) level.texels[4 * i + 3] = remap(alphas[i]);
      levels.push_back(std::move(level));
      above = &unscaled;
    } else {
      levels.push_back(std::move(level));
      // Taken after the push, since the move has handed the texels to the vector's element.
      above = &levels.back();
    }
  }
  return levels;
}

std::vector<Image> FilteredLevels(const Image& level0, FilterShape shape, bool linear, bool weighted,
                                  const std::optional<Coverage>& coverage) {
  std::vector<Image> levels;
  const uint16_t count = MipLevelCount(level0.width, level0.height);
  FloatImage above;
  for (uint16_t n = 1; n < count; ++n) {
    const uint32_t sw = n == 1 ? level0.width : above.width, sh = n == 1 ? level0.height : above.height;
    // An odd side is filtered whole: 5 to 2 gives a ratio of 2.5, where the box mean would skip
    // the last texel.
    const PolyphaseKernel kx(shape, sw, sw / 2, true), ky(shape, sh, sh / 2, true);
    // Without coverage each level is stored as it is made; the last one is not kept.
    FloatImage level;
    Image stored;
    // With coverage the bytes must wait, because the remap depends on the alphas of the whole
    // level. One of the two outputs is set in either case.
    ResampleTarget target{n + 1 < count || coverage ? &level : nullptr, coverage ? nullptr : &stored, linear, weighted};
    // Only level 0 needs its codes turned into light; the kept float levels are already in the
    // space they are filtered in.
    if (n == 1)
      Resample(level0, linear, kx, ky, target);
    else
      Resample(above, kx, ky, target);
    if (coverage) stored = Quantize(level, linear, coverage->RemapFor(AlphasOf(level), level.width, level.height));
    // Neither Resample nor Quantize sets this flag.
    stored.matted = level0.matted;
    levels.push_back(std::move(stored));
    above = std::move(level);
  }
  return levels;
}

}  // namespace

std::vector<Image> MakeLowerLevels(const Image& level0, MipFilter filter, bool linear, double alphaCoverage,
                                   bool alphaWeighted) {
  std::optional<Coverage> coverage;
  if (alphaCoverage > 0.0 && alphaCoverage < 1.0 && level0.width > 0 && level0.height > 0) {
    Coverage c;
    c.reference = alphaCoverage;
    // Starts at the first alpha byte and steps 4 bytes a texel. If 64 of 16 x 16 texels pass, the
    // share is 0.25, and the 8 x 8 level is asked for 16.
    c.share = static_cast<double>(CountCovered(level0.texels.data() + 3, size_t{level0.width} * level0.height, 4,
                                               CoverageThreshold(alphaCoverage))) /
              (static_cast<double>(level0.width) * level0.height);
    coverage = c;
  }
  switch (filter) {
    case MipFilter::Box:
      return BoxLevels(level0, linear, alphaWeighted, coverage);
    case MipFilter::Triangle:
      return FilteredLevels(level0, FilterShape::Triangle, linear, alphaWeighted, coverage);
    case MipFilter::Kaiser:
      return FilteredLevels(level0, FilterShape::Kaiser, linear, alphaWeighted, coverage);
  }
  // Reached only by a filter value outside the three cases.
  return {};
}

}  // namespace pelmor
