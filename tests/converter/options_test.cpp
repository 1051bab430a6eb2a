// The conversion with options: un-matte, bleed and the whole-image path against plain
// implementations of their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "platform/BatchBuffers.h"
#include "ConversionOptions.h"
#include "Image.h"
#include "formats/psd/PsdHeader.h"
#include "formats/psd/PsdLayers.h"
#include "TestFiles.h"
#include "platform/FileAccess.h"
#include "stages/Bleed.h"
#include "stages/Unmatte.h"

namespace {

using pelmor::ConversionOptions;
using pelmor::Image;
using pelmor_test::Bytes;
using pelmor_test::TempDir;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v >> 16));
  Put16(b, static_cast<uint16_t>(v));
}

// A layer and mask section: layer info holding only the count (and some record bytes,
// which the converter never reads), an empty global mask, then tagged blocks.
Bytes LayerSection(int16_t count, std::initializer_list<const char*> blocks = {}) {
  Bytes b;
  Put32(b, count == 0 ? 0 : 6);
  if (count != 0) {
    Put16(b, static_cast<uint16_t>(count));
    Put32(b, 0);
  }
  Put32(b, 0);  // global layer mask info
  for (const char* key : blocks) {
    b.insert(b.end(), {'8', 'B', 'I', 'M'});
    b.insert(b.end(), key, key + 4);
    Put32(b, 0);
  }
  return b;
}

// A document whose colours are matted against white as Photoshop stores them.
pelmor_test::Psd MattedDocument(uint32_t w, uint32_t h, uint16_t channels, Bytes layers, uint32_t seed) {
  pelmor_test::Psd psd;
  psd.width = w;
  psd.height = h;
  psd.channels = channels;
  psd.compression = 1;
  psd.layers = std::move(layers);
  psd.planes = pelmor_test::PatternPlanes(w, h, channels, seed);
  if (channels == 4) {
    // Every alpha value occurs; colours blended with white by alpha, as the matte makes them.
    for (size_t i = 0; i < size_t{w} * h; ++i) {
      const unsigned a = static_cast<unsigned>(i * 7 % 256);
      psd.planes[3][i] = static_cast<uint8_t>(a);
      for (int c = 0; c < 3; ++c) {
        const unsigned colour = psd.planes[static_cast<size_t>(c)][i];
        psd.planes[static_cast<size_t>(c)][i] = static_cast<uint8_t>((colour * a + 255 * (255 - a) + 127) / 255);
      }
    }
  }
  return psd;
}

// The rule in plain integers, as the option promises it.
uint8_t Unmatted(unsigned c, unsigned a) {
  if (a == 0 || a == 255) return static_cast<uint8_t>(c);
  const int64_t ci = c, ai = a;
  const int64_t v = ((ci + ai - 255) * 255 + ai / 2) / ai;
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

Bytes Level0(const Bytes& raw, uint32_t w, uint32_t h) {
  return Bytes(raw.begin() + 16, raw.begin() + 16 + static_cast<ptrdiff_t>(size_t{w} * h * 4));
}

TEST(Unmatte, ChannelRuleOnEveryPair) {
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned c = 0; c < 256; ++c)
      ASSERT_EQ(pelmor::UnmatteChannel(static_cast<uint8_t>(c), static_cast<uint8_t>(a)), Unmatted(c, a))
          << "c " << c << " a " << a;
  // A white texel at any alpha stays white; a colour darker than the matte allows clamps to 0.
  EXPECT_EQ(pelmor::UnmatteChannel(255, 1), 255);
  EXPECT_EQ(pelmor::UnmatteChannel(128, 2), 0);
  EXPECT_EQ(pelmor::UnmatteChannel(191, 128), 128);  // (64 * 255 + 64) / 128
}

