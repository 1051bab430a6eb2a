// pelmor convert's texture options and pelmor inspect of documents, as a build script
// runs them; without options every texture is the library's, byte for byte.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"

namespace {

using pelmor_cli_test::Lines;
using pelmor_cli_test::RunPelmor;
using pelmor_test::Bytes;
using pelmor_test::kSep;
using pelmor_test::TempDir;

// Runs the pelmor program on documents written into temporary folders and checks its exit code,
// its lines and the files it leaves. The first two tests share one helper that converts the same
// documents through the command and through ConvertPelmor and compares the bytes. The others read
// the command's output, as text or as one JSON object per line, to see how options are parsed,
// reported and warned about. The last test does the same for inspect, which reports on documents
// without converting them.
void Copy(const std::string& from, const std::string& to) {
  const auto bytes = pelmor_test::ReadBytes(from);
  // A fatal assertion returns from this helper only; the calling test goes on without the file,
  // with the failure recorded.
  ASSERT_TRUE(bytes) << from;
  pelmor_test::WriteBytes(to, *bytes);
}

// Converts every document of files twice, in two folders: through the command and
// through ConvertPelmor; every texture and descriptor must be the same bytes.
void ExpectCommandWritesTheLibrarysBytes(const std::vector<std::pair<std::string, Bytes>>& files) {
  TempDir byCommand, byLibrary;
  for (const auto& [name, bytes] : files) {
    pelmor_test::WriteBytes(byCommand / name, bytes);
    pelmor_test::WriteBytes(byLibrary / name, bytes);
  }
  const auto o = RunPelmor({"convert", "-r", byCommand.Path()});
  // Only a usage error stops the comparison. Refused documents are allowed here, such as the 100 x
  // 75 banner, whose sides are not powers of two.
  ASSERT_NE(o.exitCode, 2) << o.err;
  size_t converted = 0;
  for (const auto& [name, bytes] : files) {
    const std::string stem = name.substr(0, name.find_last_of('.'));
    const ConvertResult r = ConvertPelmor((byLibrary / name).c_str(), 0);
    if (r == PELMOR_UNSUPPORTED_FORMAT) continue;  // a mode the command reads and the library refuses
    // When both sides refuse a document, both reads come back empty and compare equal.
    EXPECT_EQ(pelmor_test::ReadBytes(byCommand / (stem + ".raw")), pelmor_test::ReadBytes(byLibrary / (stem + ".raw")))
        << name;
    EXPECT_EQ(pelmor_test::ReadBytes(byCommand / (stem + ".gas")), pelmor_test::ReadBytes(byLibrary / (stem + ".gas")))
        << name;
    converted += r == 0;
  }
  // Without this the comparisons could all pass on missing files, with nothing converted at all.
  EXPECT_GT(converted, 0u);
}

TEST(Options, WithoutOptionsSamplesAndFixturesAreTheLibrarysBytes) {
  std::vector<std::pair<std::string, Bytes>> files;
  // A sample that cannot be read makes value() throw, which fails the test instead of quietly
  // shortening the list.
  for (const char* name : {"banner-100x75.psd", "bricks-gimp.psd", "bricks-psdtools.psd", "orb-zip.psd", "orb.psd",
                           "stone.psd"})
    files.emplace_back(name, pelmor_test::ReadBytes(std::string(PELMOR_SAMPLES_DIR) + "/" + name).value());
  for (const char* name : {"gimp-rgba-packbits.psd", "imagemagick-grey.psd", "imagemagick-rgb-24x16.psd",
                           "imagemagick-rgb-raw.psd", "imagemagick-rgba-packbits.psb", "imagemagick-rgba-packbits.psd",
                           "psdtools-psb-2-byte-counts.psb", "psdtools-rgb-zip-prediction.psd", "psdtools-rgba-zip.psd"})
    files.emplace_back(std::string("fixture-") + name,
                       pelmor_test::ReadBytes(std::string(PELMOR_FIXTURE_DIR) + "/" + name).value());
  ExpectCommandWritesTheLibrarysBytes(files);
}

TEST(Options, WithoutOptionsARandomTreeIsTheLibrarysBytes) {
  // The standard fixes the output of mt19937 for a given seed, so the same 40 documents come up on
  // every platform. Distributions would not promise that, hence the plain remainders below. Adding
  // or moving a draw changes every document after it.
  std::mt19937 random(10);
  std::vector<std::pair<std::string, Bytes>> files;
  for (int i = 0; i < 40; ++i) {
    pelmor_test::Psd psd;
    // The shift is 0 to 7, so sides run from 1 to 128 and are powers of two, as a conversion
    // without a resize needs.
    psd.width = 1u << (random() % 8);
    psd.height = 1u << (random() % 8);
    psd.channels = static_cast<uint16_t>(3 + random() % 2);
    psd.compression = static_cast<uint16_t>(random() % 4);
    psd.planes = pelmor_test::PatternPlanes(psd.width, psd.height, psd.channels, static_cast<uint32_t>(random()));
    files.emplace_back("doc" + std::to_string(i) + ".psd", pelmor_test::EncodePsd(psd));
  }
  ExpectCommandWritesTheLibrarysBytes(files);
}

TEST(Options, BadValuesAreUsageErrorsAndConvertNothing) {
  TempDir dir;
  pelmor_test::Psd psd;
  psd.width = psd.height = 4;
  psd.planes = pelmor_test::PatternPlanes(4, 4, 4, 3);
  pelmor_test::WriteBytes(dir / "a.psd", pelmor_test::EncodePsd(psd));
  // An option listed without a value takes the path pushed after it as its value: --resize is then
  // given the path of a.psd, which is no resize mode. Both ends of the coverage range, 0 and 1,
  // are refused as well.
  const std::vector<std::vector<std::string>> cases = {
      {"--mip-filter", "lanczos"}, {"--mip-filter", ""},       {"--resize", "sideways"}, {"--resize"},
      {"--alpha-coverage", "0"},   {"--alpha-coverage", "1"},  {"--alpha-coverage", "-0.5"},
      {"--alpha-coverage", "x"},   {"--alpha-coverage", "0.5x"}, {"--alpha-coverage"}};
  // Taken by value, since the command's name and the path are added to each list.
  for (std::vector<std::string> args : cases) {
    args.insert(args.begin(), "convert");
    args.push_back(dir / "a.psd");
    const auto o = RunPelmor(args);
    // With a value there are four arguments: convert, the option, the value and the path. With
    // three, args[2] is the path and is left out of the message.
    EXPECT_EQ(o.exitCode, 2) << args[1] << " " << (args.size() > 3 ? args[2] : "");
    EXPECT_EQ(pelmor_test::ListDir(dir.Path()), (std::vector<std::string>{"a.psd"})) << args[1];
  }
}

TEST(Options, JsonLinesCarryTheOptions) {
  TempDir dir;
  pelmor_test::Psd psd;
  psd.width = psd.height = 8;
  psd.planes = pelmor_test::PatternPlanes(8, 8, 4, 4);
  pelmor_test::WriteBytes(dir / "a.psd", pelmor_test::EncodePsd(psd));
  struct Case {
    std::vector<std::string> args;
    nlohmann::json options;
  };
  // The options object is compared whole, so a key that is added, dropped or renamed fails here.
  // --quality turns on un-matte, bleed, the Kaiser filter, linear light and alpha weighting; a
  // --mip-filter given after it replaces the filter and leaves the other four on.
  const std::vector<Case> cases = {
      {{}, {{"opaque", false}, {"unmatte", false}, {"bleed", false}, {"mip_filter", "box"}, {"linear", false},
            {"alpha_weighted", false}, {"alpha_coverage", nullptr}, {"resize", nullptr}}},
      {{"--unmatte", "--bleed", "--resize", "up"},
       {{"opaque", false}, {"unmatte", true}, {"bleed", true}, {"mip_filter", "box"}, {"linear", false},
        {"alpha_weighted", false}, {"alpha_coverage", nullptr}, {"resize", "up"}}},
      {{"--quality", "--alpha-coverage", "0.5"},
       {{"opaque", false}, {"unmatte", true}, {"bleed", true}, {"mip_filter", "kaiser"}, {"linear", true},
        {"alpha_weighted", true}, {"alpha_coverage", 0.5}, {"resize", nullptr}}},
      {{"--quality", "--mip-filter", "triangle"},
       {{"opaque", false}, {"unmatte", true}, {"bleed", true}, {"mip_filter", "triangle"}, {"linear", true},
        {"alpha_weighted", true}, {"alpha_coverage", nullptr}, {"resize", nullptr}}},
      {{"--alpha-weighted"},
       {{"opaque", false}, {"unmatte", false}, {"bleed", false}, {"mip_filter", "box"}, {"linear", false},
        {"alpha_weighted", true}, {"alpha_coverage", nullptr}, {"resize", nullptr}}},
      {{"--opaque"},
       {{"opaque", true}, {"unmatte", false}, {"bleed", false}, {"mip_filter", "box"}, {"linear", false},
        {"alpha_weighted", false}, {"alpha_coverage", nullptr}, {"resize", nullptr}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", "--json", "--dry-run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dir / "a.psd");
    const auto o = RunPelmor(args);
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const auto lines = Lines(o.out);
    // One line for the document and one for the summary.
    ASSERT_EQ(lines.size(), 2u) << o.out;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["options"], c.options) << lines[0];
  }
}

// --alpha-coverage is meant for alpha-tested art: a texture made from soft alpha says so on
// its line and in its --json object; alpha-tested art and runs without the option do not.
TEST(Options, AlphaCoverageWarnsOnSoftAlpha) {
  const auto document = [](bool soft) {
    pelmor_test::Psd psd;
    psd.width = psd.height = 32;
    psd.planes = pelmor_test::PatternPlanes(32, 32, 4, 3);
    for (size_t i = 0; i < psd.planes[3].size(); ++i) {
      const size_t x = i % 32;
      // The soft alpha rises by 8 a column, from 0 to 8 * 31 = 248, so nearly every column is
      // partly transparent. The other kind has 12 columns of 0 and 20 of 255, with nothing in
      // between.
      psd.planes[3][i] = soft ? static_cast<uint8_t>(8 * x) : (x < 12 ? uint8_t{0} : uint8_t{255});
    }
    return pelmor_test::EncodePsd(psd);
  };
  struct Case {
    bool soft;
    std::vector<std::string> flags;
    bool warned;
  };
  // The last case has soft alpha but no coverage option, so it shows that the option and the art
  // are both needed for the warning.
  const Case cases[] = {
      {true, {"--alpha-coverage", "0.5"}, true},
      {true, {"--alpha-coverage", "0.5", "--quality"}, true},
      {false, {"--alpha-coverage", "0.5"}, false},
      {true, {"--quality"}, false},
  };
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(testing::Message() << "soft " << c.soft << " json " << json << " " << c.flags.size());
      TempDir dir;
      pelmor_test::WriteBytes(dir / "a.psd", document(c.soft));
      std::vector<std::string> args = {"convert"};
      if (json) args.push_back("--json");
      args.insert(args.end(), c.flags.begin(), c.flags.end());
      args.push_back(dir / "a.psd");
      const auto o = RunPelmor(args);
      ASSERT_EQ(o.exitCode, 0) << o.err;
      const auto lines = Lines(o.out);
      ASSERT_EQ(lines.size(), 2u) << o.out;
      if (json) {
        const auto warnings = nlohmann::json::parse(lines[0])["warnings"];
        // A missing key would read as null, whose size is 0, and would pass for "no warnings"; the
        // type has to be checked first.
        ASSERT_TRUE(warnings.is_array()) << lines[0];
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u) << lines[0];
      } else {
        // Both sides are booleans, so this also fails when a warning appears where none is due.
        EXPECT_EQ(lines[0].find(" (warning: soft alpha") != std::string::npos, c.warned) << lines[0];
      }
    }
  }
}

