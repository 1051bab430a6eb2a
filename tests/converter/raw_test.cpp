// The Raw texture read back: layout, levels, the exported document's round trip through
// the converter, and the box rule as the check of which levels that round trip remakes.
#include <gtest/gtest.h>

#include "PsdWriter.h"
#include "RawCheck.h"
#include "TestFiles.h"
#include "formats/psd/PsdEncode.h"
#include "raw/LevelCompare.h"
#include "raw/RawFile.h"
#include "raw/RawFormat.h"

using namespace pelmor_test;

namespace {

Bytes ConvertedTexture(const TempDir& dir, const std::string& stem, uint32_t w, uint32_t h, uint16_t channels,
                       uint32_t seed) {
  Psd psd;
  psd.width = w;
  psd.height = h;
  psd.channels = channels;
  psd.compression = 1;
  psd.planes = PatternPlanes(w, h, channels, seed);
  WriteBytes(dir / (stem + ".psd"), EncodePsd(psd));
  EXPECT_EQ(ConvertPelmor((dir / (stem + ".psd")).c_str(), 0), 0);
  return ReadBytes(dir / (stem + ".raw")).value_or(Bytes{});
}

// Level 0 of the texture exported as a document and converted again.
Bytes RoundTrip(const TempDir& dir, const std::string& texture, uint16_t* exportedChannels = nullptr,
                uint16_t* exportedVersion = nullptr) {
  pelmor::raw::RawFile file;
  EXPECT_TRUE(file.Open(texture));
  pelmor::Image level0;
  std::string error;
  EXPECT_TRUE(file.ReadLevel(0, level0, error)) << error;
  const Bytes document = pelmor::encode::EncodePsd(level0);
  if (exportedChannels) *exportedChannels = static_cast<uint16_t>(document.at(12) << 8 | document.at(13));
  if (exportedVersion) *exportedVersion = static_cast<uint16_t>(document.at(4) << 8 | document.at(5));
  WriteBytes(dir / "exported.psd", document);
  EXPECT_EQ(ConvertPelmor((dir / "exported.psd").c_str(), 0), 0);
  return ReadBytes(dir / "exported.raw").value_or(Bytes{});
}

TEST(RoundTrip, ExportedDocumentConvertsToTheSameTexture) {
  struct Shape {
    uint32_t w, h;
  };
  const Shape shapes[] = {{1, 1},  {1, 16},  {16, 1},  {2, 2},    {4, 64},  {64, 4},
                          {32, 32}, {128, 8}, {256, 256}, {1, 1024}, {512, 2}, {1024, 512},
                          // Beyond the 30000 pixels of a version 1 document: exported as version 2.
                          {32768, 2}, {1, 32768}};
  TempDir dir;
  uint32_t seed = 7;
  for (const Shape& s : shapes)
    for (uint16_t channels : {3, 4}) {
      SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + ", " + std::to_string(channels) + " channels");
      const Bytes texture = ConvertedTexture(dir, "source", s.w, s.h, channels, seed++);
      ASSERT_FALSE(texture.empty());
      uint16_t exported = 0, version = 0;
      EXPECT_EQ(RoundTrip(dir, dir / "source.raw", &exported, &version), texture);
      // An opaque level needs no alpha channel (the pattern's alpha is never all 255).
      EXPECT_EQ(exported, channels);
      EXPECT_EQ(version, s.w > 30000 || s.h > 30000 ? 2 : 1);
    }
}