// Which documents carry the matte, and what --unmatte does to each.
TEST(Unmatte, MattedDocumentsAreUnmattedOthersUnchanged) {
  struct Case {
    const char* name;
    uint16_t channels;
    Bytes layers;
    bool matted;
  };
  const std::vector<Case> cases = {
      {"negative layer count", 4, LayerSection(-1), true},
      {"Mtrn block", 4, LayerSection(0, {"Mtrn"}), true},
      {"Mt16 block after another", 4, LayerSection(2, {"Patt", "Mt16"}), true},
      {"Mt32 block", 4, LayerSection(1, {"Mt32"}), true},
      {"positive layer count", 4, LayerSection(3), false},
      {"no layer section", 4, Bytes{}, false},
      {"three channels", 3, LayerSection(-1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const pelmor_test::Psd psd = MattedDocument(32, 16, c.channels, c.layers, 5);
    const Bytes file = pelmor_test::EncodePsd(psd);
    const pelmor::PsdHeader header = pelmor::ReadPsdHeader(file.data());
    EXPECT_EQ(pelmor::ReadLayerFacts(file.data(), file.size(), header).matted, c.matted);

    pelmor_test::WriteBytes(dir / "m.psd", file);
    ConversionOptions options;
    options.unmatte = true;
    ASSERT_EQ(pelmor::ConvertDocument((dir / "m.psd").c_str(), options), 0);
    const Bytes got = Level0(pelmor_test::ReadBytes(dir / "m.raw").value(), 32, 16);
    const Bytes plain = Level0(pelmor_test::ExpectedRaw(32, 16, c.channels, psd.planes), 32, 16);
    for (size_t t = 0; t < plain.size(); t += 4) {
      const uint8_t a = plain[t + 3];
      ASSERT_EQ(got[t + 3], a) << "alpha never changes, texel " << t / 4;
      for (size_t k = 0; k < 3; ++k)
        ASSERT_EQ(got[t + k], c.matted ? Unmatted(plain[t + k], a) : plain[t + k]) << "texel " << t / 4 << " byte " << k;
    }
  }
}

// A 32-bit document's colours are blended with white in linear light (m = c a + 1 - a), as
// Photoshop saves them: un-matting gives back each texel's own colour, encoded, which the
// 8-bit codes of the matted colours would keep too little of to work from.
TEST(Unmatte, A32BitDocumentIsUnmattedInLinearLight) {
  constexpr uint32_t w = 16, h = 16;
  pelmor_test::Psd psd;
  psd.width = w;
  psd.height = h;
  psd.channels = 4;
  psd.depth = 32;
  psd.layers = LayerSection(0, {"Mtrn"});
  psd.planes.assign(4, Bytes(size_t{w} * h * 4));
  const auto put = [&](size_t plane, size_t i, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (size_t k = 0; k < 4; ++k) psd.planes[plane][4 * i + k] = static_cast<uint8_t>(bits >> (24 - 8 * k));
  };
  const auto srgbCode = [](double linear) {
    const double e = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(255 * e));
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<std::array<int, 4>> expected(size_t{w} * h);
  for (size_t i = 0; i < size_t{w} * h; ++i) {
    const float alpha = static_cast<float>(i % 17) / 16.0f;
    put(3, i, alpha);
    expected[i][3] = static_cast<int>(std::lround(255 * alpha));
    for (size_t c = 0; c < 3; ++c) {
      const float colour = i % 5 == 0 ? 0.0f : unit(random);  // black: the matte's worst case
      put(c, i, colour * alpha + (1.0f - alpha));
      expected[i][c] = srgbCode(colour);
    }
  }
  TempDir dir;
  pelmor_test::WriteBytes(dir / "m.psd", pelmor_test::EncodePsd(psd));
  ConversionOptions options;
  options.strict = false;
  options.unmatte = true;
  ASSERT_EQ(pelmor::ConvertDocument((dir / "m.psd").c_str(), options), 0);
  const Bytes got = Level0(pelmor_test::ReadBytes(dir / "m.raw").value(), w, h);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const size_t i = y * w + x;
      const uint8_t* t = got.data() + ((h - 1 - y) * w + x) * 4;  // the bottom row first
      ASSERT_EQ(t[pelmor::kAlpha], expected[i][3]) << "texel " << i;
      if (expected[i][3] == 0) continue;  // the colour of nothing is not said
      for (size_t c = 0; c < 3; ++c) {
        const size_t at = c == 0 ? pelmor::kRed : c == 1 ? pelmor::kGreen : pelmor::kBlue;
        ASSERT_NEAR(t[at], expected[i][c], 1) << "texel " << i << " channel " << c;
      }
    }
}

// The nearest visible texels of each empty one by brute force, averaged as the stage does.
Image BleedByBruteForce(const Image& in) {
  Image out = in;
  std::vector<std::pair<int64_t, int64_t>> visible;
  for (uint32_t y = 0; y < in.height; ++y)
    for (uint32_t x = 0; x < in.width; ++x)
      if (in.Row(y)[4 * x + 3] != 0) visible.emplace_back(x, y);
  if (visible.empty()) return out;
  for (uint32_t y = 0; y < in.height; ++y)
    for (uint32_t x = 0; x < in.width; ++x) {
      uint8_t* t = out.Row(y) + 4 * x;
      if (t[3] != 0) continue;
      const auto distance = [&](const std::pair<int64_t, int64_t>& v) {
        const int64_t dx = v.first - int64_t{x}, dy = v.second - int64_t{y};
        return dx * dx + dy * dy;
      };
      int64_t best = INT64_MAX;
      for (const auto& v : visible) best = std::min(best, distance(v));
      unsigned sum[3] = {}, count = 0;
      for (const auto& v : visible)
        if (distance(v) == best) {
          const uint8_t* s = in.Row(static_cast<uint32_t>(v.second)) + 4 * static_cast<size_t>(v.first);
          for (int c = 0; c < 3; ++c) sum[c] += s[c];
          ++count;
        }
      for (int c = 0; c < 3; ++c) t[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  return out;
}

Image Blank(uint32_t w, uint32_t h, uint8_t fill = 255) {
  Image image;
  image.width = w;
  image.height = h;
  image.texels.assign(size_t{w} * h * 4, fill);
  for (size_t i = 3; i < image.texels.size(); i += 4) image.texels[i] = 0;
  return image;
}

void SetTexel(Image& image, uint32_t x, uint32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  uint8_t* t = image.Row(y) + 4 * x;
  t[0] = b, t[1] = g, t[2] = r, t[3] = a;
}

TEST(Bleed, HandMadeCases) {
  {
    SCOPED_TRACE("a tie between two columns: their average");
    Image image = Blank(3, 1);
    SetTexel(image, 0, 0, 0, 0, 255, 255);
    SetTexel(image, 2, 0, 255, 0, 0, 10);
    Bleed(image);
    const uint8_t* middle = image.Row(0) + 4;
    EXPECT_EQ(middle[0], 128);
    EXPECT_EQ(middle[1], 0);
    EXPECT_EQ(middle[2], 128);
    EXPECT_EQ(middle[3], 0);
  }
  {
    SCOPED_TRACE("a tie within one column, above and below");
    Image image = Blank(1, 5);
    SetTexel(image, 0, 0, 10, 20, 30, 255);
    SetTexel(image, 0, 4, 30, 40, 50, 255);
    Bleed(image);
    const uint8_t* t = image.Row(2);
    EXPECT_EQ(t[0], 20);
    EXPECT_EQ(t[1], 30);
    EXPECT_EQ(t[2], 40);
    EXPECT_EQ(image.Row(1)[0], 10);
    EXPECT_EQ(image.Row(3)[0], 30);
  }
  {
    SCOPED_TRACE("one visible texel colours everything");
    Image image = Blank(16, 8, 7);
    SetTexel(image, 11, 3, 1, 2, 3, 1);
    Bleed(image);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        const uint8_t* t = image.Row(y) + 4 * x;
        EXPECT_EQ((std::array<int, 4>{t[0], t[1], t[2], t[3]}),
                  (std::array<int, 4>{1, 2, 3, x == 11 && y == 3 ? 1 : 0}));
      }
  }
  {
    SCOPED_TRACE("no visible texel: unchanged");
    Image image = Blank(8, 8, 0);
    for (size_t i = 0; i < image.texels.size(); ++i)
      if (i % 4 != 3) image.texels[i] = static_cast<uint8_t>(i);
    const Image before = image;
    Bleed(image);
    EXPECT_EQ(image.texels, before.texels);
  }
  {
    SCOPED_TRACE("Euclidean, not city-block: the diagonal neighbour is nearer than two steps");
    Image image = Blank(4, 4);
    SetTexel(image, 0, 0, 100, 100, 100, 255);  // (3,3) lies sqrt(18) away
    SetTexel(image, 3, 0, 200, 200, 200, 255);  // (3,3) lies 3 away
    SetTexel(image, 0, 3, 50, 50, 50, 255);     // (3,3) lies 3 away
    Bleed(image);
    EXPECT_EQ(image.Row(3)[4 * 3], 125);        // the two at 3, averaged
    EXPECT_EQ(image.Row(2)[4 * 2], 125);        // (2,2): sqrt(5) from both of them
  }
}

// Random sparse and dense pictures of many shapes, 1 x N and N x 1 among them, against
// the brute force: every texel exactly, alpha and visible texels untouched.
TEST(Bleed, MatchesBruteForceOnRandomPictures) {
  std::mt19937 random(42);
  const std::vector<std::pair<uint32_t, uint32_t>> shapes = {{1, 1}, {1, 37}, {29, 1}, {7, 5},
                                                             {64, 64}, {33, 70}, {128, 17}, {90, 90}};
  for (const auto& [w, h] : shapes)
    for (const double density : {0.001, 0.02, 0.3, 0.9}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", density " + std::to_string(density));
      Image image;
      image.width = w;
      image.height = h;
      image.texels.assign(size_t{w} * h * 4, 0);
      std::bernoulli_distribution visible(density);
      for (size_t i = 0; i < image.texels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) image.texels[i + c] = static_cast<uint8_t>(random());
        image.texels[i + 3] = visible(random) ? static_cast<uint8_t>(1 + random() % 255) : 0;
      }
      const Image expected = BleedByBruteForce(image);
      Bleed(image);
      ASSERT_EQ(image.texels, expected.texels);
    }
  // Solid discs, as a cut-out holds them: long runs of visible texels in most rows.
  for (const auto& [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{64, 48}, {97, 61}, {3, 40}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", discs");
    Image image;
    image.width = w;
    image.height = h;
    image.texels.assign(size_t{w} * h * 4, 0);
    for (uint8_t& v : image.texels) v = static_cast<uint8_t>(random());
    for (size_t i = 3; i < image.texels.size(); i += 4) image.texels[i] = 0;
    for (int disc = 0; disc < 6; ++disc) {
      const int cx = static_cast<int>(random() % w), cy = static_cast<int>(random() % h);
      const int r = 2 + static_cast<int>(random() % 12);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const int dx = static_cast<int>(x) - cx, dy = static_cast<int>(y) - cy;
          if (dx * dx + dy * dy <= r * r) image.Row(y)[4 * x + 3] = static_cast<uint8_t>(1 + random() % 255);
        }
    }
    const Image expected = BleedByBruteForce(image);
    Bleed(image);
    ASSERT_EQ(image.texels, expected.texels);
  }
  // Wide pictures, which the stage takes in bands of a few tens of rows (a few rows at the
  // widest), their heights no multiple of the band's: columns visible throughout one band
  // and empty in the rest, texels that only a neighbouring band holds, and rows with no
  // empty texel on either side of a band's edge.
  struct Case {
    uint32_t w, h;
    bool (*visible)(uint32_t x, uint32_t y);
  };
  const Case cases[] = {
      {2000, 100, [](uint32_t x, uint32_t y) { return (x % 97 == 0 && y < 43) || (x % 13 == 5 && y == 90); }},
      {1500, 70, [](uint32_t x, uint32_t y) { return y == 57 || y == 58 || (x % 211 == 3 && y == 5); }},
      {2000, 97, [](uint32_t x, uint32_t y) { return (x + 3 * y) % 211 == 0; }},
      {30000, 9, [](uint32_t x, uint32_t y) { return (x % 1000 == 7 && y < 4) || (x % 777 == 0 && y == 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", in bands");
    Image image;
    image.width = c.w;
    image.height = c.h;
    image.texels.resize(size_t{c.w} * c.h * 4);
    for (uint8_t& v : image.texels) v = static_cast<uint8_t>(random());
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) image.Row(y)[4 * x + 3] = c.visible(x, y) ? static_cast<uint8_t>(1 + random() % 255) : 0;
    const Image expected = BleedByBruteForce(image);
    // The rows told final are written meanwhile: they must already hold their last bytes.
    std::vector<uint32_t> told;
    std::vector<pelmor::Texels> toldRows;
    Bleed(image, [&](uint32_t rows) {
      const uint32_t from = told.empty() ? 0 : told.back();
      told.push_back(rows);
      toldRows.emplace_back(image.Row(from), image.Row(from) + size_t{rows - from} * c.w * 4);
    });
    ASSERT_EQ(image.texels, expected.texels);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), c.h);
    for (size_t i = 0; i < told.size(); ++i) {
      const uint32_t from = i == 0 ? 0 : told[i - 1];
      EXPECT_EQ(toldRows[i], pelmor::Texels(expected.Row(from), expected.Row(from) + size_t{told[i] - from} * c.w * 4))
          << "rows " << from << " to " << told[i];
    }
  }
}