// With options a document is decoded whole and goes through the stages; on a document
// without the matte and without empty texels, un-matte and bleed change nothing.
TEST(Options, UnmatteAndBleedLeaveAnOpaqueDocumentAlone) {
  TempDir dir;
  pelmor_test::Psd psd;
  psd.width = 32;
  psd.height = 16;
  // Three channels leave no alpha plane, so there is no transparent texel for either stage to work
  // on.
  psd.channels = 3;
  psd.compression = 1;
  psd.planes = pelmor_test::PatternPlanes(32, 16, 3, 8);
  pelmor_test::WriteBytes(dir / "a.psd", pelmor_test::EncodePsd(psd));
  const auto o = RunPelmor({"convert", "--unmatte", "--bleed", dir / "a.psd"});
  EXPECT_EQ(o.exitCode, 0) << o.out;
  // The expected bytes are computed from the planes the document was made of, not from a second
  // run of the command, so an error common to both runs cannot hide.
  EXPECT_EQ(pelmor_test::ReadBytes(dir / "a.raw").value(), pelmor_test::ExpectedRaw(32, 16, 3, psd.planes));
}

TEST(Inspect, DocumentsTellWhatConvertWouldDo) {
  TempDir dir;
  for (const char* name : {"bricks-gimp.psd", "banner-100x75.psd", "stone.psd", "orb-zip.psd"})
    Copy(std::string(PELMOR_SAMPLES_DIR) + "/" + name, dir / name);
  // Six bytes hold the signature and the version, and a PSD header takes 26. The file is kept out
  // of the first run, which must exit with 0, and is inspected at the end.
  pelmor_test::WriteBytes(dir / "short.psd", Bytes{'8', 'B', 'P', 'S', 0, 1});
  // Results come back in the order of the arguments, and the expected list below is matched by
  // index. The banner would not convert, yet the exit code is still 0, because inspect could read
  // it.
  const auto o = RunPelmor({"inspect", "--json", dir / "bricks-gimp.psd", dir / "banner-100x75.psd",
                            dir / "stone.psd", dir / "orb-zip.psd"});
  ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
  const auto lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 4u) << o.out;
  // Only the keys listed are compared, so an entry may leave some out, as the third does with its
  // compression. The layer count keeps its sign: in a PSD a negative count marks the first alpha
  // channel as the transparency of the merged image.
  const std::vector<nlohmann::json> expected = {
      {{"width", 128}, {"height", 64}, {"mode", "RGB"}, {"depth", 8}, {"channels", 4}, {"compression", "PackBits"},
       {"version", 1}, {"layer_count", -1}, {"matted", true}, {"converts", true}},
      {{"width", 100}, {"height", 75}, {"mode", "RGB"}, {"depth", 8}, {"channels", 3}, {"compression", "PackBits"},
       {"version", 1}, {"layer_count", 1}, {"matted", false}, {"converts", false}},
      {{"width", 128}, {"height", 128}, {"channels", 3}, {"matted", false}, {"converts", true}},
      {{"width", 128}, {"height", 128}, {"channels", 4}, {"compression", "ZIP"}, {"layer_count", 0},
       {"matted", false}, {"converts", true}},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const nlohmann::json got = nlohmann::json::parse(lines[i]);
    for (const auto& [key, value] : expected[i].items()) EXPECT_EQ(got[key], value) << key << " in " << lines[i];
    EXPECT_TRUE(got["message"].is_string());
  }
  EXPECT_NE(lines[1].find("not a power of two"), std::string::npos);

  const auto text = RunPelmor({"inspect", dir / "bricks-gimp.psd"});
  EXPECT_EQ(text.exitCode, 0);
  // The levels halve until the shorter side is 1: 128 x 64, 64 x 32, 32 x 16, 16 x 8, 8 x 4, 4 x 2
  // and 2 x 1 make 7.
  for (const char* part : {"128 x 64", "PackBits", "-1", "white", "converts to a 128 x 64 texture, 7 levels"})
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;

  const auto cut = RunPelmor({"inspect", dir / "short.psd"});
  EXPECT_EQ(cut.exitCode, 1) << cut.out;
  EXPECT_NE(cut.out.find("cannot be read"), std::string::npos) << cut.out;
}

}  // namespace
