// Settings: read at load, written at unload, in the per-user store.

#include <gtest/gtest.h>

#include "support/FrontendTest.h"
#include "window/MainForm.h"

using pelmorui::MainForm;

namespace {

// The form member is constructed before SetUp clears the store, and it stays unloaded until a test
// calls Load. So each test first puts its settings in place, then loads, acts, unloads and looks
// at the registry.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    fetest::CleanSettings();
  }
  HWND C(int id) { return form.Control(id); }
  int Check(int id) { return static_cast<int>(SendMessageW(C(id), BM_GETCHECK, 0, 0)); }
  bool Shell() { return (GetMenuState(form.Menu(), MainForm::kMnuFileShell, MF_BYCOMMAND) & MF_CHECKED) != 0; }
  // A count of 3 stores Folder0 to Folder2 holding C:\h0 to C:\h2.
  void StoreHistory(int count) {
    for (int i = 0; i < count; ++i) fetest::StoreSetting(L"Folder" + std::to_wstring(i), L"C:\\h" + std::to_wstring(i));
  }
  std::optional<std::wstring> Key(const std::wstring& key) { return fetest::StoredSetting(key); }
  MainForm form;
};

TEST_F(SettingsTest, NothingStoredWritesTheDefaultsBack) {
  form.Load();
  form.Unload();
  // The names come back sorted, hence the alphabetical list. An empty history adds no Folder key.
  EXPECT_EQ(fetest::StoredSettingNames(), (std::vector<std::wstring>{L"Recurse", L"Remove", L"Shell"}));
  EXPECT_EQ(Key(L"Remove"), L"0");
  EXPECT_EQ(Key(L"Recurse"), L"1");
  EXPECT_EQ(Key(L"Shell"), L"False");
}

// The texts are compared as they stand: " 1" is not trimmed and "-1" is not read as a number. The
// pair "2" and "2" shows that the defaults differ, off for Remove and on for Recurse.
TEST_F(SettingsTest, CheckBoxTextsOtherThanZeroOrOneCountAsTheDefault) {
  struct Case {
    const wchar_t* remove;
    const wchar_t* recurse;
    int removeState, recurseState;
  } cases[] = {
      {L"1", L"0", BST_CHECKED, BST_UNCHECKED},
      {L"0", L"1", BST_UNCHECKED, BST_CHECKED},
      {L"2", L"2", BST_UNCHECKED, BST_CHECKED},
      {L"yes", L"", BST_UNCHECKED, BST_CHECKED},
      {L" 1", L"-1", BST_UNCHECKED, BST_CHECKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.remove) + L"|" + c.recurse);
    // The previous round's Unload wrote its own values, so every round starts from an empty store.
    fetest::CleanSettings();
    fetest::StoreSetting(L"Remove", c.remove);
    fetest::StoreSetting(L"Recurse", c.recurse);
    form.Load();
    EXPECT_EQ(Check(MainForm::kChkRemove), c.removeState);
    EXPECT_EQ(Check(MainForm::kChkRecursion), c.recurseState);
    form.Unload();
    EXPECT_EQ(Key(L"Remove"), c.removeState == BST_CHECKED ? L"1" : L"0");
    EXPECT_EQ(Key(L"Recurse"), c.recurseState == BST_CHECKED ? L"1" : L"0");
  }
}

TEST_F(SettingsTest, ShellIsWantedOnlyForExactlyTrue) {
  for (const wchar_t* stored : {L"True", L"true", L"False", L"TRUE", L"1"}) {
    SCOPED_TRACE(stored);
    fetest::CleanSettings();
    fetest::StoreSetting(L"Shell", stored);
    form.Load();
    bool wanted = std::wstring(stored) == L"True";
    EXPECT_EQ(Shell(), wanted);
    form.Unload();
    EXPECT_EQ(Key(L"Shell"), wanted ? L"True" : L"False");
  }
  fetest::CleanSettings();
  form.Load();
  // With nothing stored the option comes up off, so a single toggle turns it on.
  fetest::MenuCommand(form.hwnd(), MainForm::kMnuFileShell);
  form.Unload();
  EXPECT_EQ(Key(L"Shell"), L"True");
  // The saved "True" now loads as on, so the same command switches it off; without this round the
  // verb would stay registered after the test.
  form.Load();
  fetest::MenuCommand(form.hwnd(), MainForm::kMnuFileShell);  // off again, verb removed
  form.Unload();
}

