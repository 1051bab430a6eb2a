// Names a texture tree really holds: non-ASCII letters, line breaks, ".psd" and dots in
// folder names, long paths. The outputs go exactly beside the input with its stem, or
// the path is refused with its system code and nothing is written anywhere.
#include "support/Files.h"

#include <pelmor/pelmor.h>

#include <gtest/gtest.h>

namespace reliability {
namespace {

constexpr int32_t kNameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE

std::string Descriptor(const std::string& name) {
  return "[t:tsd,n:" + name + "]\r\n{\r\n  b dither = true;\r\n  b hasalpha = true;\r\n    layer1texture1 = " +
         name + ";\r\n  i texturedetail = 0;\r\n}\r\n";
}

struct NameCase {
  const char* name;
  std::string folders;  // made below the test folder, '/'-separated, may be empty
  std::string file;     // the input's name
  std::string stem;     // the outputs' name without extension
  std::string inGas;    // the name as the descriptor holds it (Windows-1252); "": the stem
};

class Names : public testing::TestWithParam<NameCase> {};

TEST_P(Names, PutTheOutputsBesideTheInput) {
  const NameCase& c = GetParam();
  TempDir top;
  std::string dir = top.path();
  std::set<std::string> expected;
  std::string rel;
  if (!c.folders.empty()) {
    size_t start = 0;
    while (start <= c.folders.size()) {
      size_t slash = c.folders.find('/', start);
      if (slash == std::string::npos) slash = c.folders.size();
      rel += c.folders.substr(start, slash - start) + "/";
      expected.insert(rel);
      ASSERT_EQ(mkdir((top / rel).c_str(), 0755), 0) << rel;
      start = slash + 1;
    }
    dir = top / rel.substr(0, rel.size() - 1);
  }
  WriteFile(dir + "/" + c.file, RawPsd(4, 2, 3));
  expected.insert(rel + c.file);
  expected.insert(rel + c.stem + ".raw");
  expected.insert(rel + c.stem + ".gas");

  ASSERT_EQ(ConvertPelmor((dir + "/" + c.file).c_str(), 0), 0);

  EXPECT_EQ(Tree(top.path()), expected);
  EXPECT_EQ(SizeOf(dir + "/" + c.stem + ".raw"), static_cast<off_t>(TextureSize(4, 2)));
  EXPECT_EQ(ReadFile(dir + "/" + c.stem + ".gas"), Descriptor(c.inGas.empty() ? c.stem : c.inGas));
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, Names,
    testing::Values(
        NameCase{"NonAscii", "", "t\xC3\xABxture_\xE2\x82\xAC.psd", "t\xC3\xABxture_\xE2\x82\xAC", "t\xEBxture_\x80"},
        NameCase{"NonAsciiFolder", "\xC3\x84rger/\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0", "wall.psd", "wall", ""},
        NameCase{"LineBreakInFolder", "new\nfolder", "wall.psd", "wall", ""},
        NameCase{"PsdInFolderNameFileWithoutExtension", "maps.psd", "wall", "wall", ""},
        NameCase{"PsdInFolderName", "maps.psd/old.psd.d", "wall.psd", "wall", ""},
        NameCase{"DotInFolderNameFileWithoutExtension", "v1.2", "floor", "floor", ""},
        NameCase{"SecondExtension", "", "wall.psd.bak", "wall.psd", ""},
        NameCase{"UpperCaseExtension", "", "WALL.PSD", "WALL", ""},
        NameCase{"SpacesAndQuotes", "my textures", "it's \"wall\" #1.psd", "it's \"wall\" #1", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A name that a .gas cannot hold back ('[' and ']' end its header, ';' its value, a control
// character its line, and it is read as Windows-1252) is refused with 123 and nothing
// written, unless the descriptor exists already: then the texture alone is made.
class DescriptorNames : public testing::TestWithParam<NameCase> {};

TEST_P(DescriptorNames, ThatNoReaderReadsBackAreRefused) {
  const NameCase& c = GetParam();
  TempDir dir;
  const std::string psd = dir / c.file;
  WriteFile(psd, RawPsd(4, 2, 3));
  EXPECT_EQ(ConvertPelmor(psd.c_str(), 0), PELMOR_ERROR_INVALID_NAME);
  EXPECT_EQ(Tree(dir.path()), std::set<std::string>{c.file});

  const std::string gas = dir / (c.stem + ".gas");
  WriteFile(gas, std::string("hand-made"));
  EXPECT_EQ(ConvertPelmor(psd.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(gas), "hand-made");
  EXPECT_EQ(SizeOf(dir / (c.stem + ".raw")), static_cast<off_t>(TextureSize(4, 2)));
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, DescriptorNames,
    testing::Values(NameCase{"Brackets", "", "br[ck]et.psd", "br[ck]et", ""},
                    NameCase{"Semicolon", "", "se;mi.psd", "se;mi", ""},
                    NameCase{"LineBreak", "", "two\nlines.psd", "two\nlines", ""},
                    NameCase{"Tab", "", "a\tb.psd", "a\tb", ""},
                    NameCase{"OutsideWindows1252", "", "\xE6\x97\xA5\xE6\x9C\xAC.psd", "\xE6\x97\xA5\xE6\x9C\xAC", ""},
                    NameCase{"C1Control", "", "a\xC2\x85.psd", "a\xC2\x85", ""},
                    NameCase{"NotUtf8", "", "bad\xFF.psd", "bad\xFF", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every path the file system takes converts in full: its limits are PATH_MAX bytes for a
// whole path (with its NUL) and NAME_MAX for each name. Only beyond them may a path be
// refused, with 206 and nothing written: never a texture under a cut-off name.
class LongPaths : public testing::TestWithParam<size_t> {};

TEST_P(LongPaths, ConvertInFullUpToTheFileSystemsLimit) {
  const size_t length = GetParam();
  TempDir top;
  const long pathMax = pathconf(top.path().c_str(), _PC_PATH_MAX);
  const long nameMax = pathconf(top.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(pathMax, 0);
  ASSERT_GT(nameMax, 0);
  std::string dir = top.path();
  ASSERT_GT(length, dir.size() + 41) << "TMPDIR is too long for this case";
  std::set<std::string> expected;
  std::string rel;
  // Folders of 100 characters until the file's name has 40 to 140 characters, longer than
  // the conversion's temporary name, so that the input's path is the longest it makes.
  const std::string ext = ".psd";
  while (length - dir.size() - 1 > 140) {
    const std::string folder = std::string(99, 'd') + std::to_string(expected.size() % 10);
    rel += folder + "/";
    dir += "/" + folder;
    expected.insert(rel);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  }
  const std::string stem(length - dir.size() - 1 - ext.size(), 'w');
  ASSERT_GE(stem.size(), 36u);
  const std::string psd = dir + "/" + stem + ext;
  ASSERT_EQ(psd.size(), length);
  ASSERT_LE(stem.size() + ext.size(), static_cast<size_t>(nameMax));
  // Written from the top folder: the whole path may be longer than the system takes.
  {
    const int cwd = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(cwd, 0);
    ASSERT_EQ(chdir(top.path().c_str()), 0);
    WriteFile(rel + stem + ext, RawPsd(2, 2, 4));
    ASSERT_EQ(fchdir(cwd), 0);
    close(cwd);
  }
  expected.insert(rel + stem + ext);

  const bool fits = length < static_cast<size_t>(pathMax);
  const int32_t result = ConvertPelmor(psd.c_str(), 0);
  if (fits) {
    EXPECT_EQ(result, 0) << "a path of " << length << " bytes, below the limit of " << pathMax;
    expected.insert(rel + stem + ".raw");
    expected.insert(rel + stem + ".gas");
    EXPECT_EQ(SizeOf(dir + "/" + stem + ".raw"), static_cast<off_t>(TextureSize(2, 2)));
    EXPECT_EQ(ReadFile(dir + "/" + stem + ".gas"), Descriptor(stem));
  } else {
    EXPECT_EQ(result, kNameTooLong);
  }
  EXPECT_EQ(Tree(top.path()), expected) << "result " << result;
}

// Around MAX_PATH, a few long ones and the last byte Linux takes (4095, and 4096 beyond it).
INSTANTIATE_TEST_SUITE_P(Reliability, LongPaths,
                         testing::Values(259, 260, 261, 300, 508, 509, 510, 511, 512, 513, 600, 1000, 4000, 4095, 4096),
                         [](const auto& info) { return "Length" + std::to_string(info.param); });

// A 255-byte name is the longest a Linux folder holds: the input fits, its texture's
// name does not.
TEST(LongNames, TextureNameBeyondTheFileSystemLimitIsRefused) {
  TempDir top;
  const std::string name(255, 'n');
  WriteFile(top / name, RawPsd(2, 2, 3));
  EXPECT_EQ(ConvertPelmor((top / name).c_str(), 0), kNameTooLong);
  EXPECT_EQ(List(top.path()), std::set<std::string>{name});
}

}  // namespace
}  // namespace reliability
