// The folder batch: headers, indentation, order, recursion, the folder error and the summary.

#include <gtest/gtest.h>

#include "conversion/ConverterLibrary.h"
#include "support/FrontendTest.h"
#include "window/MainForm.h"

using pelmorui::MainForm;

namespace {

// Runs folder batches through the window's own controls and compares the log box, the two counters
// and the files on disk with what is expected. SetUp loads the form and empties the log. Each test
// lays out its files in the TempDir first; Convert then makes the folder the combo's one entry,
// sets the recursion box, clicks the button and returns the log as lines. The log is read straight
// after the click, so the batch has to be over when Click returns.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    fetest::CleanSettings();
    form.Load();
    SetWindowTextW(form.Control(MainForm::kTxtStatus), L"");
  }
  // A converter set by a test is a local of the test body and is already destroyed here, while
  // form lives as long as the fixture. Clearing it keeps form from reaching a dead object.
  void TearDown() override { form.SetConverter(nullptr); }
  // Types the folder, enables Convert through a selection as a user must, and clicks it.
  std::vector<std::wstring> Convert(const std::wstring& folder, bool recurse = true) {
    HWND combo = form.Control(MainForm::kLstFolders);
    // Emptied first so that the folder added next is entry 0, also when a test converts twice.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    fetest::SelectEntry(combo, 0);
    SendMessageW(form.Control(MainForm::kChkRecursion), BM_SETCHECK, recurse ? BST_CHECKED : BST_UNCHECKED, 0);
    SetWindowTextW(form.Control(MainForm::kTxtStatus), L"");
    fetest::Click(form.Control(MainForm::kBtnConvert));
    return fetest::LinesOf(fetest::TextOf(form.Control(MainForm::kTxtStatus)));
  }
  MainForm form;
  fetest::TempDir dir;
};

// The order ignores case: by character code C.psd.txt would precede a.psd, and Sub would precede
// only. The file b.PSD is written before a.psd, so creation order would not pass either.
TEST_F(BatchTest, WalksFilesSortedThenSubFoldersWithIndentedHeaders) {
  auto psd = fetest::Psd(2, 2);
  dir.WriteFile(L"root\\b.PSD", psd);
  dir.WriteFile(L"root\\a.psd", psd);
  dir.WriteText(L"root\\C.psd.txt", "text that has .psd in its name");
  dir.WriteText(L"root\\notes.txt", "not taken");
  dir.WriteFile(L"root\\Sub\\d.psd", psd);
  dir.MakeFolder(L"root\\empty");
  dir.WriteFile(L"root\\only\\deeper\\e.psd", psd);
  const std::wstring root = dir / L"root";

  // Each level adds two spaces. The folders empty and only hold no documents themselves and get no
  // header, yet deeper is still reached and keeps its depth of two: four spaces for its header,
  // six for its file.
  EXPECT_EQ(Convert(root), (std::vector<std::wstring>{
                               L"[" + root + L"]",
                               L"  a.psd: Done",
                               L"  b.PSD: Done",
                               L"  C.psd.txt: not a PSD file",
                               L"    [" + root + L"\\only\\deeper]",
                               L"      e.psd: Done",
                               L"  [" + root + L"\\Sub]",
                               L"    d.psd: Done",
                               L"Processing Complete: 4 converted, 1 errors",
                               L"",
                           }));
  EXPECT_EQ(form.ConvertedCount, 4);
  EXPECT_EQ(form.ErrorCount, 1);
  EXPECT_TRUE(fetest::FileExists(dir / L"root\\b.raw"));

  // The counters start afresh: 2 converted, not 4 + 2, and the textures left by the first run do
  // not stop a second conversion.
  EXPECT_EQ(Convert(root, false), (std::vector<std::wstring>{
                                      L"[" + root + L"]",
                                      L"  a.psd: Done",
                                      L"  b.PSD: Done",
                                      L"  C.psd.txt: not a PSD file",
                                      L"Processing Complete: 2 converted, 1 errors",
                                      L"",
                                  }));
}

TEST_F(BatchTest, FolderWithoutDocumentsWritesOnlyTheSummary) {
  dir.WriteText(L"none\\readme.txt", "x");
  dir.MakeFolder(L"none\\sub");
  EXPECT_EQ(Convert(dir / L"none"),
            (std::vector<std::wstring>{L"Processing Complete: 0 converted, 0 errors", L""}));
}

TEST_F(BatchTest, FolderThatCannotBeHadWritesTheFolderError) {
  std::wstring file = dir.WriteFile(L"single.psd", fetest::Psd(2, 2));
  for (const std::wstring& target : {dir / L"absent", file, std::wstring(L"")}) {
    SCOPED_TRACE(target);
    // Values left from an earlier batch, to show that they are reset even when the folder cannot
    // be opened.
    form.ConvertedCount = 5;
    form.ErrorCount = 5;
    auto lines = target.empty() ? (SetWindowTextW(form.Control(MainForm::kTxtStatus), L""),
                                   SetWindowTextW(form.Control(MainForm::kLstFolders), L""),
                                   fetest::Click(form.Control(MainForm::kBtnConvert)),
                                   fetest::LinesOf(fetest::TextOf(form.Control(MainForm::kTxtStatus))))
                                : Convert(target);
    // The error and the empty piece after its line break; no summary follows.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(L"Folder Error - ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::wstring(L"Folder Error - ").size()) << "with a description";
    EXPECT_EQ(lines[1], L"");
    EXPECT_EQ(form.ConvertedCount, 0);
    EXPECT_EQ(form.ErrorCount, 0);
  }
  EXPECT_FALSE(fetest::FileExists(dir / L"single.raw"));
}

// The header holds a backslash followed by n, which must not be turned into a line break.
TEST_F(BatchTest, NamesWithBackslashNStayOnOneLine) {
  dir.WriteFile(L"new\\Next.psd", fetest::Psd(2, 2));
  const std::wstring folder = dir / L"new";
  EXPECT_EQ(Convert(folder), (std::vector<std::wstring>{L"[" + folder + L"]", L"  Next.psd: Done",
                                                        L"Processing Complete: 1 converted, 0 errors", L""}));
}

TEST_F(BatchTest, MissingLibraryEndsEveryFileLineAndCountsNothing) {
  pelmorui::ConverterLibrary missing("PelmorAbsent.dll");
  form.SetConverter(&missing);
  dir.WriteFile(L"t\\a.psd", fetest::Psd(2, 2));
  dir.WriteFile(L"t\\b.psd", fetest::Psd(2, 2));
  auto lines = Convert(dir / L"t");
  // Header, two files, summary and the empty last piece. The second file is still tried after the
  // first fails.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].rfind(L"  a.psd: error - ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind(L"  b.psd: error - ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], L"Processing Complete: 0 converted, 0 errors");
}

}  // namespace
