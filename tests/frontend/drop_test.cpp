// Dropped files, through OLE onto the window's registered drop target.

#include <gtest/gtest.h>

#include "support/FrontendTest.h"
#include "window/MainForm.h"

using pelmorui::MainForm;

namespace {

// Drops data objects on the shown window and checks the log, the effect handed back to the source
// and the files on disk. SetUp prepares OLE before showing the form, because a drop target can be
// registered only on a thread where OLE is initialised. Drop sends the object through DragAndDrop
// with the effects the source allows and returns the log lines; the last test calls the form's
// handler directly instead.
class DropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    fetest::CleanSettings();
    form.Show();
    SetWindowTextW(form.Control(MainForm::kTxtStatus), L"");
  }
  std::vector<std::wstring> Drop(IDataObject* data, DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE,
                                 DWORD* effect = nullptr) {
    DWORD result = fetest::DragAndDrop(form.hwnd(), data, allowed);
    // Drop takes over the caller's reference, so tests can pass a new object inline and must not
    // use it afterwards.
    data->Release();
    if (effect != nullptr) *effect = result;
    return fetest::LinesOf(fetest::TextOf(form.Control(MainForm::kTxtStatus)));
  }
  MainForm form;
  fetest::TempDir dir;
};

TEST_F(DropTest, TextFileIsRejectedAndDocumentConverted) {
  std::wstring text = dir.WriteText(L"notes.txt", "hello");
  std::wstring psd = dir.WriteFile(L"art.psd", fetest::Psd(4, 4));
  DWORD effect = 0;
  auto lines = Drop(fetest::NewFileListData({text, psd}), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  // The refused file counts as an error and does not stop the ones after it.
  EXPECT_EQ(lines, (std::vector<std::wstring>{
                       L"Processing Dropped Files:",
                       L"  " + text + L": error, can only process .psd files",
                       L"  " + psd + L": Done",
                       L"Processing Complete: 1 converted, 1 errors",
                       L"",
                   }));
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY)) << "a copy, never a move";
  EXPECT_TRUE(fetest::FileExists(dir / L"art.raw"));
  EXPECT_TRUE(fetest::FileExists(text)) << "the source keeps its files";
}

// Case is ignored, and image.bin is taken because .psd occurs in its folder's name. The folder
// plain has no .psd in its path and is refused, although it holds a document.
TEST_F(DropTest, WholePathIsTestedAndFoldersAreNotWalked) {
  std::wstring caps = dir.WriteFile(L"CAPS.PSD", fetest::Psd(2, 2));
  std::wstring inside = dir.WriteFile(L"x.psd.d\\image.bin", fetest::Psd(2, 2));
  std::wstring folder = dir.MakeFolder(L"plain");
  dir.WriteFile(L"plain\\skipped.psd", fetest::Psd(2, 2));
  std::wstring named = dir.MakeFolder(L"new\\normal");
  auto lines = Drop(fetest::NewFileListData({caps, inside, folder, named}));
  // Heading, four entries, summary and the empty last piece.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], L"  " + caps + L": Done");
  EXPECT_EQ(lines[2], L"  " + inside + L": Done");
  EXPECT_EQ(lines[3], L"  " + folder + L": error, can only process .psd files");
  EXPECT_EQ(lines[4], L"  " + named + L": error, can only process .psd files") << "names are shown as they are";
  EXPECT_EQ(lines[5], L"Processing Complete: 2 converted, 2 errors");
  EXPECT_FALSE(fetest::FileExists(dir / L"plain\\skipped.raw"));
}

TEST_F(DropTest, DataWithoutAFileListCannotBeDropped) {
  // A value that is no drop effect, so the NONE checked below must have been written by Drop.
  DWORD effect = 1234;
  auto lines = Drop(fetest::NewTextData(L"just text"), DROPEFFECT_COPY, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(lines.empty());

  // A source that only allows a move is refused too: the window only copies.
  std::wstring psd = dir.WriteFile(L"a.psd", fetest::Psd(2, 2));
  lines = Drop(fetest::NewFileListData({psd}), DROPEFFECT_MOVE, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(lines.empty());
}

TEST_F(DropTest, DropHandlerWithoutAFileListWritesAnEmptySummary) {
  IDataObject* text = fetest::NewTextData(L"just text");
  // A leftover count; the summary must still say 0 converted.
  form.ConvertedCount = 3;
  // Called directly, since a drop through OLE refuses such data before the log is touched.
  form.Form_OLEDragDrop(text);
  text->Release();
  EXPECT_EQ(fetest::LinesOf(fetest::TextOf(form.Control(MainForm::kTxtStatus))),
            (std::vector<std::wstring>{L"Processing Dropped Files:", L"Processing Complete: 0 converted, 0 errors",
                                       L""}));
}

}  // namespace
