// DecodeJpeg against Pillow's readings of files Pillow and ImageMagick wrote, and on
// files cut short, damaged or lying about themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "formats/Jpeg.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

using namespace pelmor_test;
using pelmor::DecodeJpeg;
using pelmor::Image;

namespace {

ConvertResult Decode(const Bytes& file, Image& image) { return DecodeJpeg(file.data(), file.size(), image); }

// Where the first marker of the given kind begins (its 0xFF), walking the segments
// before the first scan; the scan itself when kind is 0xDA.
size_t Marker(const Bytes& jpeg, uint8_t kind) {
  // Starts at 2, past the two-byte image start. The bound keeps all four bytes read below, marker
  // and length, inside the file.
  for (size_t p = 2; p + 4 <= jpeg.size();) {
    if (jpeg[p] != 0xFF) break;
    if (jpeg[p + 1] == kind) return p;
    if (jpeg[p + 1] == 0xDA) break;
    // The big-endian length counts its own two bytes but not the marker, hence the extra 2: a
    // length of 0x0043 moves p on by 69.
    p += 2 + (size_t{jpeg[p + 2]} << 8 | jpeg[p + 3]);
  }
  ADD_FAILURE() << "no marker " << int(kind);
  // ADD_FAILURE does not stop the test, so a caller goes on with offset 0 and edits the start of
  // the file.
  return 0;
}

// Finds only a 0xC0 (baseline) frame header, so it does not suit the progressive files. After
// marker, length and precision come the height at +5 and the width at +7, high byte first: 40000
// is stored as 0x9C, 0x40.
void SetSides(Bytes& jpeg, uint32_t width, uint32_t height) {
  const size_t sof = Marker(jpeg, 0xC0);
  jpeg[sof + 5] = uint8_t(height >> 8), jpeg[sof + 6] = uint8_t(height);
  jpeg[sof + 7] = uint8_t(width >> 8), jpeg[sof + 8] = uint8_t(width);
}

const char* const kPictures[] = {
    "pillow-baseline-420",       "pillow-baseline-444",          "pillow-progressive-420",
    "pillow-grey",               "pillow-grey-progressive",      "pillow-baseline-420-32x16",
    "imagemagick-baseline-420",  "imagemagick-baseline-422",     "imagemagick-progressive-444",
    "imagemagick-grey",          "cjpeg-arithmetic",             "cjpeg-progressive-arithmetic",
    "cjpeg-restart-444",
};

}  // namespace

TEST(Jpeg, EveryKindReadsAsPillowReadsIt) {
  for (const char* name : kPictures) {
    SCOPED_TRACE(name);
    const Bytes file = Fixture(std::string("jpeg/") + name + ".jpg");
    const Bytes expected = Fixture(std::string("jpeg/") + name + ".rgba");
    Image image;
    ASSERT_EQ(Decode(file, image), PELMOR_OK);
    EXPECT_FALSE(image.matted);
    const Bytes got = TopDownRgba(image);
    // Must stop here on a mismatch, since the loop indexes expected by the size of got.
    ASSERT_EQ(got.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const int d = std::abs(int(got[i]) - int(expected[i]));
      worst = std::max(worst, d);
      // JPEG carries no alpha, so it has to be exactly 255; the tolerance below alone would let
      // 253 pass.
      if (i % 4 == 3) {
        ASSERT_EQ(got[i], 255) << "alpha at texel " << i / 4;
      }
    }
    // Decoders may round the inverse transform and colour conversion differently, so small
    // differences per byte are accepted.
    EXPECT_LE(worst, 2);
  }
}

TEST(Jpeg, CmykIsRefusedAsAnUnsupportedFormat) {
  Image image = Untouched();
  EXPECT_EQ(Decode(Fixture("jpeg/imagemagick-cmyk.jpg"), image), PELMOR_UNSUPPORTED_FORMAT);
  EXPECT_TRUE(IsUntouched(image));
}

// Every cut, at every byte: a decoder that would show the part it has warns, and a
// warning is a refusal.
TEST(Jpeg, CutAnywhereIsInvalidData) {
  ExpectEveryCutRefused(DecodeJpeg, "jpeg",
                        {"pillow-baseline-420", "pillow-progressive-420", "imagemagick-grey", "cjpeg-arithmetic",
                         "cjpeg-progressive-arithmetic", "cjpeg-restart-444"},
                        ".jpg");
}