// The whole-image path with the library's own chain writes the same bytes as the
// streaming path: the writer, the decoding into an Image and the box levels agree.
TEST(WholeImage, BoxChainMatchesTheLibrarysStreamingPath) {
  TempDir dir;
  const std::vector<std::tuple<uint32_t, uint32_t, uint16_t, uint16_t>> documents = {
      {1, 1, 4, 0},     {256, 64, 4, 1},   {64, 256, 3, 1},  {32, 32, 3, 2},
      {1, 32, 4, 1},    {128, 2, 4, 3},
      // Large enough to be decoded and reduced in bands on several threads.
      {1024, 512, 4, 1}, {512, 1024, 3, 0}, {1024, 256, 4, 3}};
  for (const auto& [w, h, channels, compression] : documents) {
    pelmor_test::Psd psd;
    psd.width = w;
    psd.height = h;
    psd.channels = channels;
    psd.compression = compression;
    psd.planes = pelmor_test::PatternPlanes(w, h, channels, w + h);
    pelmor_test::WriteBytes(dir / "d.psd", pelmor_test::EncodePsd(psd));
    ConversionOptions options;
    options.resize = pelmor::ResizeRule::Nearest;  // a no-op on these sides, but the whole-image path
    ASSERT_EQ(pelmor::ConvertDocument((dir / "d.psd").c_str(), options), 0);
    EXPECT_EQ(pelmor_test::ReadBytes(dir / "d.raw").value(), pelmor_test::ExpectedRaw(w, h, channels, psd.planes))
        << w << " x " << h;
  }
}

