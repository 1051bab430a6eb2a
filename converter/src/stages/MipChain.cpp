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
      const uint8_t* a = src.Row(static_cast<uint32_t>(2 * y));
      const uint8_t* b = src.Row(static_cast<uint32_t>(2 * y + 1));
      uint8_t* out = dst.Row(static_cast<uint32_t>(y));
      for (size_t x = 0; x < dst.width; ++x) {
        const size_t l = 8 * x, r = 8 * x + 4;
        for (size_t c = 0; c < 3; ++c) {
          const float sum = toLinear[a[l + c]] + toLinear[a[r + c]] + toLinear[b[l + c]] + toLinear[b[r + c]];
          out[4 * x + c] = toCode(0.25f * sum);
        }
        out[4 * x + 3] = static_cast<uint8_t>((a[l + 3] + a[r + 3] + b[l + 3] + b[r + 3]) >> 2);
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
  for (size_t i = 0; i < alphas.size(); ++i) alphas[i] = level.values[4 * i + 3] * 255.0f;  // as Quantize takes it
  return alphas;
}

// Level 0's share of texels that pass the alpha test, and its threshold.
struct Coverage {
  uint8_t threshold = 0;
  double share = 0.0;

  // The alpha scale that gives a level of width x height with these alphas that share.
  float ScaleFor(std::vector<float> alphas, uint32_t width, uint32_t height) const {
    return CoverageScale(std::move(alphas), threshold, share * width * height);
  }
};

std::vector<Image> BoxLevels(const Image& level0, bool linear, const std::optional<Coverage>& coverage) {
  std::vector<Image> levels;
  const uint16_t count = MipLevelCount(level0.width, level0.height);
  levels.reserve(count);
  const Image* above = &level0;
  Image unscaled;  // the level above, before its alpha was scaled
  for (uint16_t n = 1; n < count; ++n) {
    Image level = EmptyLevel(above->width / 2, above->height / 2, level0.matted);
    if (linear)
      ReduceLinear(level, *above);
    else
      raw::BoxReduceRows(level.texels.data(), above->texels.data(), above->width, above->height);
    if (coverage) {
      unscaled = level;
      const std::vector<float> alphas = AlphasOf(level);
      const float scale = coverage->ScaleFor(alphas, level.width, level.height);  // a copy: it is reordered
      for (size_t i = 0; i < alphas.size(); ++i) level.texels[4 * i + 3] = ScaledAlpha(alphas[i], scale);
      levels.push_back(std::move(level));
      above = &unscaled;
    } else {
      levels.push_back(std::move(level));
      above = &levels.back();
    }
  }
  return levels;
}

std::vector<Image> FilteredLevels(const Image& level0, FilterShape shape, bool linear,
                                  const std::optional<Coverage>& coverage) {
  std::vector<Image> levels;
  const uint16_t count = MipLevelCount(level0.width, level0.height);
  FloatImage above;
  for (uint16_t n = 1; n < count; ++n) {
    const uint32_t sw = n == 1 ? level0.width : above.width, sh = n == 1 ? level0.height : above.height;
    const PolyphaseKernel kx(shape, sw, sw / 2, true), ky(shape, sh, sh / 2, true);
    // Without coverage each level is stored as it is made; the last one is not kept.
    FloatImage level;
    Image stored;
    ResampleTarget target{n + 1 < count || coverage ? &level : nullptr, coverage ? nullptr : &stored, linear};
    if (n == 1)
      Resample(level0, linear, kx, ky, target);
    else
      Resample(above, kx, ky, target);
    if (coverage) stored = Quantize(level, linear, coverage->ScaleFor(AlphasOf(level), level.width, level.height));
    stored.matted = level0.matted;
    levels.push_back(std::move(stored));
    above = std::move(level);
  }
  return levels;
}

}  // namespace

std::vector<Image> MakeLowerLevels(const Image& level0, MipFilter filter, bool linear, double alphaCoverage) {
  std::optional<Coverage> coverage;
  if (alphaCoverage > 0.0 && alphaCoverage < 1.0 && level0.width > 0 && level0.height > 0) {
    Coverage c;
    c.threshold = CoverageThreshold(alphaCoverage);
    c.share = static_cast<double>(CountCovered(level0.texels.data() + 3, size_t{level0.width} * level0.height, 4,
                                               c.threshold)) /
              (static_cast<double>(level0.width) * level0.height);
    coverage = c;
  }
  switch (filter) {
    case MipFilter::Box:
      return BoxLevels(level0, linear, coverage);
    case MipFilter::Triangle:
      return FilteredLevels(level0, FilterShape::Triangle, linear, coverage);
    case MipFilter::Kaiser:
      return FilteredLevels(level0, FilterShape::Kaiser, linear, coverage);
  }
  return {};
}

}  // namespace pelmor
