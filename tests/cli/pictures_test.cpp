// pelmor convert over every picture kind: which files a walk takes, files of one stem
// and different kinds, --strict, and a tree of every mode, depth and compression whose
// textures are checked against other programs' readings.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"

namespace {

using pelmor_cli_test::Lines;
using pelmor_cli_test::RunPelmor;
using pelmor_test::Bytes;
using pelmor_test::TempDir;

std::string FixturePath(const std::string& name) {
  const std::string dir = PELMOR_FIXTURE_DIR;
#if defined(_WIN32)
  if (!dir.empty() && dir[0] == '/') return "Z:" + dir + "/" + name;  // Wine's drive Z: is the root
#endif
  return dir + "/" + name;
}

Bytes Fixture(const std::string& name) {
  const auto bytes = pelmor_test::ReadBytes(FixturePath(name));
  return bytes ? *bytes : Bytes{};
}

Bytes RgbDocument(uint32_t seed) {
  pelmor_test::Psd psd;
  psd.width = psd.height = 4;
  psd.channels = 3;
  psd.planes = pelmor_test::PatternPlanes(4, 4, 3, seed);
  return pelmor_test::EncodePsd(psd);
}

Bytes GreyDocument() {
  pelmor_test::Psd psd;
  psd.width = psd.height = 4;
  psd.channels = 1;
  psd.mode = 1;
  psd.planes = pelmor_test::PatternPlanes(4, 4, 1, 3);
  return pelmor_test::EncodePsd(psd);
}

std::string Name(const std::string& line) {
  const size_t colon = line.find(": ");
  const std::string path = line.substr(0, colon);
  return path.substr(path.find_last_of("/\\") + 1) + (colon == std::string::npos ? "" : line.substr(colon));
}

std::vector<std::string> Names(const std::string& out) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(out)) names.push_back(Name(line));
  return names;
}

}  // namespace

TEST(Pictures, IncludeChoosesTheKindsOfAFolder) {
  TempDir dir;
  for (const char* name : {"a.psd", "b.PNG", "c.tga", "d.bmp", "e.jpg", "f.JPEG", "g.psb", "h.txt", "i.psd.bak",
                           "j.png.txt", "k.gif"})
    pelmor_test::WriteBytes(dir / name, RgbDocument(1));  // a dry run checks what each file holds
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{}, {"a.psd"}},
      {{"--include", "psd"}, {"a.psd"}},
      {{"--include", "png,TGA"}, {"b.PNG", "c.tga"}},
      {{"--include", "jpg"}, {"e.jpg", "f.JPEG"}},
      {{"--include", "jpeg,psb,bmp"}, {"d.bmp", "f.JPEG", "e.jpg", "g.psb"}},
      {{"--include", "all"}, {"a.psd", "b.PNG", "c.tga", "d.bmp", "e.jpg", "f.JPEG", "g.psb"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", "--dry-run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dir.Path());
    SCOPED_TRACE(args.size() > 3 ? args[3] : "default");
    const auto o = RunPelmor(args);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    std::vector<std::string> names = Names(o.out);
    names.pop_back();  // the summary
    std::vector<std::string> want = c.names;
    auto byName = [](const std::string& a, const std::string& b) {
      std::string x = a, y = b;
      for (char& ch : x) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      for (char& ch : y) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return x < y;
    };
    std::sort(want.begin(), want.end(), byName);
    EXPECT_EQ(names, want);
  }
  for (const char* wrong : {"gif", "psd,", "", "png,all,tiff"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(RunPelmor({"convert", "--include", wrong, dir.Path()}).exitCode, 2);
  }
}

