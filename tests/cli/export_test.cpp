// pelmor export, compare and inspect's box rule, driven as a modder drives them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Command.h"
#include "PsdWriter.h"
#include "TestFiles.h"

namespace {

using pelmor_cli_test::Lines;
using pelmor_cli_test::RunPelmor;
using pelmor_test::Bytes;
using pelmor_test::TempDir;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A texture the converter made from a pattern document: folder / stem.raw.
Bytes MakeTexture(const std::string& folder, const std::string& stem, uint32_t w, uint32_t h, uint16_t channels,
                  uint32_t seed) {
  pelmor_test::Psd psd;
  psd.width = w;
  psd.height = h;
  psd.channels = channels;
  // The planes depend only on size, channel count and seed, so a test that needs other bytes
  // passes another seed.
  psd.planes = pelmor_test::PatternPlanes(w, h, channels, seed);
  const std::string document = folder + pelmor_test::kSep + stem + ".psd";
  pelmor_test::WriteBytes(document, pelmor_test::EncodePsd(psd));
  // A check that returns early is not possible in a function with a result, so a failed conversion
  // is only recorded here and the caller then gets empty Bytes from the last line.
  EXPECT_EQ(ConvertPelmor(document.c_str(), 0), 0);
  // Only the .raw may stay behind. RefusedWithNothingWritten exports to wall.psd in this same
  // folder, and a document left there would count as an existing file and be refused for the wrong
  // reason.
  pelmor_test::RemoveTree(document);
  pelmor_test::RemoveTree(folder + pelmor_test::kSep + stem + ".gas");
  return pelmor_test::ReadBytes(folder + pelmor_test::kSep + stem + ".raw").value_or(Bytes{});
}

// Goes round the full circle: convert the samples, export the textures as PSD, convert those
// documents again. The second set of textures must equal the first in every byte, so neither
// export nor convert may lose or reorder anything on the way.
TEST(Export, SamplesTexturesComeBackByteForByte) {
  TempDir dir;
  pelmor_test::MakeDir(dir / "src");
  pelmor_test::MakeDir(dir / "out");
  const std::vector<std::string> samples = {"bricks-gimp", "bricks-psdtools", "orb-zip", "orb", "stone"};
  for (const std::string& s : samples) {
    const auto bytes = pelmor_test::ReadBytes(std::string(PELMOR_SAMPLES_DIR) + "/" + s + ".psd");
    ASSERT_TRUE(bytes) << s;
    pelmor_test::WriteBytes(dir / "src" + pelmor_test::kSep + s + ".psd", *bytes);
  }
  ASSERT_EQ(RunPelmor({"convert", dir / "src"}).exitCode, 0);
  std::vector<std::string> args = {"export", "--as", "psd", "-o", dir / "out"};
  // The textures follow the options here, while other tests put them first; both orders have to
  // work. The / binds before the +, so the folder's path is complete before the separator and the
  // name are added.
  for (const std::string& s : samples) args.push_back(dir / "src" + pelmor_test::kSep + s + ".raw");
  const auto exported = RunPelmor(args);
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(Lines(exported.out).size(), samples.size()) << exported.out;
  // The exported documents keep the stems of their textures, so this writes out/orb.raw as the
  // counterpart of src/orb.raw, which the loop below relies on.
  const auto converted = RunPelmor({"convert", dir / "out"});
  ASSERT_EQ(converted.exitCode, 0) << converted.out;
  for (const std::string& s : samples) {
    const auto original = pelmor_test::ReadBytes(dir / "src" + pelmor_test::kSep + s + ".raw");
    const auto back = pelmor_test::ReadBytes(dir / "out" + pelmor_test::kSep + s + ".raw");
    // Both reads must have succeeded before the values are dereferenced in the next line.
    ASSERT_TRUE(original && back) << s;
    EXPECT_TRUE(*original == *back) << s;
  }
  const auto same = RunPelmor({"compare", dir / "src" + pelmor_test::kSep + "orb.raw", dir / "out" + pelmor_test::kSep + "orb.raw"});
  EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
  EXPECT_EQ(Lines(same.out).back(), "identical");
}

// Each case checks the first bytes of the picture, not just its name, so a file with the right
// extension but another format inside fails.
TEST(Export, KindFromTheExtensionOrFromAs) {
  TempDir dir;
  MakeTexture(dir.Path(), "wall", 8, 4, 4, 3);
  const std::string wall = dir / "wall.raw";
  struct Case {
    std::vector<std::string> args;
    std::string file;
    Bytes starts;
  };
  const Bytes png = {0x89, 'P', 'N', 'G'};
  const Bytes tga = {0, 0, 10};  // no identification, no colour map, RLE true colour
  const Bytes psd = {'8', 'B', 'P', 'S', 0, 1};
  pelmor_test::MakeDir(dir / "pictures");
  // A file name sets the kind by its extension, in either letter case. A folder takes the
  // texture's stem, as png unless --as names another kind. The separator is made a std::string
  // first because adding a char to a literal would move the pointer instead of joining text.
  const std::vector<Case> cases = {
      {{"-o", dir / "a.png"}, "a.png", png},
      {{"-o", dir / "a.TGA"}, "a.TGA", tga},
      {{"-o", dir / "a.psd", "--level", "1"}, "a.psd", psd},
      {{"-o", dir / "pictures"}, "pictures" + std::string(1, pelmor_test::kSep) + "wall.png", png},
      {{"-o", dir / "pictures", "--as", "tga"}, "pictures" + std::string(1, pelmor_test::kSep) + "wall.tga", tga},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"export", wall};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto o = RunPelmor(args);
    ASSERT_EQ(o.exitCode, 0) << c.file << "\n" << o.err;
    const auto bytes = pelmor_test::ReadBytes(dir / c.file);
    ASSERT_TRUE(bytes) << c.file;
    EXPECT_TRUE(std::equal(c.starts.begin(), c.starts.end(), bytes->begin())) << c.file;
    EXPECT_TRUE(Holds(o.out, c.file)) << o.out;
  }
  // Level 1 of an 8 x 4 texture is 4 x 2.
  const auto level1 = pelmor_test::ReadBytes(dir / "a.psd").value_or(Bytes(26));
  // A PSD header is 26 bytes with big-endian numbers: the height fills bytes 14 to 17 and the
  // width 18 to 21, so these are their low bytes. If the file is missing, the 26 zero bytes of the
  // fallback keep the indexes in range and both checks fail.
  EXPECT_EQ(level1[17], 2);
  EXPECT_EQ(level1[21], 4);
}

