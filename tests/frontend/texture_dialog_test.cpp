// The Texture Options dialog, opened from the main window's menu and driven from a helper
// thread through its controls and the keyboard: what it saves, what it shows again, Best
// quality and Defaults, Cancel, a reference that is no number, its tab stops and mnemonics,
// and the window's caption. Also what a damaged store gives.

#include <gtest/gtest.h>

#include <map>

#include "support/FrontendTest.h"
#include "support/TextureDialog.h"
#include "window/FormTextureOptions.h"
#include "window/MainForm.h"
#include "window/TextureOptionRows.h"
#include "window/TextureSettings.h"

using pelmorui::FormTextureOptions;
using pelmorui::MainForm;
using pelmorui::TextureOptions;
using Part = FormTextureOptions::Part;

namespace {

// The parts of a row as plain numbers, since RowControl takes an int and casts it to Part.
enum { kMain = 0, kValue = 1 };

// The names looked up in the store after a dialog run. An option missing from this list would be
// saved without any test here noticing, except where all stored names are compared.
const std::vector<std::wstring> kSettingNames = {L"AllKinds", L"AlphaCoverage", L"AlphaWeighted", L"Bleed",
                                                  L"Linear",   L"MipFilter",     L"Resize",        L"Unmatte"};

// Fills all four fields at once, so each expected value in the tests states every option and not
// only those that changed.
TextureOptions Options(uint32_t flags, int32_t mip, int32_t resize, double coverage) {
  TextureOptions o;
  o.flags = flags;
  o.mipFilter = mip;
  o.resize = resize;
  o.alphaCoverage = coverage;
  return o;
}

std::map<std::wstring, std::wstring> StoredTextureSettings() {
  std::map<std::wstring, std::wstring> stored;
  for (const std::wstring& name : kSettingNames) {
    // Values that are absent get no entry, so an empty map means that nothing was saved, which
    // differs from options saved as 0.
    if (auto value = fetest::StoredSetting(name)) stored[name] = *value;
  }
  return stored;
}

// Carries the owner into the EnumWindows callback and the box found back out of it.
struct OwnedBox {
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindOwnedBox(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<OwnedBox*>(param);
  // The owner is compared because the options dialog and a message box over it share the class
  // #32770; only the box is owned by the dialog.
  if (GetWindow(hwnd, GW_OWNER) == search->owner && IsWindowVisible(hwnd) && fetest::ClassOf(hwnd) == L"#32770") {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// A message box over the window, waited for a few seconds; null when none came.
HWND BoxOver(HWND owner) {
  // 250 tries with 20 ms between them make about five seconds.
  for (int i = 0; i < 250; ++i) {
    OwnedBox search{owner, nullptr};
    EnumWindows(&FindOwnedBox, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(20);
  }
  return nullptr;
}

// Gives each test a shown main window over an empty store. The settings are cleaned again only
// after Unload, because unloading the window writes settings of its own.
class TextureDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fetest::EnsureOle();
    fetest::CleanSettings();
    form.Show();
  }
  void TearDown() override {
    form.Unload();
    fetest::CleanSettings();
  }
  std::wstring Caption() { return fetest::TextOf(form.hwnd()); }
  MainForm form;
};

// Takes four option sets through the whole circle: the dialog's controls, the store, the window's
// copy and the dialog of a new window. Each round first checks that the previous round's options
// are shown, then saves its own.
TEST_F(TextureDialogTest, EveryOptionIsSavedAndShownAgain) {
  const uint32_t all = PELMOR_OPTION_UNMATTE | PELMOR_OPTION_BLEED | PELMOR_OPTION_LINEAR | PELMOR_OPTION_ALPHA_WEIGHTED |
                       PELMOR_OPTION_ALL_KINDS;
  // The map lists the exact text of all eight values. OK writes every one of them, also those at
  // their default, so going back to the defaults stores 0, box and none instead of removing
  // anything.
  struct Case {
    const char* name;
    TextureOptions options;
    std::map<std::wstring, std::wstring> stored;
  } cases[] = {
      {"every option on", Options(all, PELMOR_MIP_TRIANGLE, PELMOR_RESIZE_DOWN, 0.25),
       {{L"Unmatte", L"1"}, {L"Bleed", L"1"}, {L"MipFilter", L"triangle"}, {L"Linear", L"1"},
        {L"AlphaWeighted", L"1"}, {L"AlphaCoverage", L"0.25"}, {L"Resize", L"down"}, {L"AllKinds", L"1"}}},
      {"the lists' other entries", Options(0, PELMOR_MIP_KAISER, PELMOR_RESIZE_NEAREST, 0),
       {{L"Unmatte", L"0"}, {L"Bleed", L"0"}, {L"MipFilter", L"kaiser"}, {L"Linear", L"0"},
        {L"AlphaWeighted", L"0"}, {L"AlphaCoverage", L"0"}, {L"Resize", L"nearest"}, {L"AllKinds", L"0"}}},
      {"one flag and a coverage", Options(PELMOR_OPTION_BLEED, PELMOR_MIP_BOX, PELMOR_RESIZE_UP, 0.6),
       {{L"Unmatte", L"0"}, {L"Bleed", L"1"}, {L"MipFilter", L"box"}, {L"Linear", L"0"},
        {L"AlphaWeighted", L"0"}, {L"AlphaCoverage", L"0.6"}, {L"Resize", L"up"}, {L"AllKinds", L"0"}}},
      {"back to the defaults", TextureOptions{},
       {{L"Unmatte", L"0"}, {L"Bleed", L"0"}, {L"MipFilter", L"box"}, {L"Linear", L"0"},
        {L"AlphaWeighted", L"0"}, {L"AlphaCoverage", L"0"}, {L"Resize", L"none"}, {L"AllKinds", L"0"}}},
  };
  // Each round starts the window anew, so the dialog shows what the store gives back.
  form.Unload();
  // Starts as the defaults, which is what the empty store must give to the first round.
  TextureOptions saved;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainForm window;
    window.Show();
    EXPECT_TRUE(window.SavedTextureOptions() == saved);
    TextureOptions shown;
    // The lambda runs on the helper thread. What it writes to shown may be read afterwards without
    // a lock, since DriveTextureDialog joins that thread before it returns.
    fetest::DriveTextureDialog(window, fetest::OpenBy::Command, [&](HWND dialog) {
      ASSERT_NE(dialog, nullptr);
      shown = fetest::ReadTextureControls(dialog);
      fetest::SetTextureControls(dialog, c.options);
      fetest::Click(GetDlgItem(dialog, IDOK));
      EXPECT_TRUE(fetest::WaitUntilClosed(dialog));
    });
    EXPECT_TRUE(shown == saved) << "the dialog shows what was saved";
    EXPECT_EQ(StoredTextureSettings(), c.stored);
    EXPECT_TRUE(window.SavedTextureOptions() == c.options);
    EXPECT_EQ(fetest::TextOf(window.hwnd()), c.options.IsDefault() ? L" PelmorUI" : L" PelmorUI - Texture Options on");
    window.Unload();
    // The next round, with a new window, must show these options before it changes them.
    saved = c.options;
  }
  // Puts the fixture's own window back as SetUp left it, for TearDown to unload.
  form.Show();
}

// Uses nothing but keys to change the dialog, so it fails if a mnemonic, the tab order or the
// first focus changes. The second opening builds on what the first one saved.
TEST_F(TextureDialogTest, OpensFromTheMenuByKeyboardAndAnswersTheKeyboard) {
  fetest::DriveTextureDialog(form, fetest::OpenBy::Keyboard, [&](HWND dialog) {
    ASSERT_NE(dialog, nullptr) << "F10, Right, Down, T opened no dialog";
    EXPECT_EQ(fetest::TextOf(dialog), L"Texture Options");
    EXPECT_FALSE(IsWindowEnabled(form.hwnd())) << "modal over the main window";
    EXPECT_TRUE(fetest::ReadTextureControls(dialog) == TextureOptions{}) << "nothing saved: the defaults";
    EXPECT_EQ(fetest::FocusOf(dialog), fetest::RowControl(dialog, L"Unmatte", kMain));

    fetest::PressKeys({VK_SPACE});                     // the focused check box
    // Each letter toggles one check box. AlphaWeighted is left out on purpose and stays off in the
    // values expected below.
    fetest::PressKeys({'E', 'C', 'L', 'P'}, true);     // Alt + each row's mnemonic
    // The coverage field is enabled only while its check box is on.
    EXPECT_TRUE(IsWindowEnabled(fetest::RowControl(dialog, L"AlphaCoverage", kValue)));
    fetest::PressKeys({'F'}, true);                    // a label's mnemonic moves to its list
    EXPECT_EQ(fetest::FocusOf(dialog), fetest::RowControl(dialog, L"MipFilter", kValue));
    // One entry below box is triangle.
    fetest::PressKeys({VK_DOWN});
    fetest::PressKeys({'R'}, true);
    // Two entries below none is up.
    fetest::PressKeys({VK_DOWN, VK_DOWN});
    // Also shows that the Resize list is followed directly by the AllKinds box.
    fetest::PressKeys({VK_TAB});
    EXPECT_EQ(fetest::FocusOf(dialog), fetest::RowControl(dialog, L"AllKinds", kMain));
    // The coverage is 0.5 although nothing was typed: checking the box is enough to offer that
    // number.
    EXPECT_TRUE(fetest::ReadTextureControls(dialog) ==
                Options(PELMOR_OPTION_UNMATTE | PELMOR_OPTION_BLEED | PELMOR_OPTION_LINEAR | PELMOR_OPTION_ALL_KINDS,
                        PELMOR_MIP_TRIANGLE, PELMOR_RESIZE_UP, 0.5));
    // Toggled a second time, so the store below must hold 0 for Linear and not the value read just
    // above.
    fetest::PressKeys({'L'}, true);                    // linear off again
    fetest::PressKeys({VK_RETURN});                    // OK
    EXPECT_TRUE(fetest::WaitUntilClosed(dialog)) << "Enter is OK";
  });
  EXPECT_EQ(StoredTextureSettings(), (std::map<std::wstring, std::wstring>{
                                         {L"Unmatte", L"1"}, {L"Bleed", L"1"}, {L"MipFilter", L"triangle"},
                                         {L"Linear", L"0"}, {L"AlphaWeighted", L"0"}, {L"AlphaCoverage", L"0.5"},
                                         {L"Resize", L"up"},
                                         {L"AllKinds", L"1"}}));
  EXPECT_EQ(Caption(), L" PelmorUI - Texture Options on");
  EXPECT_TRUE(IsWindowEnabled(form.hwnd()));

  // Best quality sets what pelmor convert --quality sets and leaves the rest; Escape keeps
  // what was saved.
  fetest::DriveTextureDialog(form, fetest::OpenBy::Keyboard, [&](HWND dialog) {
    ASSERT_NE(dialog, nullptr);
    fetest::PressKeys({'B'}, true);
    // The kaiser filter and AlphaWeighted are new, Linear is on again, and Unmatte and Bleed were
    // on already. AllKinds, the resizing and the coverage are none of the button's business and
    // keep their saved values.
    EXPECT_TRUE(fetest::ReadTextureControls(dialog) ==
                Options(PELMOR_OPTION_UNMATTE | PELMOR_OPTION_BLEED | PELMOR_OPTION_LINEAR | PELMOR_OPTION_ALPHA_WEIGHTED |
                            PELMOR_OPTION_ALL_KINDS,
                        PELMOR_MIP_KAISER, PELMOR_RESIZE_UP, 0.5));
    // Defaults acts on what the dialog shows; the store is untouched until OK, which the Escape
    // below relies on.
    fetest::PressKeys({'D'}, true);
    EXPECT_TRUE(fetest::ReadTextureControls(dialog) == TextureOptions{}) << "Defaults clears every option";
    EXPECT_FALSE(IsWindowEnabled(fetest::RowControl(dialog, L"AlphaCoverage", kValue)));
    fetest::PressKeys({VK_ESCAPE});
    EXPECT_TRUE(fetest::WaitUntilClosed(dialog)) << "Escape is Cancel";
  });
  // Still triangle, neither the kaiser of Best quality nor the box of Defaults.
  EXPECT_EQ(StoredTextureSettings().at(L"MipFilter"), L"triangle");
  EXPECT_EQ(Caption(), L" PelmorUI - Texture Options on");
}

// The controls are really changed before Cancel, so a dialog that saved on each change would be
// caught.
TEST_F(TextureDialogTest, CancelChangesNothingAndSavesNothing) {
  fetest::DriveTextureDialog(form, fetest::OpenBy::Command, [&](HWND dialog) {
    ASSERT_NE(dialog, nullptr);
    fetest::SetTextureControls(dialog, Options(PELMOR_OPTION_UNMATTE, PELMOR_MIP_KAISER, PELMOR_RESIZE_DOWN, 0.5));
    fetest::Click(GetDlgItem(dialog, IDCANCEL));
    EXPECT_TRUE(fetest::WaitUntilClosed(dialog));
  });
  // An empty map, not one of zeros: Cancel must not even write the defaults.
  EXPECT_TRUE(StoredTextureSettings().empty());
  EXPECT_TRUE(form.SavedTextureOptions() == TextureOptions{});
  EXPECT_EQ(Caption(), L" PelmorUI");
  form.Unload();
  // Checked after Unload, when the window has written its own settings. All names in the store are
  // compared here, so a texture option saved while unloading would show up.
  EXPECT_EQ(fetest::StoredSettingNames(), (std::vector<std::wstring>{L"Recurse", L"Remove", L"Shell"}))
      << "with the defaults the window writes its three settings only";
}

// Tries each wrong text in the same open dialog. The helper thread only collects what it sees, and
// the checks follow once the dialog has closed, each under the text it belongs to.
TEST_F(TextureDialogTest, AReferenceThatIsNoNumberBetweenZeroAndOneIsRefused) {
  // Both ends of the range are refused, so the number must lie strictly between 0 and 1. The
  // others are negative, empty, no number, or a number with something after it; nan is a case of
  // its own, as it compares false with any bound.
  const std::vector<std::wstring> refused = {L"1.5", L"1", L"0", L"-0.25", L"abc", L"", L"0.5x", L"nan"};
  std::vector<std::pair<std::wstring, std::wstring>> boxes;  // caption, text
  std::vector<bool> stayedOpen, focusBack;
  fetest::DriveTextureDialog(form, fetest::OpenBy::Command, [&](HWND dialog) {
    ASSERT_NE(dialog, nullptr);
    HWND check = fetest::RowControl(dialog, L"AlphaCoverage", kMain);
    HWND box = fetest::RowControl(dialog, L"AlphaCoverage", kValue);
    fetest::Click(check);
    for (const std::wstring& typed : refused) {
      SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
      // Posted and not sent: a sent message would not return before the message box closed, and
      // this thread is the one that has to close it.
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      HWND shown = BoxOver(dialog);
      if (shown == nullptr) {
        // An empty pair keeps boxes in step with refused, so the checks below stay matched by
        // index and this text fails by its missing caption.
        boxes.emplace_back();
      } else {
        // 0xFFFF is the control of a message box that holds its text.
        boxes.emplace_back(fetest::TextOf(shown), fetest::TextOf(GetDlgItem(shown, 0xFFFF)));
        fetest::PressDialogButton(shown, IDOK);
        // The box must be gone before the next round, or BoxOver could find this one again.
        fetest::WaitUntilClosed(shown);
      }
      // Gives the dialog's thread time to move the focus after the box has closed.
      Sleep(100);
      stayedOpen.push_back(IsWindowVisible(dialog) != FALSE);
      focusBack.push_back(fetest::FocusOf(dialog) == box);
    }
    // Put right, it is taken.
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L" 0.75 "));
    // The blanks around 0.75 are accepted, and the store receives the number without them.
    fetest::Click(GetDlgItem(dialog, IDOK));
    EXPECT_TRUE(fetest::WaitUntilClosed(dialog));
  });
  ASSERT_EQ(boxes.size(), refused.size());
  for (size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(refused[i]);
    EXPECT_EQ(boxes[i].first, L"Texture Options");
    EXPECT_EQ(boxes[i].second, L"Keep alpha-tested coverage at: give a number between 0 and 1, such as 0.5.");
    EXPECT_TRUE(stayedOpen[i]);
    EXPECT_TRUE(focusBack[i]) << "the focus is back in the box to put right";
  }
  EXPECT_EQ(fetest::StoredSetting(L"AlphaCoverage"), L"0.75");
}