// wall.psd and wall.png would make one texture: both are skipped, whatever -j is; files
// of one kind keep the rule of old (one after the other, in walk order).
TEST(Pictures, FilesOfOneStemAndDifferentKindsAreSkipped) {
  TempDir dir;
  pelmor_test::WriteBytes(dir / "wall.psd", RgbDocument(1));
  pelmor_test::WriteBytes(dir / "wall.tga", Fixture("pictures/pil-rgb.tga"));
  pelmor_test::WriteBytes(dir / "wall.bmp", Fixture("pictures/pil-rgb.bmp"));
  pelmor_test::WriteBytes(dir / "same.psd", RgbDocument(2));
  pelmor_test::WriteBytes(dir / "same.psd2", RgbDocument(3));  // no kind of document: left alone
  pelmor_test::WriteBytes(dir / "floor.tga", Fixture("pictures/pil-rgba.tga"));
  const std::vector<std::string> want = {
      "floor.tga: Done",
      "same.psd: Done",
      "wall.bmp: also made from wall.psd; skipped",
      "wall.psd: also made from wall.bmp; skipped",
      "wall.tga: also made from wall.bmp; skipped",
      "Processing Complete: 2 converted, 3 errors",
  };
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const auto o = RunPelmor({"convert", "-j", jobs, "--include", "all", dir.Path()});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(Names(o.out), want);
    EXPECT_FALSE(pelmor_test::Exists(dir / "wall.raw"));
    EXPECT_FALSE(pelmor_test::Exists(dir / "wall.gas"));
    EXPECT_EQ(pelmor_test::ReadBytes(dir / "same.raw"), [&] {
      TempDir alone;
      pelmor_test::WriteBytes(alone / "same.psd", RgbDocument(2));
      EXPECT_EQ(ConvertPelmor((alone / "same.psd").c_str(), 0), 0);
      return pelmor_test::ReadBytes(alone / "same.raw");
    }());
  }
  // Named on the command line, the same; in JSON their result is null, with a reason.
  const auto o = RunPelmor({"convert", "--json", dir / "wall.tga", dir / "floor.tga", dir / "wall.psd"});
  const std::vector<std::string> lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("\"message\":\"also made from wall.psd; skipped\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"result\":null,\"reason\":\"same_texture\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("\"message\":\"also made from wall.tga; skipped\""), std::string::npos) << lines[2];
}

// Files named on the command line are pictures whatever their name; --strict is the
// library: PSD only, refused as it refuses.
TEST(Pictures, NamedFilesAndStrict) {
  TempDir dir;
  pelmor_test::WriteBytes(dir / "grey.psd", GreyDocument());
  pelmor_test::WriteBytes(dir / "art.dat", Fixture("pictures/im-rgba32-rle.tga"));
  pelmor_test::WriteBytes(dir / "wide.bmp", Fixture("pictures/pil-rgb.bmp"));
  pelmor_test::WriteBytes(dir / "cmyk.psd", Fixture("pictures/im-cmyk.psd"));
  pelmor_test::WriteBytes(dir / "text.tga", Bytes(40, 'a'));
  const std::vector<std::string> files = {dir / "grey.psd", dir / "art.dat", dir / "wide.bmp", dir / "cmyk.psd",
                                          dir / "text.tga"};
  std::vector<std::string> args = {"convert", "--strict"};
  args.insert(args.end(), files.begin(), files.end());
  auto o = RunPelmor(args);
  EXPECT_EQ(Names(o.out), (std::vector<std::string>{
                              "grey.psd: only 8-bit RGB and RGBA documents are read with --strict (this one is "
                              "Grayscale, 8 bits per channel, 1 channels; leave out --strict)",
                              "art.dat: not a PSD file",
                              "wide.bmp: not a PSD file",
                              "cmyk.psd: CMYK documents are not read (convert it to RGB)",
                              "text.tga: not a PSD file",
                              "Processing Complete: 0 converted, 5 errors",
                          }));
  EXPECT_EQ(pelmor_test::ListDir(dir.Path()).size(), files.size());

  args.erase(args.begin() + 1);  // --strict
  o = RunPelmor(args);
  EXPECT_EQ(Names(o.out), (std::vector<std::string>{
                              "grey.psd: Done",
                              "art.dat: Done",
                              "wide.bmp: Done",
                              "cmyk.psd: CMYK documents are not read (convert it to RGB)",
                              "text.tga: not a PSD, PSB, PNG, TGA, BMP or JPEG file",
                              "Processing Complete: 3 converted, 2 errors",
                          }));
  for (const char* made : {"grey.raw", "grey.gas", "art.raw", "art.gas", "wide.raw", "wide.gas"})
    EXPECT_TRUE(pelmor_test::Exists(dir / made)) << made;
  EXPECT_FALSE(pelmor_test::Exists(dir / "cmyk.raw"));
  EXPECT_FALSE(pelmor_test::Exists(dir / "text.raw"));
}