TEST(Reader, LayoutOfWhatTheWriterWrote) {
  TempDir dir;
  const Bytes texture = ConvertedTexture(dir, "t", 256, 64, 4, 3);
  const pelmor::raw::Layout layout = pelmor::raw::ExamineLayout(texture.data(), texture.size(), texture.size());
  ASSERT_TRUE(layout.Sound());
  ASSERT_EQ(layout.levels.size(), 7u);
  EXPECT_EQ(layout.expectedSize, 87392u);
  EXPECT_EQ(layout.levels[6].width, 4u);
  EXPECT_EQ(layout.levels[6].height, 1u);
  EXPECT_EQ(layout.levels[1].offset, 16u + 256 * 64 * 4);
  // A level's bytes are handed out only while they lie within the bytes at hand.
  const pelmor::raw::Level& last = layout.levels.back();
  EXPECT_EQ(pelmor::raw::LevelBytes(texture.data(), texture.size(), last), texture.data() + last.offset);
  EXPECT_EQ(pelmor::raw::LevelBytes(texture.data(), texture.size() - 1, last), nullptr);
  EXPECT_EQ(pelmor::raw::LevelBytes(texture.data(), 3, layout.levels[0]), nullptr);
}

TEST(BoxRule, NamesExactlyTheLevelsARoundTripRemakes) {
  TempDir dir;
  const Bytes made = ConvertedTexture(dir, "made", 16, 8, 4, 5);
  const pelmor::raw::Layout layout = pelmor::raw::ExamineLayout(made.data(), made.size(), made.size());
  ASSERT_EQ(layout.levels.size(), 4u);
  struct Case {
    const char* name;
    std::vector<size_t> touched;  // levels whose first texel byte is changed
    std::vector<bool> follows;
  };
  const std::vector<Case> cases = {
      {"untouched", {}, {true, true, true, true}},
      {"level 1", {1}, {true, false, true, true}},
      {"last level", {3}, {true, true, true, false}},
      {"levels 1 and 2", {1, 2}, {true, false, false, true}},
      // A new level 0 changes what the rule makes of it: every level below differs.
      {"level 0", {0}, {true, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = made;
    for (size_t n : c.touched) {
      const auto& l = layout.levels[n];
      if (n > 0) {
        bytes[l.offset] = static_cast<uint8_t>(bytes[l.offset] ^ 0x80);
        continue;
      }
      // Level 0's first 2 x 2 block made flat at a value 128 away from its mean, so that
      // the change reaches every level below.
      const uint8_t flat = static_cast<uint8_t>(bytes[layout.levels[1].offset] ^ 0x80);
      for (size_t i : {size_t{0}, size_t{4}, size_t{l.width} * 4, size_t{l.width} * 4 + 4}) bytes[l.offset + i] = flat;
    }
    WriteBytes(dir / "touched.raw", bytes);
    pelmor::raw::RawFile file;
    ASSERT_TRUE(file.Open(dir / "touched.raw"));
    std::vector<bool> follows;
    std::string error;
    ASSERT_TRUE(pelmor::raw::FollowsBoxRule(file, follows, error)) << error;
    EXPECT_EQ(follows, c.follows);

    // The round trip changes those levels and no other.
    const Bytes back = RoundTrip(dir, dir / "touched.raw");
    ASSERT_EQ(back.size(), bytes.size());
    for (size_t n = 0; n < layout.levels.size(); ++n) {
      const auto& l = layout.levels[n];
      const bool same = std::equal(back.begin() + static_cast<ptrdiff_t>(l.offset),
                                   back.begin() + static_cast<ptrdiff_t>(l.offset + l.bytes),
                                   bytes.begin() + static_cast<ptrdiff_t>(l.offset));
      EXPECT_EQ(same, bool(c.follows[n])) << "level " << n;
    }
  }
}

}  // namespace

namespace {

// The fuzz target's seeds and findings, replayed with its checks in every build.
TEST(Reader, FuzzInputsWithinTheRules) {
  const std::string corpus = std::string(PELMOR_FUZZ_DIR) + "/corpus-raw";
  const std::vector<std::string> names = ListDir(corpus);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    const Bytes input = ReadBytes(corpus + "/" + name).value_or(Bytes{});
    TempDir dir;
    EXPECT_EQ(pelmor_check::CheckRaw(dir.Path(), input.data(), input.size()), "") << name;
  }
}

}  // namespace
