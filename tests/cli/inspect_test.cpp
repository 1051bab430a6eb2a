// pelmor inspect and pelmor preview on textures the converter made, and on damaged ones.
#include <gtest/gtest.h>

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using pelmor_cli_test::RunPelmor;
using pelmor_test::Bytes;
using pelmor_test::TempDir;

// Runs inspect and preview on an 8 x 4 texture and checks exit codes, printed text and the PNG
// that results. MadeTexture makes that texture through the library in the test's own temporary
// folder; the tests then use it whole or write changed copies of it. ReadPng decodes a preview and
// Pixel reads the source document, both as RGBA, so the two can be compared directly.
bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An 8 x 4 RGBA texture the converter made, as bytes.
Bytes MadeTexture(const TempDir& dir, pelmor_test::Psd* source = nullptr) {
  pelmor_test::Psd psd;
  psd.width = 8;
  psd.height = 4;
  psd.channels = 4;
  psd.planes = pelmor_test::PatternPlanes(8, 4, 4, 11);
  pelmor_test::WriteBytes(dir / "made.psd", pelmor_test::EncodePsd(psd));
  // An ASSERT would not compile in a function that returns a value, so a failed conversion is only
  // recorded here and the caller goes on with whatever could be read, or with empty bytes.
  EXPECT_EQ(ConvertPelmor((dir / "made.psd").c_str(), 0), 0);
  if (source) *source = psd;
  return pelmor_test::ReadBytes(dir / "made.raw").value_or(Bytes{});
}

TEST(Inspect, SoundTextureShowsHeaderAndLevels) {
  TempDir dir;
  MadeTexture(dir);
  const auto o = RunPelmor({"inspect", dir / "made.raw"});
  EXPECT_EQ(o.exitCode, 0) << o.out;
  // Offsets follow from the 16-byte header and 4 bytes a texel: level 0 takes 8 x 4 x 4 = 128
  // bytes, so level 1 starts at 144, level 2 at 176, and the file ends at 184.
  for (const char* part : {"magic     \"ipaR\"", "format    \"8888\"", "size      8 x 4", "levels    3 (full chain)",
                           "level 0   8 x 4, 128 bytes at 16", "level 1   4 x 2, 32 bytes at 144",
                           "level 2   2 x 1, 8 bytes at 176", "file size 184 bytes, as the header promises", "OK"})
    EXPECT_TRUE(Holds(o.out, part)) << part << "\n" << o.out;
}

TEST(Inspect, DamagedTexturesAreReportedNeverTrusted) {
  TempDir dir;
  const Bytes good = MadeTexture(dir);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* says;
  };
  // Each change breaks one rule of the header or the length. Bytes 10 and 11 hold the level count,
  // low byte first, so 3 becomes 0 or 65535; byte 12 is the low byte of the width, so 8 becomes 0.
  const std::vector<Case> cases = {
      {"truncated", [](Bytes& b) { b.pop_back(); }, "183 bytes long, the header promises 184 (truncated)"},
      {"extra", [](Bytes& b) { b.push_back(0); }, "(extra bytes at the end)"},
      {"magic", [](Bytes& b) { b[0] = 'X'; }, "not a Raw texture"},
      {"format", [](Bytes& b) { b[4] = '5'; }, "unknown pixel format"},
      {"nolevels", [](Bytes& b) { b[10] = 0; }, "no levels"},
      {"toomany", [](Bytes& b) { b[10] = 0xFF; b[11] = 0xFF; }, "has only 3"},
      {"zeroside", [](Bytes& b) { b[12] = 0; }, "side of 0"},
      {"header", [](Bytes& b) { b.resize(10); }, "shorter than the 16-byte header"},
      {"empty", [](Bytes& b) { b.clear(); }, "0 bytes long"},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    const std::string path = dir / (std::string(c.name) + ".raw");
    pelmor_test::WriteBytes(path, bytes);
    const auto o = RunPelmor({"inspect", path});
    EXPECT_EQ(o.exitCode, 1) << c.name;
    EXPECT_TRUE(Holds(o.out, c.says)) << c.name << "\n" << o.out;
    EXPECT_TRUE(Holds(o.out, "INVALID")) << c.name;
    // A damaged texture gives no preview either, and leaves no PNG behind.
    const auto p = RunPelmor({"preview", path, "-o", dir / "p.png"});
    EXPECT_EQ(p.exitCode, 1) << c.name;
    EXPECT_TRUE(Holds(p.err, path)) << c.name;
    EXPECT_FALSE(pelmor_test::Exists(dir / "p.png")) << c.name;
  }
}