// A damaged or cut picture of each kind is refused and leaves nothing behind, an existing
// texture included. A file cut short says so, with where it ends and (where its structure
// tells) where the part it ends in should; a file that is only damaged does not.
TEST(Pictures, DamagedFilesWriteNothing) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* fixture;
    size_t keep;          // bytes kept of the fixture (0: all, with its IDAT data spoilt)
    const char* message;  // after the name and ": "
  };
  const Case cases[] = {
      {"packets.tga", "pictures/pil-rgb-rle.tga", 60, "file is cut short: its image data breaks off at byte 60"},
      {"rgb.bmp", "pictures/pil-rgb.bmp", 100, "file is cut short: its image data ends at byte 100 of 438"},
      {"rle.bmp", "pictures/im-rle8.bmp", 200, "file is cut short: its image data ends at byte 200 of 1254"},
      {"rgba.png", "png/pillow-rgba-8-32x16.png", 100, "file is cut short: its image data ends at byte 100 of 166"},
      {"scan.jpg", "jpeg/pillow-baseline-420-32x16.jpg", 700, "file is cut short: its image data breaks off at byte 700"},
      {"tables.jpg", "jpeg/pillow-baseline-420-32x16.jpg", 100, "file is cut short: its header ends at byte 100 of 158"},
      {"zip16.psd", "pictures/pt-rgba16-zip.psd", 150, "file is cut short: its image data breaks off at byte 150"},
      {"zip.psd", "psdtools-rgba-zip.psd", 1200, "file is cut short: its image data breaks off at byte 1200"},
      {"zip32.psb", "pictures/pt-grey32-zippred.psb", 120,
       "file is cut short: its image resource section ends at byte 120 of 128"},
      {"grey.psd", "pictures/im-grey8-raw.psd", 200, "file is cut short: its layer section ends at byte 200 of 258"},
      {"header.psd", "imagemagick-rgba-packbits.psd", 20, "file is cut short: its header ends at byte 20 of 26"},
      {"counts.psb", "imagemagick-rgba-packbits.psb", 2300,
       "file is cut short: its image data ends at byte 2300 of 2419"},
      {"spoilt.png", "png/pillow-rgba-8-32x16.png", 0,
       "the file is damaged or cut short: it does not hold what its header claims"},
      // Row counts of 2 bytes where a PSB's are 4: read as the format says, they claim far
      // more than any packing of the rows takes, which no cut explains.
      {"twobytes.psb", "psdtools-psb-2-byte-counts.psb", 0,
       "the file is damaged or cut short: it does not hold what its header claims"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Fixture(c.fixture);
    ASSERT_GT(file.size(), c.keep);
    if (c.keep) file.resize(c.keep);
    if (std::string(c.name) == "spoilt.png") file[file.size() - 20] ^= 0xFF;  // inside IDAT: its CRC fails
    pelmor_test::WriteBytes(dir / c.name, file);
    const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
    pelmor_test::WriteBytes(dir / (stem + ".raw"), Bytes{'o', 'l', 'd'});
    const auto o = RunPelmor({"convert", dir / c.name});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(Names(o.out).front(), std::string(c.name) + ": " + c.message);
    const auto json = RunPelmor({"convert", "--json", dir / c.name});
    const nlohmann::json line = nlohmann::json::parse(Lines(json.out).at(0));
    EXPECT_EQ(line["result"], 13);
    EXPECT_EQ(line["reason"], std::string(c.message).rfind("file is cut short", 0) == 0 ? "truncated" : "damaged");
    EXPECT_EQ(pelmor_test::ReadBytes(dir / (stem + ".raw")), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(pelmor_test::Exists(dir / (stem + ".gas")));
  }
  EXPECT_EQ(pelmor_test::ListDir(dir.Path()).size(), 2 * std::size(cases));
}

namespace {

struct Reference {
  std::string name;
  int result;
  int tolerance;
};

// The fixtures' lists: pictures/expected.txt (name, result, tolerance), and for png/ and
// jpeg/ every picture beside its .rgba reading (JPEG within 2).
std::vector<Reference> References() {
  std::vector<Reference> out;
  std::istringstream lines(pelmor_test::TextOf(Fixture("pictures/expected.txt")));
  Reference r;
  while (lines >> r.name >> r.result >> r.tolerance) {
    r.name = "pictures/" + r.name;
    out.push_back(r);
  }
  return out;
}

// The texture's levels, each B, G, R, A bottom row first.
std::vector<Bytes> Levels(const Bytes& raw, uint32_t& width, uint32_t& height) {
  std::vector<Bytes> levels;
  if (raw.size() < 16) return levels;
  const unsigned count = raw[10] | raw[11] << 8;
  width = raw[12] | raw[13] << 8;
  height = raw[14] | raw[15] << 8;
  size_t at = 16;
  for (unsigned i = 0, w = width, h = height; i < count; ++i, w /= 2, h /= 2) {
    const size_t bytes = size_t{w} * h * 4;
    if (at + bytes > raw.size()) return {};
    levels.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                        raw.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    at += bytes;
  }
  return levels;
}

}  // namespace

// The done-when check: over a tree of documents in every mode, depth and compression,
// and pictures of every kind, only CMYK, Lab, multichannel and duotone documents are
// refused (and sides that are not powers of two); level 0 is what the other readers
// read, and each level below is the 2 x 2 truncated mean of the one above.
TEST(Pictures, TreeOfEveryKindAgainstOtherReaders) {
  TempDir dir;
  const std::vector<Reference> refs = References();
  ASSERT_GT(refs.size(), 50u);
  // Kinds in folders of their own, so that no two share a stem.
  for (const char* kind : {"psd", "psb", "tga", "bmp"}) pelmor_test::MakeDir(dir / kind);
  for (const Reference& r : refs) {
    const std::string file = r.name.substr(r.name.find('/') + 1);
    pelmor_test::WriteBytes(dir / (file.substr(file.rfind('.') + 1) + pelmor_test::kSep + file), Fixture(r.name));
  }
  const auto o = RunPelmor({"convert", "-r", "--include", "all", dir.Path()});
  std::map<std::string, std::string> outcome;
  for (const std::string& line : Lines(o.out)) {
    if (line.rfind("Processing Complete: ", 0) == 0) continue;
    const std::string n = Name(line);
    if (n.find(": ") != std::string::npos) outcome[n.substr(0, n.find(": "))] = n.substr(n.find(": ") + 2);
  }
  ASSERT_EQ(outcome.size(), refs.size()) << o.out;
  for (const Reference& r : refs) {
    const std::string file = r.name.substr(r.name.find('/') + 1);
    SCOPED_TRACE(file);
    if (r.result == -2) {
      EXPECT_EQ(outcome[file].find(" are not read (convert it to RGB)"), outcome[file].size() - 33) << outcome[file];
      continue;
    }
    ASSERT_EQ(outcome[file], "Done");
    const std::string stem = file.substr(0, file.rfind('.'));
    const auto raw = pelmor_test::ReadBytes(dir / (file.substr(file.rfind('.') + 1) + pelmor_test::kSep + stem + ".raw"));
    ASSERT_TRUE(raw);
    uint32_t width = 0, height = 0;
    const std::vector<Bytes> levels = Levels(*raw, width, height);
    ASSERT_FALSE(levels.empty());
    // Level 0 against the reference (R, G, B, A, top row first).
    const Bytes ref = Fixture(r.name + ".rgba");
    ASSERT_EQ(ref.size(), size_t{width} * height * 4);
    int worst = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c) {
          const uint8_t got = levels[0][(size_t{height - 1 - y} * width + x) * 4 + static_cast<size_t>(c < 3 ? 2 - c : 3)];
          worst = std::max(worst, std::abs(int{got} - int{ref[(size_t{y} * width + x) * 4 + static_cast<size_t>(c)]}));
        }
    EXPECT_LE(worst, r.tolerance);
    // Each level below by the box rule.
    for (size_t l = 1; l < levels.size(); ++l) {
      const uint32_t w = width >> l, sw = width >> (l - 1);
      for (size_t i = 0; i < levels[l].size(); ++i) {
        const size_t t = i / 4, c = i % 4, x = t % w, y = t / w;
        auto at = [&](size_t xx, size_t yy) { return unsigned{levels[l - 1][(yy * sw + xx) * 4 + c]}; };
        const unsigned mean = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4;
        ASSERT_EQ(levels[l][i], mean) << "level " << l << " byte " << i;
      }
    }
  }
}

