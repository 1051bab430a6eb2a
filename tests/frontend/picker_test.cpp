// The folder picker: answered from a helper thread.

#include <gtest/gtest.h>

#include "support/FrontendTest.h"
#include "window/BrowseDirectorysOnly.h"

namespace picker = pelmorui::BrowseDirectorysOnly;

namespace {

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override { fetest::EnsureOle(); }
  fetest::TempDir dir{L"C:\\"};
};

TEST_F(PickerTest, OpensOnTheInitialFolderShowsItsPathAndReturnsIt) {
  std::wstring status;
  bool newFolderButton = false;
  std::wstring folder = dir.MakeFolder(L"chosen");
  // BrowseForFolder blocks this thread until the helper presses OK. The helper writes status and
  // newFolderButton before that press and the test reads them after the call returns, which keeps
  // the two threads apart.
  fetest::ModalWatcher watcher([&](HWND dialog) {
    // The selection arrives after the dialog opens; wait for its status text.
    for (int i = 0; i < 100 && status.empty(); ++i) {
      for (HWND child : fetest::ChildrenOf(dialog)) {
        std::wstring text = fetest::TextOf(child);
        if (fetest::ClassOf(child) == L"Static" && text == folder) status = text;
        if (fetest::ClassOf(child) == L"Button" && text.find(L"New Folder") != std::wstring::npos &&
            IsWindowVisible(child))
          newFolderButton = true;
      }
      // The wait is bounded: 100 passes of 50 ms, about 5 seconds. OK is then pressed anyway, so a
      // missing status text fails the check below and does not leave the dialog open.
      if (status.empty()) Sleep(50);
    }
    fetest::PressDialogButton(dialog, IDOK);
  });
  std::wstring chosen = picker::BrowseForFolder(nullptr, L"Please select a folder:", folder);
  EXPECT_EQ(chosen, folder);
  EXPECT_EQ(status, folder) << "the highlighted folder's path is the status text";
  EXPECT_FALSE(newFolderButton);
  EXPECT_EQ(picker::InitialFolder, folder);
}

TEST_F(PickerTest, CancelReturnsEmpty) {
  // With and without a starting folder, cancelling must give an empty string and not the folder
  // the picker opened on.
  for (const std::wstring& initial : {dir.Path(), std::wstring()}) {
    fetest::ModalWatcher watcher([](HWND dialog) { fetest::PressDialogButton(dialog, IDCANCEL); });
    EXPECT_EQ(picker::BrowseForFolder(nullptr, L"Please select a folder:", initial), L"");
    EXPECT_EQ(watcher.Handled(), 1);
  }
}

}  // namespace
