// The main window: its layout, load sequence, enabling rule, browse button and exit.

#include <gtest/gtest.h>

#include <cmath>

#include "support/FrontendTest.h"
#include "window/MainForm.h"

using pelmorui::MainForm;

namespace {

// Google Test builds a new fixture, and so a new form, for each test. SetUp clears the stored
// settings but leaves the form unloaded, so a test can first store the settings it wants read and
// then call Load, or Show when the window must be visible.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    fetest::CleanSettings();
  }
  HWND C(int id) { return form.Control(id); }
  // GetWindowRect answers in screen coordinates. MapWindowPoints with a null source treats the
  // rectangle as two points and moves both into the form's client area, so the result doesn't
  // depend on where the window stands. The size is the control's outer one, borders included.
  RECT ClientRectOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, form.hwnd(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // The flags decide what item means: a command id with MF_BYCOMMAND, a zero-based index with
  // MF_BYPOSITION. The zeroed buffer gives an empty string when nothing is found, and a caption is
  // cut at 127 characters.
  std::wstring MenuText(HMENU menu, UINT item, UINT flags) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, item, text, 128, flags);
    return text;
  }
  // MF_BYCOMMAND also searches the popups below the bar, so the bar's handle is enough to find an
  // item of the Options menu.
  bool ShellChecked() { return (GetMenuState(form.Menu(), MainForm::kMnuFileShell, MF_BYCOMMAND) & MF_CHECKED) != 0; }

  MainForm form;
};

