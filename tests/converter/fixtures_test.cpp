// Documents written by other programs (tests/fixtures, made by make-fixtures there).
#include <gtest/gtest.h>

#include "PsdWriter.h"
#include "TestFiles.h"

using namespace pelmor_test;

namespace {

std::string FixturePath(const std::string& name) {
  const std::string dir = PELMOR_FIXTURE_DIR;
#if defined(_WIN32)
  // Cross-built and run under Wine, the source tree is a Unix path: Wine's drive Z: holds it.
  if (!dir.empty() && dir[0] == '/') return "Z:" + dir + "/" + name;
#endif
  return dir + "/" + name;
}

// Planes from an interleaved 8-bit dump of the same picture (RGB or RGBA).
std::vector<Bytes> PlanesOf(const Bytes& pixels, uint16_t channels) {
  std::vector<Bytes> planes(channels, Bytes(pixels.size() / channels));
  for (size_t i = 0; i < pixels.size(); ++i) planes[i % channels][i / channels] = pixels[i];
  return planes;
}

}  // namespace

TEST(Fixtures, DocumentsOfOtherWriters) {
  struct Case {
    const char* document;
    const char* pixels;  // the picture the writer was given, as raw rgb/rgba bytes
    uint32_t width, height;
    uint16_t channels;
    ConvertResult expected;
  };
  const Case cases[] = {
      {"imagemagick-rgba-packbits.psd", "picture-32x16.rgba", 32, 16, 4, 0},
      {"imagemagick-rgb-raw.psd", "picture-32x16.rgb", 32, 16, 3, 0},
      {"psdtools-rgba-zip.psd", "picture-32x16.rgba", 32, 16, 4, 0},
      {"psdtools-rgb-zip-prediction.psd", "picture-32x16.rgb", 32, 16, 3, 0},
      {"imagemagick-rgba-packbits.psb", "picture-32x16.rgba", 32, 16, 4, 0},
      {"gimp-rgba-packbits.psd", "gimp-rgba-packbits.rgba", 32, 16, 4, 0},
      {"psdtools-psb-2-byte-counts.psb", nullptr, 32, 16, 3, PELMOR_ERROR_INVALID_DATA},
      {"imagemagick-grey.psd", nullptr, 32, 16, 1, -2},
      {"imagemagick-rgb-24x16.psd", nullptr, 24, 16, 3, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const auto document = ReadBytes(FixturePath(c.document));
    ASSERT_TRUE(document) << "missing fixture";
    TempDir dir;
    WriteBytes(dir / "image.psd", *document);
    EXPECT_EQ(ConvertAndRelease(dir / "image.psd"), c.expected);
    if (!c.pixels) {
      EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{});
      continue;
    }
    const auto pixels = ReadBytes(FixturePath(c.pixels));
    ASSERT_TRUE(pixels && pixels->size() == size_t{c.width} * c.height * c.channels);
    EXPECT_EQ(ReadBytes(dir / "image.raw"), ExpectedRaw(c.width, c.height, c.channels, PlanesOf(*pixels, c.channels)));
  }
}