// Options keep the library's checks and codes, and a refused document costs no texture.
TEST(WholeImage, RefusalsAndFailuresKeepTheOldTexture) {
  TempDir dir;
  ConversionOptions options;
  options.unmatte = true;
  options.bleed = true;
  pelmor_test::WriteBytes(dir / "old.raw", Bytes{1, 2, 3});
  struct Case {
    const char* name;
    Bytes file;
    ConvertResult result;
  };
  pelmor_test::Psd npot;
  npot.width = 6;
  npot.height = 4;
  npot.planes = pelmor_test::PatternPlanes(6, 4, 4, 1);
  pelmor_test::Psd grey = npot;
  grey.width = 4;
  grey.mode = 1;
  grey.planes = pelmor_test::PatternPlanes(4, 4, 4, 1);
  pelmor_test::Psd cut = grey;
  cut.mode = 3;
  Bytes truncated = pelmor_test::EncodePsd(cut);
  truncated.resize(truncated.size() - 3);
  const std::vector<Case> cases = {{"not a PSD", Bytes{'n', 'o', 'p', 'e', 0, 0}, PELMOR_NOT_PSD},
                                   {"grey", pelmor_test::EncodePsd(grey), PELMOR_UNSUPPORTED_FORMAT},
                                   {"not a power of two", pelmor_test::EncodePsd(npot), PELMOR_NOT_POWER_OF_TWO},
                                   {"truncated", truncated, PELMOR_ERROR_INVALID_DATA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pelmor_test::WriteBytes(dir / "old.psd", c.file);
    EXPECT_EQ(pelmor::ConvertDocument((dir / "old.psd").c_str(), options), c.result);
    EXPECT_EQ(pelmor_test::ReadBytes(dir / "old.raw").value(), (Bytes{1, 2, 3}));
    EXPECT_FALSE(pelmor_test::Exists(dir / "old.gas"));
  }
  EXPECT_EQ(pelmor_test::ListDir(dir.Path()), (std::vector<std::string>{"old.psd", "old.raw"}));
  EXPECT_EQ(pelmor::ConvertDocument((dir / "missing.psd").c_str(), options), 2);
}

// What a batch keeps: large buffers only, reused for a request they fit, all given back
// before a request none fits is asked of the system, and none once the batch ends.
TEST(BatchBuffers, KeepsLargeBuffersWithinWhatWasInUse) {
  using pelmor::BatchBuffers;
  using pelmor::platform::AllocateBuffer;
  using pelmor::platform::FreeBuffer;
  constexpr size_t kMiB = size_t{1} << 20;
  uint8_t* early = AllocateBuffer(8 * kMiB);  // from before the batch: never kept
  {
    const BatchBuffers batch;
    FreeBuffer(early);
    EXPECT_EQ(BatchBuffers::KeptBytes(), 0u);
    FreeBuffer(AllocateBuffer(kMiB));  // small: never kept
    EXPECT_EQ(BatchBuffers::KeptBytes(), 0u);

    uint8_t* a = AllocateBuffer(16 * kMiB);
    uint8_t* b = AllocateBuffer(6 * kMiB);
    FreeBuffer(a);
    FreeBuffer(b);
    const size_t kept = BatchBuffers::KeptBytes();
    EXPECT_GE(kept, 22 * kMiB);
    uint8_t* again = AllocateBuffer(15 * kMiB);  // a fits, b is too small
    EXPECT_EQ(again, a);
    EXPECT_LT(BatchBuffers::KeptBytes(), kept);
    uint8_t* other = AllocateBuffer(40 * kMiB);  // fits none: all kept go back first
    EXPECT_EQ(BatchBuffers::KeptBytes(), 0u);
    FreeBuffer(again);
    FreeBuffer(other);
    EXPECT_GE(BatchBuffers::KeptBytes(), 55 * kMiB);
    {
      const BatchBuffers nested;  // the outer batch still keeps them
    }
    EXPECT_GE(BatchBuffers::KeptBytes(), 55 * kMiB);
    early = AllocateBuffer(5 * kMiB);
  }
  EXPECT_EQ(BatchBuffers::KeptBytes(), 0u);
  FreeBuffer(early);  // handed out in the batch, freed after it: goes back at once
  EXPECT_EQ(BatchBuffers::KeptBytes(), 0u);
}

// A batch hands a conversion the buffers of the one before, with its bytes still in them:
// nothing may read what it did not write. The document before is opaque noise, the one
// after a cut-out on empty black, so a stage that counted on cleared memory would show.
TEST(BatchBuffers, KeptBuffersGiveTheSameTextures) {
  struct Case {
    const char* name;
    uint32_t w, h;
    ConversionOptions options;
  };
  ConversionOptions unmatteBleed, quality, resized, coverage;
  unmatteBleed.unmatte = unmatteBleed.bleed = true;
  quality = unmatteBleed;
  quality.mipFilter = pelmor::MipFilter::Kaiser;
  quality.linear = true;
  resized.resize = pelmor::ResizeRule::Nearest;
  resized.linear = true;
  coverage.mipFilter = pelmor::MipFilter::Triangle;
  coverage.alphaCoverage = 0.5;
  const std::vector<Case> cases = {{"default", 2048, 2048, {}},
                                   {"unmatte and bleed", 2048, 1024, unmatteBleed},
                                   {"quality", 1024, 2048, quality},
                                   {"resize", 1500, 1000, resized},
                                   {"alpha coverage", 2048, 1024, coverage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    pelmor_test::Psd noise;
    noise.width = c.w;
    noise.height = c.h;
    noise.compression = 0;
    noise.layers = LayerSection(-1);
    noise.planes = pelmor_test::PatternPlanes(c.w, c.h, 4, 11);
    std::fill(noise.planes[3].begin(), noise.planes[3].end(), uint8_t{255});
    pelmor_test::Psd cutout = MattedDocument(c.w, c.h, 4, LayerSection(-1), 12);
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        const size_t i = size_t{y} * c.w + x;
        if ((x / 64 + y / 64) % 3 != 0) continue;
        for (auto& plane : cutout.planes) plane[i] = 0;
      }
    pelmor_test::WriteBytes(dir / "noise.psd", pelmor_test::EncodePsd(noise));
    pelmor_test::WriteBytes(dir / "cutout.psd", pelmor_test::EncodePsd(cutout));

    ASSERT_EQ(pelmor::ConvertDocument((dir / "cutout.psd").c_str(), c.options), 0);
    const Bytes alone = pelmor_test::ReadBytes(dir / "cutout.raw").value();
    {
      const pelmor::BatchBuffers batch;
      ASSERT_EQ(pelmor::ConvertDocument((dir / "noise.psd").c_str(), c.options), 0);
      EXPECT_GT(pelmor::BatchBuffers::KeptBytes(), 0u);
      ASSERT_EQ(pelmor::ConvertDocument((dir / "cutout.psd").c_str(), c.options), 0);
      EXPECT_TRUE(pelmor_test::ReadBytes(dir / "cutout.raw").value() == alone);
    }
    EXPECT_EQ(pelmor::BatchBuffers::KeptBytes(), 0u);
  }
}

// A 32-bit process cannot hold the largest image whole: the conversion with options says
// so with 8, before any file is made.
TEST(WholeImage, AnImageTooLargeForTheProcessIsRefusedWithEight) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit process could hold it";
  TempDir dir;
  pelmor_test::Psd psd;
  psd.width = psd.height = 32768;
  psd.channels = 3;
  psd.compression = 1;
  psd.rows.assign(size_t{3} * 32768, Bytes{});  // every row empty: a small file
  pelmor_test::WriteBytes(dir / "huge.psd", pelmor_test::EncodePsd(psd));
  ConversionOptions options;
  options.bleed = true;
  EXPECT_EQ(pelmor::ConvertDocument((dir / "huge.psd").c_str(), options), PELMOR_ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(pelmor_test::ListDir(dir.Path()), (std::vector<std::string>{"huge.psd"}));
}

}  // namespace