TEST(Inspect, EveryFileIsReportedAndAnyBadOneFails) {
  TempDir dir;
  MadeTexture(dir);
  // The sound file must still be reported, and the one failure sets the exit code for the whole
  // run.
  const auto o = RunPelmor({"inspect", dir / "made.raw", dir / "missing.raw"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(Holds(o.out, dir / "made.raw"));
  EXPECT_TRUE(Holds(o.out, dir / "missing.raw" + "\n  cannot be read: "));
}

struct Png {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  // No bounds check: x and y must lie inside a picture that was read, so assert its size first.
  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

Png ReadPng(const std::string& path) {
  Png png;
  int n = 0;
  // The last argument makes stb_image deliver four channels whatever the file stores, which At
  // relies on; a file that cannot be decoded leaves rgba empty.
  if (uint8_t* data = stbi_load(path.c_str(), &png.w, &png.h, &n, 4)) {
    png.rgba.assign(data, data + size_t(png.w) * size_t(png.h) * 4);
    stbi_image_free(data);
  }
  return png;
}

// The document's pixel at image column x, row y (top row 0) as RGBA.
std::vector<uint8_t> Pixel(const pelmor_test::Psd& psd, uint32_t x, uint32_t y) {
  std::vector<uint8_t> p;
  for (int c = 0; c < 4; ++c) p.push_back(psd.planes[size_t(c)][size_t(y) * psd.width + x]);
  return p;
}

TEST(Preview, LevelsSideBySideUpright) {
  TempDir dir;
  pelmor_test::Psd psd;
  MadeTexture(dir, &psd);
  const auto o = RunPelmor({"preview", dir / "made.raw", "-o", dir / "all.png"});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const Png png = ReadPng(dir / "all.png");
  ASSERT_EQ(png.w, 8 + 4 + 2);
  ASSERT_EQ(png.h, 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      ASSERT_EQ(std::vector<uint8_t>(png.At(int(x), int(y)), png.At(int(x), int(y)) + 4), Pixel(psd, x, y)) << x << "," << y;
  // Level 1's top-left pixel is the mean of the image's top-left 2 x 2 block.
  for (int c = 0; c < 4; ++c) {
    // The bytes are promoted to int, so a sum of up to 1020 does not wrap, and the division by 4
    // below truncates.
    const auto sum = Pixel(psd, 0, 0)[size_t(c)] + Pixel(psd, 1, 0)[size_t(c)] + Pixel(psd, 0, 1)[size_t(c)] +
                     Pixel(psd, 1, 1)[size_t(c)];
    EXPECT_EQ(png.At(8, 0)[c], sum / 4) << c;
  }
  // Below the smaller levels the picture is transparent.
  EXPECT_EQ(png.At(8, 2)[3], 0);
  // Column 13 belongs to level 2, which is 1 row high, so row 3 lies beneath it.
  EXPECT_EQ(png.At(13, 3)[3], 0);
}

TEST(Preview, OneLevelAlone) {
  TempDir dir;
  MadeTexture(dir);
  const auto o = RunPelmor({"preview", dir / "made.raw", "--level", "2", "-o", dir / "l2.png"});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const Png png = ReadPng(dir / "l2.png");
  EXPECT_EQ(png.w, 2);
  EXPECT_EQ(png.h, 1);

  // An 8 x 4 texture ends at level 2, so 3 is the first number out of range, and the refusal must
  // leave no output file.
  const auto missing = RunPelmor({"preview", dir / "made.raw", "--level", "3", "-o", dir / "l3.png"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Holds(missing.err, "has no level 3 (levels 0 to 2)")) << missing.err;
  EXPECT_FALSE(pelmor_test::Exists(dir / "l3.png"));
}

}  // namespace
