// The command's parts that carry rules of their own: which names a folder gives, in
// which order, which texture a document makes, and the words for each result.
#include <gtest/gtest.h>

#include "batch/Glob.h"
#include "batch/Leftovers.h"
#include "batch/Messages.h"
#include "batch/PictureKinds.h"
#include "batch/Progress.h"
#include "batch/Walk.h"

namespace {

using namespace pelmor::cli;

// Calls the command's helper functions directly, without starting the program or touching a file,
// and checks each against a table of inputs and exact results. The tests share no state and can
// run in any order. Together they pin down name matching, sort order, texture paths, result
// wording and the progress line, so a change to any of these rules shows up as a changed table
// row.
TEST(Walk, NamesEndingInPsdIgnoringCase) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"wall.psd", true}, {"WALL.PSD", true}, {"w.PsD", true},    {"a.psd.bak", false}, {"a.psdx", false},
      {".psd", true},     {"psd", false},     {"wall.ps", false}, {"wallpsd", false},   {"a.p.sd", false},
      {"", false},        {"x.raw", false},   {"x..psd", true},   {"notes.psd.txt", false},
  };
  for (const auto& [name, taken] : cases) EXPECT_EQ(IsDocumentName(name), taken) << name;
}

TEST(Walk, ExcludeGlobs) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"*.bak.psd", "wall.bak.psd", true},   {"*.bak.psd", "old/wall.bak.psd", true},
      {"old", "old", true},                  {"old", "x/old", true},
      {"old/*", "old/wall.psd", true},       {"old/*", "old/deep/wall.psd", false},
      {"old/**", "old/deep/wall.psd", true}, {"**/draft-*", "draft-1.psd", true},
      {"**/draft-*", "a/b/draft-1.psd", true}, {"a/**/z.psd", "a/z.psd", true},
      {"a/**/z.psd", "a/b/c/z.psd", true},   {"w?ll.psd", "wall.psd", true},
      {"w?ll.psd", "w/ll.psd", false},       {"a*/x.psd", "ab/c/x.psd", false},
      {"*", "anything.psd", true},           {"wall.psd", "wall.psd.bak", false},
  };
  for (const Case& c : cases) EXPECT_EQ(GlobMatches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

TEST(Leftovers, TemporaryNamesGiveTheirProcess) {
  // The first group is the process, as exactly eight lowercase hex digits: 0000abcd gives 0xabcd.
  // A value of -1 marks a name that must be refused; the wider signed type leaves room for it
  // beside every 32-bit process number.
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"~pelmor-0000abcd-00000001-0.tmp", 0xabcd}, {"~pelmor-7fffffff-ffffffff-99.tmp", 0x7fffffff},
      {"~pelmor-0000abcd-00000001-.tmp", -1},      {"~pelmor-0000ABCD-00000001-0.tmp", -1},
      {"~pelmor-0000abc-00000001-0.tmp", -1},      {"~pelmor-0000abcd-00000001-0.tmp.bak", -1},
      {"pelmor-0000abcd-00000001-0.tmp", -1},      {"~pelmor-0000abcd-00000001-x.tmp", -1},
      {"~pelmor-0000abcd_00000001-0.tmp", -1},     {"~pelmor-", -1},
  };
  for (const auto& [name, process] : cases) {
    uint32_t found = 0;
    EXPECT_EQ(TemporaryFileProcess(name, found), process >= 0) << name;
    if (process >= 0) {
      EXPECT_EQ(found, uint32_t(process)) << name;
    }
  }
}

TEST(Walk, SortedIgnoringCaseTiesByBytes) {
  // Names are compared in lowercase: _ sorts before a but after A, so folding to uppercase would
  // put _x.psd last. Digits go one by one, which puts a10 before A2, and B.psd precedes b.psd
  // because its byte is smaller.
  std::vector<std::string> names = {"b.psd", "B.psd", "a10.psd", "A2.psd", "_x.psd", "bad.psd", "a.psd"};
  SortNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"_x.psd", "a.psd", "a10.psd", "A2.psd", "B.psd", "b.psd", "bad.psd"}));
}