// Choosing a listed entry does not move it to the front, unlike typing a folder, which takes
// Folder0.
TEST_F(SettingsTest, PickedEntryKeepsItsPlace) {
  StoreHistory(3);
  form.Load();
  fetest::SelectEntry(C(MainForm::kLstFolders), 1);
  form.Unload();
  EXPECT_EQ(Key(L"Folder0"), L"C:\\h0");
  EXPECT_EQ(Key(L"Folder1"), L"C:\\h1");
  EXPECT_EQ(Key(L"Folder2"), L"C:\\h2");
  EXPECT_EQ(Key(L"Folder3"), std::nullopt);
}

TEST_F(SettingsTest, TypedFolderBecomesFolder0AndTheOldestDropsOut) {
  StoreHistory(8);
  form.Load();
  fetest::TypeInto(C(MainForm::kLstFolders), L"C:\\typed");
  form.Unload();
  EXPECT_EQ(Key(L"Folder0"), L"C:\\typed");
  // Each old entry moves up one key: h0 goes to Folder1 and h7 to Folder8, nine keys in all.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Key(L"Folder" + std::to_wstring(i + 1)), L"C:\\h" + std::to_wstring(i));

  form.Load();
  auto entries = fetest::EntriesOf(C(MainForm::kLstFolders));
  // This has to be an ASSERT, because front and back below need a list that is not empty.
  ASSERT_EQ(entries.size(), 8u) << "Folder8 is never read";
  EXPECT_EQ(entries.front(), L"C:\\typed");
  EXPECT_EQ(entries.back(), L"C:\\h6");
  form.Unload();
  EXPECT_EQ(Key(L"Folder8"), L"C:\\h7") << "a leftover key stays as it was";
}

// Typed text is not matched against the list, so C:\h1 ends up both in front and in its old place,
// one key later.
TEST_F(SettingsTest, TypedCopyOfAnEntryIsStoredTwice) {
  StoreHistory(2);
  form.Load();
  fetest::TypeInto(C(MainForm::kLstFolders), L"C:\\h1");
  form.Unload();
  EXPECT_EQ(Key(L"Folder0"), L"C:\\h1");
  EXPECT_EQ(Key(L"Folder1"), L"C:\\h0");
  EXPECT_EQ(Key(L"Folder2"), L"C:\\h1");
}

TEST_F(SettingsTest, EmptyBoxSavesOnlyTheList) {
  StoreHistory(2);
  form.Load();
  fetest::TypeInto(C(MainForm::kLstFolders), L"");
  form.Unload();
  EXPECT_EQ(Key(L"Folder0"), L"C:\\h0");
  EXPECT_EQ(Key(L"Folder1"), L"C:\\h1");
  // An emptied box must not store a blank entry or shift the others.
  EXPECT_EQ(Key(L"Folder2"), std::nullopt);
}

TEST_F(SettingsTest, GapsAmongFolderKeysAppendInKeyOrder) {
  fetest::StoreSetting(L"Folder1", L"C:\\one");
  fetest::StoreSetting(L"Folder4", L"C:\\four");
  fetest::StoreSetting(L"Folder6", L"");
  fetest::StoreSetting(L"Folder7", L"C:\\seven");
  form.Load();
  // Missing keys and the empty Folder6 leave no blank rows: keys 1, 4 and 7 become entries 0, 1
  // and 2, and the box shows the first.
  EXPECT_EQ(fetest::EntriesOf(C(MainForm::kLstFolders)),
            (std::vector<std::wstring>{L"C:\\one", L"C:\\four", L"C:\\seven"}));
  EXPECT_EQ(fetest::TextOf(C(MainForm::kLstFolders)), L"C:\\one");
}

}  // namespace