TEST(Export, RefusedWithNothingWritten) {
  TempDir dir;
  pelmor_test::MakeDir(dir / "t");
  const std::string t = dir / "t" + pelmor_test::kSep;
  const Bytes good = MakeTexture(dir / "t", "wall", 8, 4, 4, 3);
  // One byte short of what the header promises: 16 bytes of header and (32 + 8 + 2) texels of 4
  // bytes make 184, and 183 remain.
  Bytes damaged = good;
  damaged.pop_back();
  pelmor_test::WriteBytes(t + "damaged.raw", damaged);
  pelmor_test::MakeDir(dir / "other");
  // The same stem in another folder, so that both textures would be exported to wall.psd.
  pelmor_test::WriteBytes(dir / "other" + pelmor_test::kSep + "wall.raw", good);
  pelmor_test::WriteBytes(t + "kept.png", {'o', 'l', 'd'});
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  // Exit code 2 stands for a command line that cannot be carried out as given (kind, --as, several
  // textures into one file), 1 for a texture or an output that fails. An 8 x 4 texture has the
  // levels 8 x 4, 4 x 2 and 2 x 1, hence "0 to 2".
  const std::vector<Case> cases = {
      {{t + "wall.raw", "-o", t + "x.png", "--level", "3"}, 1, "has no level 3 (levels 0 to 2)"},
      {{t + "wall.raw", "-o", t + "x.bmp"}, 2, "unknown kind \"bmp\""},
      {{t + "wall.raw", "-o", t + "x"}, 2, "unknown kind"},
      {{t + "wall.raw", "-o", t + "x.png", "--as", "psd"}, 2, "is not a psd file"},
      {{t + "wall.raw", "-o", t + "x.png", "--as", "gif"}, 2, "--as"},
      {{t + "wall.raw", "-o", t + "kept.png"}, 1, "exists; add --force to replace it"},
      {{t + "damaged.raw", "-o", t + "x.png"}, 1, "damaged texture: "},
      {{t + "missing.raw", "-o", t + "x.png"}, 1, "cannot be read: "},
      {{t + "wall.raw", t + "damaged.raw", "-o", t + "kept.png"}, 2, "is not a folder"},
      // Two textures of one name would give one picture: the second is refused.
      {{t + "wall.raw", dir / "other" + pelmor_test::kSep + "wall.raw", "-o", dir / "t", "--as", "psd"}, 1,
       "is the picture of an earlier texture"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Listed anew for each case, so a stray file is blamed on the case that wrote it and not on
    // those after it.
    const std::vector<std::string> before = pelmor_test::ListDir(dir / "t");
    const auto o = RunPelmor(args);
    EXPECT_EQ(o.exitCode, c.exitCode) << c.says << "\n" << o.err;
    EXPECT_TRUE(Holds(o.err, c.says)) << c.says << "\n" << o.err;
    std::vector<std::string> after = pelmor_test::ListDir(dir / "t");
    // The duplicate case writes the first texture's picture, and only that.
    std::erase(after, "wall.psd");
    // This compares names only. That kept.png also kept its contents is checked after the loop.
    EXPECT_EQ(after, before) << c.says;
    // Puts the folder back as it was, so a case added after the duplicate one does not meet an
    // existing wall.psd.
    pelmor_test::RemoveTree(t + "wall.psd");
  }
  // An optional equals a plain value only when it holds one, so a deleted kept.png fails here as
  // well as a changed one.
  EXPECT_EQ(pelmor_test::ReadBytes(t + "kept.png"), Bytes({'o', 'l', 'd'}));

  // --force replaces the picture, whole.
  const auto forced = RunPelmor({"export", t + "wall.raw", "-o", t + "kept.png", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  // The second byte of a PNG file is 'P', where the old contents had 'l'. The fallback of zeros
  // makes an unreadable file fail the check instead of throwing.
  EXPECT_EQ(pelmor_test::ReadBytes(t + "kept.png").value_or(Bytes(4)).at(1), 'P');
}

// preview and export share one rule: the output's folder is made, a file there is replaced
// only with --force, and the texture being read never, through a link neither.
TEST(Export, PreviewAndExportWriteByOneRule) {
  TempDir dir;
  const Bytes texture = MakeTexture(dir.Path(), "wall", 8, 4, 4, 3);
  const std::string wall = dir / "wall.raw";
  // The same texture under a second stem, so that one command has two textures to write into a
  // folder that does not exist yet.
  pelmor_test::WriteBytes(dir / "floor.raw", texture);
  pelmor_test::WriteBytes(dir / "kept.png", {'o', 'l', 'd'});
  const std::string made = dir / "made";
  const std::string sep(1, pelmor_test::kSep);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;  // on standard error; "" for none
  };
  // None of the folders under "made" exists beforehand: "a" must be made as the output folder
  // itself, "b" and "c" as parents of a named file. Writing onto the texture is refused for being
  // the file read, with or without --force, so that message takes precedence over the advice to
  // add --force.
  std::vector<Case> cases = {
      {{"export", wall, dir / "floor.raw", "-o", made + sep + "a"}, 0, ""},
      {{"export", wall, "-o", made + sep + "b" + sep + "wall.tga"}, 0, ""},
      {{"preview", wall, "-o", made + sep + "c" + sep + "wall.png"}, 0, ""},
      {{"preview", wall, "-o", dir / "kept.png"}, 1, "exists; add --force to replace it"},
      {{"preview", wall, "-o", wall, "--force"}, 1, "is the file being read"},
      {{"preview", wall, "-o", wall}, 1, "is the file being read"},
  };
#if !defined(_WIN32)
  // The links carry picture extensions, so the kind is accepted and only following the link can
  // show that the target is the texture itself.
  std::filesystem::create_symlink(wall, dir / "alias.png");
  std::filesystem::create_symlink(wall, dir / "alias.psd");
  cases.push_back({{"preview", wall, "-o", dir / "alias.png", "--force"}, 1, "is the file being read"});
  cases.push_back({{"export", wall, "-o", dir / "alias.psd", "--force"}, 1, "is the file being read"});
#endif
  for (const Case& c : cases) {
    const auto o = RunPelmor(c.args);
    // Each case has at least four arguments, which indexing up to 3 needs.
    EXPECT_EQ(o.exitCode, c.exitCode) << c.args[0] << " " << c.args[3] << "\n" << o.err;
    if (*c.says) {
      EXPECT_TRUE(Holds(o.err, c.says)) << c.says << "\n" << o.err;
    } else {
      EXPECT_EQ(o.err, "");
    }
  }
  EXPECT_TRUE(pelmor_test::Exists(made + sep + "a" + sep + "wall.png"));
  EXPECT_TRUE(pelmor_test::Exists(made + sep + "a" + sep + "floor.png"));
  EXPECT_TRUE(pelmor_test::Exists(made + sep + "b" + sep + "wall.tga"));
  EXPECT_TRUE(pelmor_test::Exists(made + sep + "c" + sep + "wall.png"));
  EXPECT_EQ(pelmor_test::ReadBytes(dir / "kept.png"), Bytes({'o', 'l', 'd'}));
  // Checked after all the refused attempts, so a write through one of the links would show here
  // too.
  EXPECT_EQ(pelmor_test::ReadBytes(wall), texture);
  const auto forced = RunPelmor({"preview", wall, "-o", dir / "kept.png", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(pelmor_test::ReadBytes(dir / "kept.png").value_or(Bytes(4)).at(1), 'P');
}

#if !defined(_WIN32)
// Reading a FIFO would wait for a writer for ever: it is refused before it is opened. A
// helper writes nothing and closes it after a while, so that a reader that did open it
// ends (and fails the test) instead of hanging.
TEST(Export, ReadingCommandsRefuseWhatIsNoRegularFile) {
  TempDir dir;
  MakeTexture(dir.Path(), "wall", 8, 4, 4, 3);
  const std::string fifo = dir / "pipe.raw";
  // This has to stop the test before the thread exists: returning while a std::thread is still
  // joinable ends the whole process. For the same reason the loop over the cases uses only EXPECT
  // checks.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  std::thread unblock([&] {
    // Waits up to 50 x 100 ms, 5 seconds, and less once the cases are done, so commands that
    // refuse at once never meet a writer.
    for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Opening a FIFO for writing with O_NONBLOCK fails while nobody reads it. When a command is
    // stuck reading, the open succeeds and the close gives that reader its end of file. It repeats
    // until done, since more than one command may get stuck.
    while (!done) {
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // compare answers 2 here because its 1 already means that the textures differ. The last case
  // shows that a folder is refused in the same way, also as the first of the two.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{"preview", fifo, "-o", dir / "p.png"}, 1},
      {{"export", fifo, "-o", dir / "p.png"}, 1},
      {{"compare", dir / "wall.raw", fifo}, 2},
      {{"compare", dir.Path(), dir / "wall.raw"}, 2},
  };
  for (const auto& [args, exitCode] : cases) {
    const auto o = RunPelmor(args);
    EXPECT_EQ(o.exitCode, exitCode) << args[0];
    EXPECT_TRUE(Holds(o.err, "not a regular file")) << args[0] << ": " << o.err;
  }
  // Must be set before the join, as the helper's second loop has no other end.
  done = true;
  unblock.join();
}
#endif

// The first texel byte of level n changed by delta.
Bytes Touched(Bytes texture, size_t offset, int delta) {
  // The offset counts from the start of the file, header included, and at() throws beyond the end.
  // The sum wraps at 256: 255 + 1 would become 0, a difference of 255, which is why the compare
  // test goes down by one when the byte is already 255.
  texture.at(offset) = static_cast<uint8_t>(texture.at(offset) + delta);
  return texture;
}

// Covers compare's three exit codes: 0 for identical, 1 for different, 2 when a texture cannot be
// compared at all.
TEST(Compare, IdenticalOffByOneOtherSizeAndDamaged) {
  TempDir dir;
  const Bytes a = MakeTexture(dir.Path(), "a", 8, 4, 4, 9);
  MakeTexture(dir.Path(), "small", 4, 4, 4, 9);
  // Level 1 (4 x 2) starts at 16 + 8 * 4 * 4; its first red byte is 2 further.
  pelmor_test::WriteBytes(dir / "b.raw", Touched(a, 16 + 128 + 2, a[16 + 128 + 2] == 255 ? -1 : 1));
  Bytes damaged = a;
  // Cuts inside level 0, which alone needs 16 + 128 bytes.
  damaged.resize(100);
  pelmor_test::WriteBytes(dir / "damaged.raw", damaged);

  const auto same = RunPelmor({"compare", dir / "a.raw", dir / "a.raw", "--json"});
  EXPECT_EQ(same.exitCode, 0);
  const auto sameJson = nlohmann::json::parse(same.out);
  EXPECT_EQ(sameJson["identical"], true);
  ASSERT_EQ(sameJson["levels"].size(), 3u);
  // Without any difference the PSNR would be infinite, which JSON has no number for, so null
  // stands for "identical".
  EXPECT_TRUE(sameJson["levels"][0]["psnr_color"].is_null());

  const auto off = RunPelmor({"compare", dir / "a.raw", dir / "b.raw", "--json"});
  EXPECT_EQ(off.exitCode, 1);
  const auto offJson = nlohmann::json::parse(off.out);
  EXPECT_EQ(offJson["identical"], false);
  const auto& level1 = offJson["levels"][1];
  EXPECT_EQ(level1["width"], 4);
  EXPECT_EQ(level1["height"], 2);
  // The channels are in the order they are stored, blue, green, red, alpha, so the touched red
  // byte is the third.
  EXPECT_EQ(level1["max_diff"], nlohmann::json::parse("[0, 0, 1, 0]"));
  // One byte off by one among 8 texels' 24 colour bytes: 10 log10(255^2 * 24).
  EXPECT_NEAR(level1["psnr_color_unweighted"].get<double>(), 61.93, 0.01);
  // Needs a touched texel that is not fully transparent, since the colour figure is weighted by
  // alpha. Keep this in mind when changing the seed or size of the pattern.
  EXPECT_FALSE(level1["psnr_color"].is_null());
  EXPECT_TRUE(level1["psnr_alpha"].is_null());
  EXPECT_EQ(offJson["levels"][0]["max_diff"], nlohmann::json::parse("[0, 0, 0, 0]"));

  const auto text = RunPelmor({"compare", dir / "a.raw", dir / "b.raw"});
  EXPECT_EQ(text.exitCode, 1);
  const auto lines = Lines(text.out);
  // One line for each of the three levels, then the verdict.
  ASSERT_EQ(lines.size(), 4u) << text.out;
  EXPECT_TRUE(Holds(lines[1], "level 1   4 x 2: max diff B 0 G 0 R 1 A 0, PSNR colour ")) << lines[1];
  EXPECT_TRUE(Holds(lines[1], " (unweighted 61.93 dB), alpha identical")) << lines[1];
  EXPECT_EQ(lines[3], "different");

  // Both textures have 3 levels, so only the width tells them apart. Another size is a difference,
  // not an error: it exits with 1 and is reported on standard output.
  const auto size = RunPelmor({"compare", dir / "a.raw", dir / "small.raw"});
  EXPECT_EQ(size.exitCode, 1);
  EXPECT_TRUE(Holds(size.out, "is 8 x 4 with 3 levels")) << size.out;
  EXPECT_TRUE(Holds(size.out, "is 4 x 4 with 3 levels")) << size.out;

  for (const std::string& bad : {dir / "damaged.raw", dir / "missing.raw", dir.Path()}) {
    const auto o = RunPelmor({"compare", dir / "a.raw", bad});
    EXPECT_EQ(o.exitCode, 2) << bad;
    EXPECT_TRUE(Holds(o.err, bad)) << o.err;
    EXPECT_TRUE(o.out.empty()) << o.out;
    // With --json, an object that says what is wrong.
    const auto json = RunPelmor({"compare", dir / "a.raw", bad, "--json"});
    EXPECT_EQ(json.exitCode, 2) << bad;
    // With exceptions turned off, bad JSON gives a discarded value that is no object, so the next
    // check fails with the output shown instead of the parser throwing.
    const auto object = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(object.is_object()) << json.out;
    // Neither true nor false, because no comparison took place.
    EXPECT_TRUE(object["identical"].is_null());
    EXPECT_EQ(object["path"], bad);
    EXPECT_FALSE(object["error"].get<std::string>().empty());
  }
}

// The colour of a texel nobody sees (alpha 0 in both) does not count in psnr_color; the
// unweighted figure beside it counts every texel.
TEST(Compare, ColourIsWeightedByAlpha) {
  TempDir dir;
  pelmor_test::Psd psd;
  psd.width = psd.height = 2;
  psd.channels = 4;
  psd.planes = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {0, 255, 255, 128}};
  const std::string document = dir / "cut.psd";
  pelmor_test::WriteBytes(document, pelmor_test::EncodePsd(psd));
  ASSERT_EQ(ConvertPelmor(document.c_str(), 0), 0);
  Bytes texture = pelmor_test::ReadBytes(dir / "cut.raw").value_or(Bytes(16));
  pelmor_test::WriteBytes(dir / "a.raw", texture);
  // Looks for the texel with alpha 0 among the four of level 0, bytes 16 to 31, instead of
  // assuming where the converter puts it. Alpha is the fourth byte of a texel.
  size_t hidden = 16;
  while (hidden < 32 && texture.at(hidden + 3) != 0) hidden += 4;
  ASSERT_LT(hidden, 32u);
  // Flipping the top bit moves a byte by exactly 128 whatever its value, which the figure expected
  // below depends on.
  texture[hidden] = static_cast<uint8_t>(texture[hidden] ^ 0x80);  // its blue, far off
  pelmor_test::WriteBytes(dir / "b.raw", texture);

  const auto o = RunPelmor({"compare", "--json", dir / "a.raw", dir / "b.raw"});
  // The files still count as different although the weighted colour figure is null: the exit code
  // goes by the bytes, not by what can be seen.
  EXPECT_EQ(o.exitCode, 1);
  const auto level0 = nlohmann::json::parse(o.out)["levels"][0];
  EXPECT_TRUE(level0["psnr_color"].is_null()) << o.out;
  // 128^2 over 12 colour bytes: 10 log10(255^2 * 12 / 128^2).
  EXPECT_NEAR(level0["psnr_color_unweighted"].get<double>(), 16.78, 0.01);
  EXPECT_TRUE(level0["psnr_alpha"].is_null());
}

TEST(Inspect, SaysWhichLevelsDifferFromTheBoxRule) {
  TempDir dir;
  const Bytes made = MakeTexture(dir.Path(), "made", 8, 8, 4, 2);
  // Level 2 (2 x 2) starts after 8 x 8 and 4 x 4 texels.
  pelmor_test::WriteBytes(dir / "other.raw", Touched(made, 16 + 256 + 64, 0x40));
  const auto o = RunPelmor({"inspect", dir / "made.raw", dir / "other.raw"});
  // Departing from the box rule is a finding, not a failure, so the exit code stays 0.
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_TRUE(Holds(o.out, "box rule  every level follows it")) << o.out;
  EXPECT_TRUE(Holds(o.out, "box rule  level 2 differs from it")) << o.out;
  EXPECT_FALSE(Holds(o.out, "level 1 differs")) << o.out;

  const auto j = RunPelmor({"inspect", "--json", dir / "other.raw"});
  EXPECT_EQ(j.exitCode, 0);
  const auto json = nlohmann::json::parse(j.out);
  std::vector<bool> boxRule;
  for (const auto& level : json["levels"]) boxRule.push_back(level["box_rule"].get<bool>());
  // Level 3 is expected to pass although level 2, the next larger one, was changed: only the
  // touched level may be reported.
  EXPECT_EQ(boxRule, std::vector<bool>({true, true, false, true}));
  EXPECT_EQ(json["round_trip_exact"], false);

  // A chain cut short follows the rule, but convert makes the full chain.
  Bytes shortChain = made;
  // Byte 10 of the header holds the number of levels, 4 for 8 x 8. It has to change together with
  // the size, 16 + 256 + 64 bytes for two levels, or the texture would count as damaged.
  shortChain[10] = 2;
  shortChain.resize(16 + 256 + 64);
  pelmor_test::WriteBytes(dir / "short.raw", shortChain);
  const auto s = RunPelmor({"inspect", dir / "short.raw", dir / "made.raw", "--json"});
  EXPECT_EQ(s.exitCode, 0);
  // With --json each texture gives one line holding its own object, in the order of the arguments,
  // so the lines are parsed one by one.
  const auto lines = Lines(s.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[0])["round_trip_exact"], false);
  EXPECT_EQ(nlohmann::json::parse(lines[1])["round_trip_exact"], true);
  const auto t = RunPelmor({"inspect", dir / "short.raw"});
  EXPECT_TRUE(Holds(t.out, "box rule  every level follows it\n  round trip differs: convert writes the full chain of 4 levels"))
      << t.out;
}

}  // namespace