TEST(Walk, TextureStemIsCutInTheFileNameOnly) {
  // Both slashes end a folder name on every platform, so the dot in x.psd/image is left alone and
  // .raw is added at the end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"wall.psd", "wall.raw"},
      {"dir/wall.psd", "dir/wall.raw"},
      {"C:\\textures\\wall.psd", "C:\\textures\\wall.raw"},
      {"a.b/c.d.psd", "a.b/c.d.raw"},
      {"x.psd/image", "x.psd/image.raw"},
      {"x.psd\\image", "x.psd\\image.raw"},
      {"noext", "noext.raw"},
      {"dir/.psd", "dir/.raw"},
  };
  for (const auto& [document, texture] : cases) EXPECT_EQ(TexturePath(document), texture) << document;
}

// The fact and the fix for what the command words itself, with a stable reason for
// --json; any other system code in the system's words and its number, never "unknown".
TEST(Messages, FactsFixesAndReasons) {
  struct Case {
    int32_t result;
    const char* message;
    const char* reason;
  };
  for (const Case& c : {Case{0, "Done", ""}, Case{-1, "not a PSD file", "not_psd"},
                        Case{-3, "the sides are not powers of two in both directions (try --resize nearest)", "not_pow2"},
                        Case{2, "file not found", "not_found"}, Case{3, "folder not found", "not_found"},
                        Case{1006, "file is empty", "empty"}, Case{222, "not a regular file", "not_regular"},
                        Case{112, "the disk is full", "disk_full"}}) {
    EXPECT_EQ(ResultMessage(c.result), c.message);
    EXPECT_EQ(ResultReason(c.result), c.reason);
  }
  EXPECT_EQ(ResultMessage(-7), "error -7");
  EXPECT_EQ(ResultMessage(1234567), "error 1234567");  // no system text for it
#if !defined(_WIN32)
  EXPECT_EQ(ResultMessage(19), "The media is write protected (system error 19)");
  EXPECT_EQ(ResultReason(19), "system_error");
  // Every code the converter's file layer produces has its words.
  for (int32_t code : {1, 3, 4, 5, 8, 13, 17, 19, 21, 31, 32, 80, 87, 112, 206, 223, 1006, 1117, 1921})
    EXPECT_NE(ResultMessage(code).rfind("error ", 0), 0u) << code;
#endif
  for (int32_t code : {-3, -2, -1, 2, 3, 5, 8, 13, 19, 32, 112, 1006})
    EXPECT_EQ(ResultMessage(code).find("unknown"), std::string::npos) << code;
}

TEST(Progress, ShowsCountRateAndTimeLeft) {
  // The arguments are files done, files in all, bytes done, bytes in all and seconds. The bar has
  // 30 cells and follows the bytes: 200 of 400 fills 15. The time left scales the same way: 40 of
  // 400 bytes in 1 second leaves 360 / 40 = 9 seconds. With nothing done there is no rate to show,
  // so both figures are left out.
  EXPECT_EQ(ProgressBar::Render(0, 4, 0, 400, 0.0), "[..............................] 0/4");
  EXPECT_EQ(ProgressBar::Render(2, 4, 200, 400, 1.0), "[###############...............] 2/4  2.0 files/s  0:01 left");
  EXPECT_EQ(ProgressBar::Render(4, 4, 400, 400, 2.0), "[##############################] 4/4  2.0 files/s  0:00 left");
  // Two small files of four done: a tenth of the bytes, so nine times as long again.
  EXPECT_EQ(ProgressBar::Render(2, 4, 40, 400, 1.0), "[###...........................] 2/4  2.0 files/s  0:09 left");
  // Sizes unknown: by files.
  EXPECT_EQ(ProgressBar::Render(2, 4, 0, 0, 1.0), "[###############...............] 2/4  2.0 files/s  0:01 left");
}

}  // namespace