// inspect answers from convert's own checks, for every kind and with the options given:
// what it says a file would come to is what converting it comes to.
TEST(Pictures, InspectSaysWhatConvertDoes) {
  const std::vector<std::vector<std::string>> optionSets = {{}, {"--resize", "nearest"}, {"--strict"}};
  for (const char* fixture : {"pictures/im-rgb16-raw.psd", "pictures/im-grey8-raw.psd", "pictures/im-cmyk.psd",
                              "pictures/im-rgb24.bmp", "pictures/im-rgb24.tga", "png/imagemagick-grey-16.png",
                              "jpeg/imagemagick-cmyk.jpg", "jpeg/pillow-baseline-420-32x16.jpg"}) {
    for (const auto& options : optionSets) {
      SCOPED_TRACE(std::string(fixture) + (options.empty() ? "" : " " + options[0]));
      TempDir dir;
      const std::string file = dir / "doc.bin";  // the kind is the content's, whatever the name
      pelmor_test::WriteBytes(file, Fixture(fixture));
      std::vector<std::string> inspect = {"inspect", "--json"};
      inspect.insert(inspect.end(), options.begin(), options.end());
      inspect.push_back(file);
      const auto said = RunPelmor(inspect);
      ASSERT_EQ(said.exitCode, 0) << said.out << said.err;
      const nlohmann::json verdict = nlohmann::json::parse(Lines(said.out).at(0));
      std::vector<std::string> convert = {"convert", "--json"};
      convert.insert(convert.end(), options.begin(), options.end());
      convert.push_back(file);
      const auto done = RunPelmor(convert);
      const nlohmann::json line = nlohmann::json::parse(Lines(done.out).at(0));
      EXPECT_EQ(verdict["result"], line["result"]) << said.out << done.out;
      EXPECT_EQ(verdict["converts"], line["result"] == 0);
    }
  }
}