TEST_F(MainFormTest, FirstStartShowsDefaultsAndTheStartLine) {
  form.Load();
  EXPECT_EQ(fetest::TextOf(form.hwnd()), L" PelmorUI");
  EXPECT_EQ(fetest::TextOf(C(MainForm::kLstFolders)), L"");
  EXPECT_TRUE(fetest::EntriesOf(C(MainForm::kLstFolders)).empty());
  EXPECT_FALSE(IsWindowEnabled(C(MainForm::kBtnConvert)));
  EXPECT_EQ(SendMessageW(C(MainForm::kChkRecursion), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(C(MainForm::kChkRemove), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowVisible(C(MainForm::kChkRemove)));
  EXPECT_FALSE(ShellChecked());
  EXPECT_EQ(fetest::TextOf(C(MainForm::kTxtStatus)), L"PelmorUI v1.00.0001 started.\r\n\r\n");
  EXPECT_EQ(MenuText(form.Menu(), MainForm::kMnuHelpAbout, MF_BYCOMMAND), L"About PelmorUI ...");
  // Loading alone neither shows the window nor writes settings.
  EXPECT_FALSE(IsWindowVisible(form.hwnd()));
  EXPECT_TRUE(fetest::StoredSettingNames().empty());
}

TEST_F(MainFormTest, ControlsStandWhereTheLayoutPutsThem) {
  form.Load();
  ASSERT_EQ(pelmorui::WindowDpi(form.hwnd()), 96u) << "the layout figures are for 96 dpi";
  RECT client{};
  GetClientRect(form.hwnd(), &client);
  EXPECT_EQ(client.right, 600);
  EXPECT_EQ(client.bottom, 232);

  struct Expected {
    int id;
    const wchar_t* cls;
    const wchar_t* caption;
    int left, top, width, height;
  };
  const Expected table[] = {
      {MainForm::kChkRemove, L"Button", L"Remove Original PSD File", 24, 88, 177, 17},
      {MainForm::kChkRecursion, L"Button", L"Process Sub-Folders", 24, 64, 177, 17},
      {MainForm::kBtnBrowse, L"Button", L"...", 464, 32, 25, 21},
      {MainForm::kTxtStatus, L"Edit", L"", 8, 128, 585, 97},
      {MainForm::kLstFolders, L"ComboBox", L"", 8, 32, 449, 21},
      {MainForm::kBtnConvert, L"Button", L"Convert", 512, 32, 81, 20},
      {MainForm::kLabel1, L"Static", L"File/Folder to Convert:", 8, 16, 249, 17},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.caption);
    HWND control = C(e.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(fetest::ClassOf(control), e.cls);
    // The log already holds the start line and the combo box's text comes from the history, so
    // neither has a fixed caption to compare; their table rows leave it empty.
    if (e.id != MainForm::kTxtStatus && e.id != MainForm::kLstFolders) {
      EXPECT_EQ(fetest::TextOf(control), e.caption);
    }
    RECT r = ClientRectOf(control);
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right - r.left, e.width);
    EXPECT_EQ(r.bottom - r.top, e.height);
  }
  LONG log = GetWindowLongW(C(MainForm::kTxtStatus), GWL_STYLE);
  EXPECT_TRUE(log & ES_MULTILINE);
  EXPECT_TRUE(log & ES_READONLY);
  EXPECT_TRUE(log & WS_VSCROLL);
  LONG combo = GetWindowLongW(C(MainForm::kLstFolders), GWL_STYLE);
  // The two low style bits hold one number, not separate flags: simple is 1, drop-down 2,
  // drop-down list 3. Testing with & CBS_DROPDOWN would accept a drop-down list too, since 3 & 2
  // is 2.
  EXPECT_EQ(combo & 3, CBS_DROPDOWN);
  EXPECT_FALSE(combo & CBS_SORT);
  LONG frame = GetWindowLongW(form.hwnd(), GWL_STYLE);
  EXPECT_TRUE(frame & WS_THICKFRAME);
  EXPECT_TRUE(frame & WS_SYSMENU);
  EXPECT_TRUE(frame & WS_MINIMIZEBOX);
  EXPECT_TRUE(frame & WS_MAXIMIZEBOX);
  // The icon may be set on the window or on its class; the OR is nonzero when either has one.
  EXPECT_NE(SendMessageW(form.hwnd(), WM_GETICON, ICON_BIG, 0) | GetClassLongPtrW(form.hwnd(), GCLP_HICON), 0u);
}

TEST_F(MainFormTest, TabOrderFollowsTheTable) {
  form.Load();
  // Windows tabs through child windows in their z-order, which GW_CHILD and GW_HWNDNEXT walk from
  // the top down. Only direct children are met, so the edit box inside the combo box isn't listed,
  // while the label and the hidden check box are.
  std::vector<int> order;
  for (HWND child = GetWindow(form.hwnd(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    order.push_back(GetDlgCtrlID(child));
  EXPECT_EQ(order, (std::vector<int>{MainForm::kBtnConvert, MainForm::kLstFolders, MainForm::kLabel1,
                                      MainForm::kTxtStatus, MainForm::kBtnBrowse, MainForm::kChkRecursion,
                                      MainForm::kChkRemove}));
}

TEST_F(MainFormTest, MenusCarryTheirCaptions) {
  form.Load();
  HMENU bar = form.Menu();
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  struct Item {
    UINT id;
    const wchar_t* caption;
  };
  const struct {
    const wchar_t* menu;
    std::vector<Item> items;
  } menus[] = {
      {L"File", {{MainForm::kMnuFileExit, L"Exit"}}},
      {L"Options", {{MainForm::kMnuFileShell, L"Integrate With Shell"},
                    {MainForm::kMnuTextureOptions, L"&Texture Options..."}}},
      {L"Help", {{MainForm::kMnuHelpAbout, L"About PelmorUI ..."}}},
  };
  for (int i = 0; i < 3; ++i) {
    // The titles on the bar open popups and have no command id to look them up by, so they are
    // read by position.
    EXPECT_EQ(MenuText(bar, static_cast<UINT>(i), MF_BYPOSITION), menus[i].menu);
    HMENU popup = GetSubMenu(bar, i);
    // The counts must agree before the loop below indexes the popup and the table together; an
    // extra item fails here as well.
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(menus[i].items.size()));
    for (size_t k = 0; k < menus[i].items.size(); ++k) {
      EXPECT_EQ(GetMenuItemID(popup, static_cast<int>(k)), menus[i].items[k].id);
      EXPECT_EQ(MenuText(popup, static_cast<UINT>(k), MF_BYPOSITION), menus[i].items[k].caption);
    }
  }
}

TEST_F(MainFormTest, WindowIsCentredAcrossWithItsMiddleAThirdDown) {
  form.Show();
  RECT r{};
  GetWindowRect(form.hwnd(), &r);
  // Kept as double so that halves and thirds aren't cut off. On a 1024 x 768 screen the window's
  // middle belongs at 512 across and 256 down, and the tolerance of one pixel covers the rounding
  // to whole pixels.
  double screenW = GetSystemMetrics(SM_CXSCREEN);
  double screenH = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_LE(std::fabs((r.left + r.right) / 2.0 - screenW / 2), 1.0);
  EXPECT_LE(std::fabs((r.top + r.bottom) / 2.0 - screenH / 3), 1.0);
  EXPECT_TRUE(IsWindowVisible(form.hwnd()));
}

// Folder0 is the top entry and the one selected after loading. That selection enables Convert,
// with no click or typing by the user.
TEST_F(MainFormTest, StoredHistoryFillsTheListAndEnablesConvert) {
  fetest::StoreSetting(L"Folder0", L"C:\\one");
  fetest::StoreSetting(L"Folder1", L"C:\\two");
  fetest::StoreSetting(L"Folder2", L"C:\\three");
  form.Load();
  HWND combo = C(MainForm::kLstFolders);
  EXPECT_EQ(fetest::EntriesOf(combo), (std::vector<std::wstring>{L"C:\\one", L"C:\\two", L"C:\\three"}));
  EXPECT_EQ(fetest::TextOf(combo), L"C:\\one");
  EXPECT_EQ(fetest::SelectedIndexOf(combo), 0);
  EXPECT_TRUE(IsWindowEnabled(C(MainForm::kBtnConvert)));
}

// Convert follows the selection, not the text. Both directions are tried: typing a path leaves the
// button disabled, and emptying the box after an entry was selected leaves it enabled.
TEST_F(MainFormTest, TypingNeverChangesTheConvertButton) {
  form.Load();
  HWND combo = C(MainForm::kLstFolders);
  fetest::TypeInto(combo, L"C:\\typed");
  EXPECT_EQ(fetest::TextOf(combo), L"C:\\typed");
  EXPECT_FALSE(IsWindowEnabled(C(MainForm::kBtnConvert)));
  form.Unload();

  // Cleaned after Unload, so that whatever the first run stored is gone before the second Load
  // reads the history.
  fetest::CleanSettings();
  fetest::StoreSetting(L"Folder0", L"C:\\one");
  form.Load();
  // The second Load has its own controls, so the combo box must be fetched again; the earlier
  // handle belongs to the unloaded window.
  combo = C(MainForm::kLstFolders);
  fetest::SelectEntry(combo, 0);
  ASSERT_TRUE(IsWindowEnabled(C(MainForm::kBtnConvert)));
  fetest::TypeInto(combo, L"");
  EXPECT_EQ(fetest::TextOf(combo), L"");
  EXPECT_TRUE(IsWindowEnabled(C(MainForm::kBtnConvert)));
}

// The folder picker, answered from a helper thread with OK or Cancel.
class BrowseTest : public MainFormTest {
 protected:
  // Clicks Browse; the picker is answered with the button given. Returns whether one opened.
  bool Browse(int answer) {
    // The watcher must exist before the click: the picker is modal, so Click doesn't return until
    // somebody has answered it.
    fetest::ModalWatcher watcher([answer](HWND picker) { fetest::PressDialogButton(picker, answer); });
    fetest::Click(C(MainForm::kBtnBrowse));
    // Exactly one dialog must have been handled, so a second one makes this false just as none
    // does.
    return watcher.Handled() == 1;
  }
  fetest::TempDir dir{L"C:\\"};
};

TEST_F(BrowseTest, ChosenFolderGoesToTheTopAndIsSelected) {
  fetest::StoreSetting(L"Folder0", dir.Path());
  fetest::StoreSetting(L"Folder1", L"C:\\older");
  form.Show();
  HWND combo = C(MainForm::kLstFolders);
  ASSERT_TRUE(Browse(IDOK));
  // The picker opened on the box's folder, so OK returns it: a second copy at the top.
  EXPECT_EQ(fetest::EntriesOf(combo), (std::vector<std::wstring>{dir.Path(), dir.Path(), L"C:\\older"}));
  EXPECT_EQ(fetest::SelectedIndexOf(combo), 0);
  EXPECT_EQ(fetest::TextOf(combo), dir.Path());
  EXPECT_TRUE(IsWindowEnabled(C(MainForm::kBtnConvert)));
}

// The box starts with a path that is not in the list. Cancel must neither add it as an entry nor
// replace it, and with nothing selected Convert stays disabled.
TEST_F(BrowseTest, CancelChangesNothing) {
  form.Show();
  HWND combo = C(MainForm::kLstFolders);
  fetest::TypeInto(combo, L"C:\\typed");
  ASSERT_TRUE(Browse(IDCANCEL));
  EXPECT_TRUE(fetest::EntriesOf(combo).empty());
  EXPECT_EQ(fetest::TextOf(combo), L"C:\\typed");
  EXPECT_FALSE(IsWindowEnabled(C(MainForm::kBtnConvert)));
}

// The list holds eight folders. f0 to f7 fill it; the chosen folder goes in at the top, f0 to f6
// move down one place and f7 falls out.
TEST_F(BrowseTest, NinthFolderDropsTheOldest) {
  for (int i = 0; i < 8; ++i) fetest::StoreSetting(L"Folder" + std::to_wstring(i), L"C:\\f" + std::to_wstring(i));
  form.Show();
  HWND combo = C(MainForm::kLstFolders);
  // The picker opens on the folder in the box, so typing the path first makes OK return that
  // folder.
  fetest::TypeInto(combo, dir.Path());
  ASSERT_TRUE(Browse(IDOK));
  auto entries = fetest::EntriesOf(combo);
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries.front(), dir.Path());
  EXPECT_EQ(entries[1], L"C:\\f0");
  EXPECT_EQ(entries.back(), L"C:\\f6");
}

TEST_F(MainFormTest, ExitAndTheCloseBoxBothSaveTheSettings) {
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "Exit" : "close box");
    // Cleared on each pass, so the second can't succeed on values the first one saved. The same
    // form is used again: Show loads it anew after it was closed.
    fetest::CleanSettings();
    form.Show();
    // The path is only typed, never picked from the list, and must still be saved as Folder0.
    fetest::TypeInto(C(MainForm::kLstFolders), L"C:\\kept");
    if (way == 0) {
      fetest::MenuCommand(form.hwnd(), MainForm::kMnuFileExit);
    } else {
      // Sent rather than posted, so the close has been handled by the time the checks below run.
      SendMessageW(form.hwnd(), WM_CLOSE, 0, 0);
    }
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_EQ(fetest::StoredSetting(L"Folder0"), L"C:\\kept");
    EXPECT_EQ(fetest::StoredSetting(L"Recurse"), L"1");
  }
}

// With no settings stored the item starts unchecked. Two commands are needed to show a toggle: the
// first sets the mark, the second removes it.
TEST_F(MainFormTest, ShellItemTogglesItsCheckMark) {
  form.Load();
  ASSERT_FALSE(ShellChecked());
  fetest::MenuCommand(form.hwnd(), MainForm::kMnuFileShell);
  EXPECT_TRUE(ShellChecked());
  fetest::MenuCommand(form.hwnd(), MainForm::kMnuFileShell);
  EXPECT_FALSE(ShellChecked());
}

}  // namespace