// Walks the tab order with the dialog manager's own function, so disabled or hidden controls are
// left out just as the Tab key leaves them out.
TEST_F(TextureDialogTest, TabStopsFollowTheRowsThenTheButtons) {
  std::vector<int> order;
  fetest::DriveTextureDialog(form, fetest::OpenBy::Command, [&](HWND dialog) {
    ASSERT_NE(dialog, nullptr);
    fetest::SetTextureControls(dialog, Options(0, PELMOR_MIP_BOX, PELMOR_RESIZE_NONE, 0.5));  // its box takes part
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    HWND at = first;
    // The walk wraps round to the first control, which ends it. The bound of 40 stops it should
    // the first one never come up again.
    do {
      order.push_back(GetDlgCtrlID(at));
      at = GetNextDlgTabItem(dialog, at, FALSE);
    } while (at != nullptr && at != first && order.size() < 40);
    // The button type lies in the low bits of the style, so the other bits are masked off before
    // it is compared.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  });
  auto id = [](size_t row, Part part) { return FormTextureOptions::ControlId(row, part); };
  // 13 stops in all. The lists in rows 2 and 6 are reached by their Value part only, row 5 by its
  // check box and then its field, and the other rows by their check box.
  EXPECT_EQ(order, (std::vector<int>{id(0, Part::Main), id(1, Part::Main), id(2, Part::Value), id(3, Part::Main),
                                     id(4, Part::Main), id(5, Part::Main), id(5, Part::Value), id(6, Part::Value),
                                     id(7, Part::Main), FormTextureOptions::kBtnBestQuality,
                                     FormTextureOptions::kBtnDefaults, IDOK, IDCANCEL}));
}

// Measures the controls while the dialog is open and judges them afterwards. The rows are checked
// from the top down, with below carrying the lower edge of the row before.
TEST_F(TextureDialogTest, EveryRowStandsInsideTheDialogBelowTheOneBefore) {
  struct Seen {
    std::wstring text;
    RECT place;
  };
  std::vector<std::vector<Seen>> rows(pelmorui::TextureOptionRows().size());
  RECT client{};
  std::vector<RECT> buttons;
  fetest::DriveTextureDialog(form, fetest::OpenBy::Command, [&](HWND dialog) {
    ASSERT_NE(dialog, nullptr);
    GetClientRect(dialog, &client);
    for (size_t row = 0; row < rows.size(); ++row) {
      for (Part part : {Part::Main, Part::Value, Part::Explanation}) {
        HWND control = GetDlgItem(dialog, FormTextureOptions::ControlId(row, part));
        // Not every row has all three parts. Those present are kept in order, which puts the
        // caption first and the explanation last.
        if (control == nullptr) continue;
        RECT r{};
        GetWindowRect(control, &r);  // a list's closed field
        // GetWindowRect gives screen coordinates. The two points are the rectangle's corners,
        // turned into the dialog's client coordinates so that they can be compared with its
        // margins.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        rows[row].push_back({fetest::TextOf(control), r});
      }
    }
    for (int b : {static_cast<int>(FormTextureOptions::kBtnBestQuality), static_cast<int>(FormTextureOptions::kBtnDefaults),
                  IDOK, IDCANCEL}) {
      RECT r{};
      GetWindowRect(GetDlgItem(dialog, b), &r);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      buttons.push_back(r);
    }
  });
  // The fixed figures below hold at 96 dpi only, so the test stops here at any other scale.
  ASSERT_EQ(pelmorui::WindowDpi(form.hwnd()), 96u) << "the layout figures are for 96 dpi";
  EXPECT_EQ(client.right, 480);
  // A margin of 8, 40 for each row, a gap of 8, buttons of 23 and a margin of 8: with 8 rows that
  // makes 367.
  EXPECT_EQ(client.bottom, 8 + 40 * static_cast<int>(rows.size()) + 8 + 23 + 8);
  int below = 0;
  for (size_t row = 0; row < rows.size(); ++row) {
    SCOPED_TRACE(pelmorui::TextureOptionRows()[row].setting);
    // At least a caption and an explanation, otherwise front and back below would be the same
    // control or none.
    ASSERT_GE(rows[row].size(), 2u);
    EXPECT_EQ(rows[row].front().text, pelmorui::TextureOptionRows()[row].caption);
    const Seen& explanation = rows[row].back();
    EXPECT_EQ(explanation.text, pelmorui::TextureOptionRows()[row].explanation);
    for (const Seen& part : rows[row]) {
      EXPECT_GE(part.place.left, 8);
      EXPECT_LE(part.place.right, client.right - 8);
      EXPECT_GE(part.place.top, below) << "overlaps the row above";
      // Compares addresses, which works because both are references into the same vector; a loop
      // over copies would measure the explanation against itself.
      if (&part != &explanation) {
        EXPECT_LE(part.place.bottom, explanation.place.top) << "overlaps its explanation";
      }
    }
    below = explanation.place.bottom;
  }
  // The buttons stand below the last explanation and leave the bottom margin free.
  for (const RECT& b : buttons) {
    EXPECT_GE(b.top, below);
    EXPECT_LE(b.bottom, client.bottom - 8);
  }
}

// The store as another program or an old copy may have left it: each value that is absent,
// of another type or not one the program writes leaves its option at the default, and the
// others are read as they are.
TEST(TextureSettings, DamagedValuesFallBackToTheirDefaults) {
  fetest::EnsureOle();
  // All eight options differ from their defaults here. One that falls back can therefore be told
  // from one that was read, and a damaged value that upset its neighbours would be noticed.
  const std::map<std::wstring, std::wstring> good = {
      {L"Unmatte", L"1"}, {L"Bleed", L"1"}, {L"MipFilter", L"kaiser"}, {L"Linear", L"1"}, {L"AlphaWeighted", L"1"},
      {L"AlphaCoverage", L"0.5"}, {L"Resize", L"up"}, {L"AllKinds", L"1"}};
  const TextureOptions allGood =
      Options(PELMOR_OPTION_UNMATTE | PELMOR_OPTION_BLEED | PELMOR_OPTION_LINEAR | PELMOR_OPTION_ALPHA_WEIGHTED |
                  PELMOR_OPTION_ALL_KINDS,
              PELMOR_MIP_KAISER, PELMOR_RESIZE_UP, 0.5);
  // Words are matched exactly: Kaiser, UP and True fail by their case, and a blank before the 1 is
  // not skipped. A filter given as the number 2 is refused too, as the store holds names.
  struct Case {
    const wchar_t* setting;
    const wchar_t* text;  // null: stored as a number, REG_DWORD 1
  } cases[] = {
      {L"Unmatte", L"2"},          {L"Unmatte", L"yes"},       {L"Unmatte", nullptr},
      {L"Bleed", L" 1"},           {L"Linear", L"True"},       {L"AllKinds", nullptr},
      {L"AlphaWeighted", L"on"},
      {L"MipFilter", L"Kaiser"},   {L"MipFilter", L"2"},       {L"MipFilter", L""},
      {L"Resize", L"sideways"},    {L"Resize", L"UP"},         {L"Resize", nullptr},
      {L"AlphaCoverage", L"1"},    {L"AlphaCoverage", L"1.5"}, {L"AlphaCoverage", L"-0.5"},
      {L"AlphaCoverage", L"half"}, {L"AlphaCoverage", L"nan"}, {L"AlphaCoverage", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.setting) + L"=" + (c.text != nullptr ? c.text : L"REG_DWORD"));
    // Removes the previous round's damaged value, which may be of another type, before the good
    // ones are written.
    fetest::CleanSettings();
    for (const auto& [name, text] : good) fetest::StoreSetting(name, text);
    if (c.text != nullptr) {
      fetest::StoreSetting(c.setting, c.text);
    } else {
      // The number 1 would be a good value for a flag as text, so this shows that the type counts
      // as well.
      DWORD one = 1;
      RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\VB and VBA Program Settings\\PelmorUI\\Settings", c.setting,
                      REG_DWORD, &one, sizeof one);
    }
    // The option of the damaged value is the default's, every other one as stored.
    TextureOptions expected = allGood;
    for (const pelmorui::TextureOptionRow& row : pelmorui::TextureOptionRows()) {
      if (std::wstring(row.setting) != c.setting) continue;
      // Writes the row's default as text and reads it into expected, which resets this one option
      // without naming its field. For MipFilter the text is box, and the other seven keep their
      // good values.
      pelmorui::ReadSettingText(row, pelmorui::SettingText(row, TextureOptions{}), expected);
    }
    // Asked for twice, once straight from the loader and once through a window that has loaded.
    EXPECT_TRUE(pelmorui::LoadTextureOptions() == expected);
    MainForm form;
    form.Load();
    EXPECT_TRUE(form.SavedTextureOptions() == expected);
    form.Unload();
  }
  // Nothing at all is every default, and the window's caption says nothing of options.
  fetest::CleanSettings();
  // The coverage gets 2, a proper number that is out of range, and the other seven get a text that
  // none of them knows.
  for (const auto& [name, text] : good) fetest::StoreSetting(name, name == L"AlphaCoverage" ? L"2" : L"x");
  EXPECT_TRUE(pelmorui::LoadTextureOptions() == TextureOptions{});
  MainForm form;
  form.Load();
  EXPECT_EQ(fetest::TextOf(form.hwnd()), L" PelmorUI");
  form.Unload();
  // This test has no fixture to tidy up after it, so it empties the store itself.
  fetest::CleanSettings();
}

}  // namespace