TEST(Jpeg, LyingOrDamagedFilesAreInvalidData) {
  const Bytes good = Fixture("jpeg/pillow-baseline-420.jpg");
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* what;
    void (*change)(Bytes&);
  };
  const Case cases[] = {
      {"taller than its data", [](Bytes& b) { SetSides(b, 13, 40); }},
      {"wider than its data", [](Bytes& b) { SetSides(b, 60, 11); }},
      {"width above 32768", [](Bytes& b) { SetSides(b, 32769, 11); }},
      {"height above 32768", [](Bytes& b) { SetSides(b, 13, 40000); }},
      {"height 0", [](Bytes& b) { SetSides(b, 13, 0); }},
      {"16384 x 16384 in a few hundred bytes", [](Bytes& b) { SetSides(b, 16384, 16384); }},
      {"no quantisation tables", [](Bytes& b) { b[Marker(b, 0xDB) + 1] = 0xFE; }},
      {"frame header longer than the file", [](Bytes& b) { b[Marker(b, 0xC0) + 2] = 0x7F; }},
      {"a fourth component claimed", [](Bytes& b) { b[Marker(b, 0xC0) + 9] = 4; }},
      {"scan data damaged",
       [](Bytes& b) {
         const size_t sos = Marker(b, 0xDA);
         for (size_t i = sos + 20; i < sos + 60; ++i) b[i] = 0xFF;
       }},
      {"no image start", [](Bytes& b) { b[1] = 0xD9; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = good;
    c.change(file);
    Image image = Untouched();
    EXPECT_EQ(Decode(file, image), PELMOR_ERROR_INVALID_DATA);
    EXPECT_TRUE(IsUntouched(image));
  }
}

// What every viewer shows despite a warning is converted, the warning named: stray bytes
// before a marker (FF 00 among them), a damaged Adobe or EXIF segment.
TEST(Jpeg, WarningsThatLeaveThePictureWholeAreNamed) {
  const Bytes good = Fixture("jpeg/pillow-baseline-444.jpg");
  Image reference;
  ASSERT_EQ(Decode(good, reference), PELMOR_OK);
  EXPECT_TRUE(reference.warnings.empty());
  struct Case {
    const char* what;
    std::vector<uint8_t> inserted;  // before the quantisation tables
    const char* warning;            // "": none to tell
  };
  const Case cases[] = {
      {"stray bytes before a marker", {0x12, 0x34, 0x56}, "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
      {"FF 00 between two segments", {0xFF, 0x00}, "Corrupt JPEG data: 2 extraneous bytes before marker 0xdb"},
      {"Adobe segment cut short", {0xFF, 0xEE, 0, 7, 'A', 'd', 'o', 'b', 'e'}, ""},
      {"EXIF segment cut short", {0xFF, 0xE1, 0, 12, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = good;
    file.insert(file.begin() + long(Marker(file, 0xDB)), c.inserted.begin(), c.inserted.end());
    Image image;
    ASSERT_EQ(Decode(file, image), PELMOR_OK);
    EXPECT_EQ(TopDownRgba(image), TopDownRgba(reference));
    EXPECT_EQ(image.warnings, c.warning[0] ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  }
}

// EXIF orientation turns the picture upright as Pillow's exif_transpose does, sides
// included (as the header's sides say).
TEST(Jpeg, ExifOrientationIsApplied) {
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const Bytes file = Fixture("jpeg/exif-orientation-" + std::to_string(n) + ".jpg");
    const Bytes expected = Fixture("jpeg/exif-orientation-" + std::to_string(n) + ".rgba");
    EXPECT_EQ(pelmor::JpegOrientation(file.data(), file.size()), n);
    Image image;
    ASSERT_EQ(Decode(file, image), PELMOR_OK);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(pelmor::JpegSides(file.data(), file.size(), width, height));
    EXPECT_EQ(image.width, n >= 5 ? 11u : 13u);
    EXPECT_EQ(width, image.width);
    EXPECT_EQ(height, image.height);
    const Bytes got = TopDownRgba(image);
    ASSERT_EQ(got.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
    EXPECT_LE(worst, 2);
  }
}

TEST(Jpeg, BytesAfterTheEndAreIgnored) {
  Bytes file = Fixture("jpeg/pillow-grey.jpg");
  file.insert(file.end(), {'t', 'r', 'a', 'i', 'l', 'e', 'r'});
  Image image;
  EXPECT_EQ(Decode(file, image), PELMOR_OK);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// A header claiming 16384 x 16384 texels (1 GiB), to a process allowed much less: 8 when
// the file could hold them, 13 before any memory is sought when it could not.
TEST(Jpeg, PictureThatCannotBeHeldIsOutOfMemory) {
  Bytes lying = Fixture("jpeg/pillow-grey.jpg");
  SetSides(lying, 16384, 16384);
  // Comments make the file larger than 2^22 blocks at a bit each.
  Bytes large = lying;
  // 16384 / 8 = 2048 blocks a side, 2^22 in all, which at a bit each need 524288 bytes. Nine
  // comments of 65537 bytes add 589833.
  for (int i = 0; i < 9; ++i) {
    Bytes comment = {0xFF, 0xFE, 0xFF, 0xFF};
    // 0xFFFF is the longest length a segment can state; the marker's two bytes come on top.
    comment.resize(2 + 0xFFFF, ' ');
    // Inserted after the image start, which must stay first.
    large.insert(large.begin() + 2, comment.begin(), comment.end());
  }
  const std::pair<const Bytes*, ConvertResult> cases[] = {{&large, PELMOR_ERROR_NOT_ENOUGH_MEMORY},
                                                          {&lying, PELMOR_ERROR_INVALID_DATA}};
  for (const auto& [file, expected] : cases) {
    // The limit lasts as long as its process, so it is set in a child and the other tests keep
    // their memory.
    const int32_t result = RunInChild([&] {
      // 512 MiB, half of what the claimed picture needs.
      const rlimit limit{512u << 20, 512u << 20};
      // Matches neither expected result, so a limit that could not be set fails the test.
      if (setrlimit(RLIMIT_AS, &limit) != 0) return int32_t{-100};
      Image image;
      return DecodeJpeg(file->data(), file->size(), image);
    });
    EXPECT_EQ(result, expected);
  }
}
#endif