// A JPEG whose only fault is harmless (stray bytes before a marker) converts, the warning
// named on its line and in --json; inspect says how an EXIF orientation turns a picture.
TEST(Pictures, JpegWarningsAreNamedAndOrientationTold) {
  TempDir dir;
  Bytes file = Fixture("jpeg/pillow-baseline-420-32x16.jpg");
  size_t dqt = 2;
  while (dqt + 4 < file.size() && file[dqt + 1] != 0xDB) dqt += 2 + (size_t{file[dqt + 2]} << 8 | file[dqt + 3]);
  file.insert(file.begin() + long(dqt), {0x12, 0x34, 0x56});
  pelmor_test::WriteBytes(dir / "stray.jpg", file);
  const std::string warning = "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb";
  const auto o = RunPelmor({"convert", dir / "stray.jpg"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(Lines(o.out).at(0), dir / "stray.jpg" + ": Done (warning: " + warning + ")");
  const auto j = RunPelmor({"convert", "--json", dir / "stray.jpg"});
  EXPECT_EQ(nlohmann::json::parse(Lines(j.out).at(0))["warnings"], nlohmann::json::array({warning}));

  const auto i = RunPelmor({"inspect", FixturePath("jpeg/exif-orientation-6.jpg")});
  EXPECT_NE(i.out.find("  size        11 x 13\n  orientation EXIF 6: turned 90 degrees clockwise"), std::string::npos)
      << i.out;
}

// A picture or a document whose alpha is 0 everywhere converts, invisible, and its line
// says so and how to ignore the alpha; with --opaque it converts without a word. A document
// is converted strip by strip by default: one texel of alpha 1 in its last strip (the
// image's top row, and gone from the level below) is enough to keep it quiet.
TEST(Pictures, InvisiblePictureIsToldAndOpaqueIgnoresItsAlpha) {
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 16, 0x01};  // 16-bit, one alpha bit
  for (int i = 0; i < 16; ++i) tga.insert(tga.end(), {0x00, 0x7C});      // its alpha bit 0
  const auto clearDocument = [](uint32_t width, uint32_t height, bool oneVisible) {
    pelmor_test::Psd psd;
    psd.width = width;
    psd.height = height;
    psd.planes = pelmor_test::PatternPlanes(width, height, 4, 9);
    psd.planes[3].assign(size_t{width} * height, 0);
    if (oneVisible) psd.planes[3][width - 1] = 1;
    return pelmor_test::EncodePsd(psd);
  };
  struct Case {
    const char* name;
    Bytes file;
    bool told;
  };
  const Case cases[] = {{"red.tga", tga, true},
                        {"clear.psd", clearDocument(4, 4, false), true},
                        {"row.psd", clearDocument(8, 1, false), true},  // no level below it
                        {"rowone.psd", clearDocument(8, 1, true), false},
                        {"large.psd", clearDocument(512, 512, false), true},
                        {"one.psd", clearDocument(512, 512, true), false}};
  const std::string warning = "its alpha is 0 everywhere, so the texture is invisible (--opaque ignores the alpha)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / c.name;
    pelmor_test::WriteBytes(path, c.file);
    const auto told = RunPelmor({"convert", path});
    EXPECT_EQ(told.exitCode, 0);
    EXPECT_EQ(Lines(told.out).at(0), path + (c.told ? ": Done (warning: " + warning + ")" : ": Done"));
    const auto json = RunPelmor({"convert", "--json", path});
    EXPECT_EQ(nlohmann::json::parse(Lines(json.out).at(0))["warnings"],
              c.told ? nlohmann::json::array({warning}) : nlohmann::json::array());
    const auto opaque = RunPelmor({"convert", "--opaque", path});
    EXPECT_EQ(Lines(opaque.out).at(0), path + ": Done");
  }
}

namespace {

// Documents saved without a flattened image: each line says what the picture was made from
// and what was left out, --json and inspect say the same, and the composite's white matte
// is counted as a saved one's is.
TEST(Pictures, LayeredDocumentsSayWhatTheirPictureIsMadeFrom) {
  TempDir dir;
  for (const auto& [name, fixture] : std::vector<std::pair<std::string, std::string>>{
           {"adjust.psd", "no-flattened/adjustment-mask.psd"},
           {"gradient.psd", "no-flattened/layers-minimal_gradient-fill.psd"},
           {"pixel.psd", "no-flattened/layers-minimal_pixel-layer.psd"},
           {"saved.psd", "layers_type-layer.psd"}})
    pelmor_test::WriteBytes(dir / name, Fixture("photoshop/" + fixture));
  const auto o = RunPelmor({"convert", dir.Path()});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(Lines(o.out),
            (std::vector<std::string>{
                dir / "adjust.psd" + ": Done; 1 layer composited; skipped: 1 adjustment layer 'Brightness/Contrast 1'",
                dir / "gradient.psd" +
                    ": saved without a flattened image, and none of its layers can be drawn (result 13); skipped: 1 "
                    "gradient fill 'Gradient Fill 1'",
                dir / "pixel.psd" + ": Done; 1 layer composited", dir / "saved.psd" + ": Done",
                "2 documents carry Photoshop's white matte (light fringes round cut-out edges); --unmatte or --quality "
                "removes it",
                "Processing Complete: 3 converted, 1 errors"}));

  std::map<std::string, nlohmann::json> json;
  for (const std::string& line : Lines(RunPelmor({"convert", "--json", dir.Path()}).out)) {
    const auto j = nlohmann::json::parse(line);
    if (j.contains("path")) json[j["path"]] = j;
  }
  EXPECT_EQ(json[dir / "adjust.psd"]["composite"], "layers");
  EXPECT_EQ(json[dir / "adjust.psd"]["skipped"],
            nlohmann::json::parse(R"([{"name":"Brightness/Contrast 1","kind":"adjustment layer"}])"));
  EXPECT_EQ(json[dir / "pixel.psd"]["composite"], "layers");
  EXPECT_EQ(json[dir / "pixel.psd"]["matted"], true);
  EXPECT_EQ(json[dir / "saved.psd"]["composite"], "saved");
  EXPECT_EQ(json[dir / "gradient.psd"]["result"], 13);
  EXPECT_EQ(json[dir / "gradient.psd"]["reason"], "nothing_to_draw");
  EXPECT_EQ(json[dir / "gradient.psd"]["skipped"][0]["kind"], "gradient fill");
  // Un-matting takes the composite's matte off as it takes a saved one's.
  const auto unmatted = RunPelmor({"convert", "--unmatte", dir / "pixel.psd"});
  EXPECT_EQ(Lines(unmatted.out).front(), dir / "pixel.psd" + ": Done; 1 layer composited");
  EXPECT_EQ(unmatted.out.find("white matte"), std::string::npos) << unmatted.out;
  EXPECT_EQ(Lines(RunPelmor({"convert", "--layers", dir / "saved.psd"}).out).front(),
            dir / "saved.psd" + ": Done; 1 layer composited");

  const auto inspect = nlohmann::json::parse(RunPelmor({"inspect", "--json", dir / "adjust.psd"}).out);
  EXPECT_EQ(inspect["has_composite"], false);
  EXPECT_EQ(inspect["layers"].size(), 1u);
  EXPECT_EQ(inspect["layers"][0]["kind"], "pixel layer");
  EXPECT_EQ(inspect["skipped"][0]["name"], "Brightness/Contrast 1");
  EXPECT_EQ(nlohmann::json::parse(RunPelmor({"inspect", "--json", dir / "pixel.psd"}).out)["matted"], true);
  const std::string text = RunPelmor({"inspect", dir / "pixel.psd"}).out;
  EXPECT_NE(text.find("flattened   none saved"), std::string::npos) << text;
  EXPECT_NE(text.find("pixel layer 'Pixel': normal, opacity 100%"), std::string::npos) << text;
}

}  // namespace
